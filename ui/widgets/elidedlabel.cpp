#include "elidedlabel.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

namespace Ostrakon::Gui {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // As wide as the whole text when there is room; narrower, down to nothing, when not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Rounded up: given its width rounded to the nearest pixel, a text may be a fraction too
    // wide and lose its end for nothing.
    const int textWidth = int(std::ceil(QFontMetricsF(font(), this).horizontalAdvance(m_fullText)));
    return QSize(
        textWidth + margins.left() + margins.right() + 2 * margin(), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // At least the first word and the ellipsis: a title cut to a bare "…" says nothing.
    const QString first = m_fullText.section(u' ', 0, 0, QString::SectionSkipEmpty);
    const QMargins margins = contentsMargins();
    const int textWidth = first.isEmpty()
        ? 0
        : int(std::ceil(
            QFontMetricsF(font(), this)
                .horizontalAdvance(
                    first == m_fullText.trimmed() ? first : first + QStringLiteral(" …"))));
    return QSize(textWidth + margins.left() + margins.right() + 2 * margin(),
        QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry(); // the whole text's width changed with the font
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, room) : m_fullText);
}

} // namespace Ostrakon::Gui
