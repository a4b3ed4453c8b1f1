#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

// The layer over the page body behind the maximised dock: clear itself, it draws the dock's
// soft shadow around `around`, and a press anywhere on it says so.
class EventsDockCover : public QWidget
{
    Q_OBJECT
public:
    explicit EventsDockCover(QWidget *parent = nullptr);
    void setShadowAround(const QRect &rect);

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect m_around;
};

} // namespace Ostrakon::Gui
