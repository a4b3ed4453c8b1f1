/*
 * Shows a text with a button that runs a stored callback. showNotice() replaces text, label and
 * callback together, so a later notice takes the place of an earlier one.
 */
#include "noticebar.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

NoticeBar::NoticeBar(Theme *theme, QWidget *parent)
    : QFrame(parent), m_theme(theme), m_text(new QLabel(this)), m_button(new QPushButton(this))
{
    setObjectName(u"noticeBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    m_text->setObjectName(u"noticeBarText"_s);
    m_text->setProperty("textSize", u"xs"_s);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    m_button->setObjectName(u"noticeBarAction"_s);
    row->addWidget(m_button);
    QObject::connect(m_button, &QPushButton::clicked, this, [this] {
        // Hides first and then acts; with an empty callback the button only dismisses the bar.
        hide();
        if (m_act)
            m_act();
    });
    QObject::connect(theme, &Theme::changed, this, &NoticeBar::restyle);
    restyle();
    hide();
}

void NoticeBar::showNotice(const QString &text, const QString &action, std::function<void()> act)
{
    m_text->setText(text);
    m_button->setText(action);
    m_button->setAccessibleName(action);
    m_act = std::move(act);
    show();
}

// Asks whether the bar is shown relative to its parent, so the text is reported even while the
// parent itself is hidden. After a dismissal the result is empty, although the label keeps its
// text.
QString NoticeBar::text() const
{
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

void NoticeBar::restyle()
{
    const ThemeTokens &t = m_theme->tokens();
    setStyleSheet(u"QFrame#noticeBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        t.muted.name(), t.border.name()));
}

} // namespace Ostrakon::Gui
