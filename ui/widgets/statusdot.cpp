/*
 * Draws a filled circle through one static function, which the widget's own paint event and item
 * delegates can share.
 */
#include "statusdot.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace Ostrakon::Gui {

StatusDot::StatusDot(Theme *theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    // The colour is read at each painting, so a repaint is all a theme change needs.
    QObject::connect(theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StatusDot::paint(QPainter *painter, const QRect &rect, const QColor &color)
{
    // Saved and restored so that a caller's painter keeps its own pen, brush and hints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const QRectF dot(
        rect.center().x() - kSize / 2.0 + 0.5, rect.center().y() - kSize / 2.0 + 0.5, kSize, kSize);
    painter->drawEllipse(dot);
    painter->restore();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(&painter, rect(), m_theme->tokens().connected);
}

} // namespace Ostrakon::Gui
