#pragma once

#include <QWidget>

class QVariantAnimation;

namespace Ostrakon::Gui {

class Theme;

// Placeholder rows while a list loads: a square and a bar per row, pulsing slowly.
class SkeletonRows : public QWidget
{
    Q_OBJECT
public:
    SkeletonRows(Theme *theme, int rows = 6, QWidget *parent = nullptr);

    int rows() const { return m_rows; }
    // The bar's share of the row width, in per cent, for row `index`.
    static int barPercent(int index) { return 55 + (13 * index) % 35; }
    QSize sizeHint() const override;
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Theme *m_theme;
    int m_rows;
    qreal m_opacity = 1.0;
    QVariantAnimation *m_pulse;
};

} // namespace Ostrakon::Gui
