/*
 * Paints placeholder rows whose opacity swings between full and half. Each step of the looping
 * animation stores m_opacity and asks for a repaint, which paintEvent() draws with. Showing the
 * widget starts the animation and hiding it stops it.
 */
#include "skeletonrows.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace Ostrakon::Gui {

namespace {
constexpr int kRowHeight = 14;
constexpr int kRowGap = 12;
} // namespace

SkeletonRows::SkeletonRows(Theme *theme, int rows, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_rows(rows), m_pulse(new QVariantAnimation(this))
{
    m_pulse->setDuration(2000);
    // Equal values at both ends let the loop repeat without a jump; a quarter of the way through,
    // at 500 ms, the opacity is 0.75.
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.5);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setLoopCount(-1);
    QObject::connect(
        m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toReal();
            update();
        });
}

// The pulse runs only while the rows are on screen: a hidden one would wake the program many
// times a second for nothing.
void SkeletonRows::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pulse->start();
}

void SkeletonRows::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse->stop();
}

bool SkeletonRows::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize SkeletonRows::sizeHint() const
{
    // Each row counts with the gap below it, the last one too: 6 rows ask for 6 * 26 = 156 pixels.
    return QSize(240, m_rows * (kRowHeight + kRowGap));
}

void SkeletonRows::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_theme->tokens().muted);
    for (int i = 0; i < m_rows; ++i) {
        const int y = i * (kRowHeight + kRowGap);
        painter.drawRoundedRect(QRectF(0, y, kRowHeight, kRowHeight), 3, 3);
        const int left = kRowHeight + 8;
        // The share is taken of the width right of the square: at 322 pixels wide, 300 remain, and
        // row 3 with 59 per cent gets a bar of 177.
        const qreal bar = (width() - left) * barPercent(i) / 100.0;
        painter.drawRoundedRect(QRectF(left, y, bar, kRowHeight), 3, 3);
    }
}

} // namespace Ostrakon::Gui
