/*
 * Lays a content widget out at its own size hint inside a row that may be narrower, so the row's
 * edge clips the rest. A resize and the content's layout requests both end in place().
 */
#include "clippedrow.h"

#include <QEvent>

namespace Ostrakon::Gui {

ClippedRow::ClippedRow(QWidget *parent) : QWidget(parent), m_content(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_content->installEventFilter(this);
}

QSize ClippedRow::sizeHint() const
{
    return m_content->sizeHint();
}

QSize ClippedRow::minimumSizeHint() const
{
    // No minimum width, so a layout may shrink the row to nothing; the height is never given up.
    return QSize(0, m_content->sizeHint().height());
}

void ClippedRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ClippedRow::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout changed (a badge added): the row's own hint changes with it.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ClippedRow::place()
{
    const QSize size = m_content->sizeHint();
    // Centred vertically: content 20 pixels high in a row of 30 starts at y = 5.
    m_content->setGeometry(0, (height() - size.height()) / 2, size.width(), size.height());
}

} // namespace Ostrakon::Gui
