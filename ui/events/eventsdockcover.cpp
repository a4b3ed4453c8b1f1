/*
 * Paints a shadow around a given rectangle and reports mouse presses; with an empty rectangle it
 * paints nothing.
 */
#include "eventsdockcover.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

EventsDockCover::EventsDockCover(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"eventsDockCover"_s);
    setAccessibleName(u"Restore the events panel"_s);
}

void EventsDockCover::setShadowAround(const QRect &rect)
{
    m_around = rect;
    update();
}

void EventsDockCover::paintEvent(QPaintEvent *)
{
    if (m_around.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow: rings of falling strength, a little lower than the dock.
    constexpr int kSpread = 24;
    // The rings overlap, so the shadow darkens towards the rectangle. At i = 12 the strength is
    // 0.05, an alpha of 12; the outermost ring at 24 has alpha 0.
    for (int i = kSpread; i > 0; i -= 2) {
        const double strength = 0.10 * (1.0 - double(i) / kSpread);
        painter.setBrush(QColor(0, 0, 0, int(255 * strength)));
        painter.drawRoundedRect(QRectF(m_around).adjusted(-i, -i + 8, i, i + 8), 14 + i, 14 + i);
    }
}

void EventsDockCover::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from passing on to the parent widget.
    event->accept();
    emit pressed();
}

} // namespace Ostrakon::Gui
