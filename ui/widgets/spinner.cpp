/*
 * Draws an arc whose start angle an animation advances; the animation runs from the show event to
 * the hide event.
 */
#include "spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace Ostrakon::Gui {

Spinner::Spinner(QWidget *parent, int size)
    : QWidget(parent), m_size(size), m_animation(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_animation->setStartValue(0.0);
    // 360 looks the same as 0, so the loop has no visible seam.
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    QObject::connect(
        m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toReal();
            update();
        });
}

bool Spinner::isTurning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Inset by half the pen's width, or the stroke would be cut at the edges. drawArc() counts
    // sixteenths of a degree counterclockwise, so the negated angle turns the ring clockwise.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Three quarters of the ring, the open quarter turning.
    painter.drawArc(ring, int((-m_angle) * 16), 270 * 16);
}

} // namespace Ostrakon::Gui
