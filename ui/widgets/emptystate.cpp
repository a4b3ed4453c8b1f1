#include "emptystate.h"

#include "ui/widgets/wraplabel.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

EmptyState::EmptyState(const QString &title, const QString &hint, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_hint(new WrapLabel(hint, this))
{
    setMinimumHeight(160);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(kHintGap);
    layout->addStretch();
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setProperty("role", u"muted"_s);
    m_title->setProperty("textStyle", u"title"_s);
    // Right under the title: a hint given more height than its lines (a wrapped label's
    // height for its width is only an estimate) keeps them at its top, not in its middle.
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hint->setWordWrap(true);
    m_hint->setMaximumWidth(448);
    m_hint->setProperty("role", u"muted"_s);
    m_hint->setProperty("textSize", u"xs"_s);
    m_hint->setVisible(!hint.isEmpty());
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);
    layout->addStretch();
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::hint() const
{
    return m_hint->text();
}

} // namespace Ostrakon::Gui
