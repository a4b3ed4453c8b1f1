#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

class Theme;

// The dock's resize handle: a 12 px vertical separator with a grip, dragged with the primary
// pointer (the pointer is held by the strip until it is released).
class EventsDockHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 12;

    explicit EventsDockHandle(Theme *theme, QWidget *parent = nullptr);
    // Whether the grip takes the primary colour (a drag has pulled all the way).
    void setFull(bool full);
    bool isHovered() const { return m_hovered; }

signals:
    void pressed(int globalX);
    void moved(int globalX);
    void released();
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Theme *m_theme;
    bool m_hovered = false;
    bool m_full = false;
    bool m_down = false;
};

} // namespace Ostrakon::Gui
