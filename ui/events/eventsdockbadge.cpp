/*
 * Paints a round badge whose look depends on a progress value or, when set, a minimise flag. The
 * setters only store state and request a repaint; paintEvent() derives opacity, size and offset
 * from it.
 */
#include "eventsdockbadge.h"

#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

EventsDockBadge::EventsDockBadge(Theme *theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(u"eventsDockBadge"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the slide of 6 px.
    setFixedSize(kSize + 8, kSize + 2);
}

void EventsDockBadge::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void EventsDockBadge::setMinimise(bool minimise)
{
    m_minimise = minimise;
    update();
}

void EventsDockBadge::paintEvent(QPaintEvent *)
{
    // The minimise icon is drawn at full strength whatever progress was last set.
    const double p = m_minimise ? 1.0 : m_progress;
    if (p <= 0)
        return;
    const ThemeTokens &t = m_theme->tokens();
    const bool full = !m_minimise && p >= 1.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(p);
    const double scale = 0.7 + 0.3 * p;
    const double shift = (1.0 - p) * 6.0;
    // Moving the origin to the circle's centre makes the scaling work about that centre. At
    // progress 0.5 the badge has opacity 0.5 and scale 0.85, and sits 3 px right of its final
    // place.
    painter.translate(1 + kSize / 2.0 + shift, height() / 2.0);
    painter.scale(scale, scale);
    const QRectF circle(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
    painter.setPen(QPen(full ? t.primary : t.border, 1));
    painter.setBrush(full ? t.primary : t.popover);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPixmap icon = Icons::pixmap(m_minimise ? u"minimize-2"_s : u"maximize-2"_s,
        full ? t.primaryForeground : t.foreground, 16, devicePixelRatioF());
    painter.drawPixmap(QPointF(-8, -8), icon);
}

} // namespace Ostrakon::Gui
