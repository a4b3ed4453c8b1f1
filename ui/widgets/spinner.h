#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace Ostrakon::Gui {

// A 14 px ring in the text colour, its top quarter open, turning once a second.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int size = 14);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    qreal m_angle = 0;
    QVariantAnimation *m_animation;
};

} // namespace Ostrakon::Gui
