#include "navigationrail.h"

#include "ui/shell/themetoggle.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

NavigationRail::NavigationRail(Theme *theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_logo(new QLabel(this))
{
    setObjectName(u"navigationRail"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(56);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(16);
    m_logo->setObjectName(u"logoMark"_s);
    m_logo->setFixedSize(40, 40);
    m_logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(new ThemeToggle(theme, this), 0, Qt::AlignHCenter);
    QObject::connect(theme, &Theme::changed, this, &NavigationRail::refresh);
    refresh();
}

void NavigationRail::refresh()
{
    m_logo->setPixmap(
        Icons::pixmap(u"logo"_s, m_theme->tokens().primaryForeground, 20, devicePixelRatioF()));
}

} // namespace Ostrakon::Gui
