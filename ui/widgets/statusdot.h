#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

class Theme;

// The small round mark of a live connection, in the theme's "connected" colour.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 8;

    explicit StatusDot(Theme *theme, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

    // The same mark drawn into `rect` (centred), for item delegates.
    static void paint(QPainter *painter, const QRect &rect, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
