/*
 * Draws a grip and turns a left-button drag into pressed, moved and released signals. m_down is
 * true between press and release, so plain pointer movement emits nothing.
 */
#include "eventsdockhandle.h"

#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

EventsDockHandle::EventsDockHandle(Theme *theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(u"eventsDockHandle"_s);
    setAccessibleName(u"Resize the events panel"_s);
    setCursor(Qt::SplitHCursor);
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_Hover);
}

void EventsDockHandle::setFull(bool full)
{
    if (full == m_full)
        return;
    m_full = full;
    update();
}

void EventsDockHandle::paintEvent(QPaintEvent *)
{
    const ThemeTokens &t = m_theme->tokens();
    QColor grip = t.border;
    // Full pull takes precedence over hover, as the pointer is usually over the strip during a
    // drag.
    if (m_full) {
        grip = t.primary;
    } else if (m_hovered) {
        grip = t.foreground;
        grip.setAlphaF(0.3);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grip);
    painter.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - 40) / 2.0, 4, 40), 2, 2);
}

void EventsDockHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_down = true;
    grabMouse();
    // Screen coordinates are sent because the strip itself moves as the dock is resized; a local x
    // would shift with it.
    emit pressed(int(event->globalPosition().x()));
}

void EventsDockHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (m_down)
        emit moved(int(event->globalPosition().x()));
}

void EventsDockHandle::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a drag does not end it; the grab is given up only with the
    // left button.
    if (!m_down || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_down = false;
    releaseMouse();
    emit released();
}

void EventsDockHandle::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
    emit hoverChanged(true);
}

void EventsDockHandle::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
    emit hoverChanged(false);
}

} // namespace Ostrakon::Gui
