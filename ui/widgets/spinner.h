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
    // Turning only while it can be seen: a hidden spinner must not wake the program.
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    qreal m_angle = 0;
    QVariantAnimation *m_animation;
};

} // namespace Ostrakon::Gui
