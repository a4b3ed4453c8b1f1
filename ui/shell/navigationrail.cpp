/*
 * Builds the fixed-width rail and draws its logo in the theme's colour. Picking a menu entry only
 * emits a signal; whoever owns the rail opens the dialogs.
 */
#include "navigationrail.h"

#include "ui/shell/themetoggle.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QLabel>
#include <QMenu>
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
    m_logo->setAccessibleName(u"Ostrakon"_s);
    m_logo->setAccessibleDescription(
        u"Open the context menu for About Ostrakon and the keyboard shortcuts"_s);
    m_logo->setToolTip(u"Ostrakon \u2014 right-click for About and keyboard shortcuts"_s);
    // A label takes no focus by default. With Tab focus the keyboard's menu key can open the
    // context menu too.
    m_logo->setFocusPolicy(Qt::TabFocus);
    // With this policy Qt emits customContextMenuRequested, in the logo's own coordinates, instead
    // of handling the event itself.
    m_logo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_logo, &QWidget::customContextMenuRequested, this, &NavigationRail::showMenu);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(new ThemeToggle(theme, this), 0, Qt::AlignHCenter);
    QObject::connect(theme, &Theme::changed, this, &NavigationRail::refresh);
    refresh();
}

void NavigationRail::showMenu(const QPoint &position)
{
    // The menu can live on the stack because exec() returns only once it has closed.
    QMenu menu(this);
    menu.setObjectName(u"logoMenu"_s);
    menu.addAction(u"About Ostrakon"_s, this, &NavigationRail::aboutRequested);
    QAction *shortcuts
        = menu.addAction(u"Keyboard shortcuts"_s, this, &NavigationRail::shortcutsRequested);
    // Shows the keys beside the entry. WorkbenchPage binds the same keys itself, since this action
    // is gone once the menu closes.
    shortcuts->setShortcut(QKeySequence(u"Ctrl+/"_s));
    menu.exec(m_logo->mapToGlobal(position));
}

// A pixmap has a fixed colour and resolution, so it is drawn again on a theme change, at the
// screen's present pixel ratio.
void NavigationRail::refresh()
{
    m_logo->setPixmap(
        Icons::pixmap(u"logo"_s, m_theme->tokens().primaryForeground, 20, devicePixelRatioF()));
}

} // namespace Ostrakon::Gui
