/*
 * Decodes picture bytes once and paints them fitted to the widget's width. Layout and painting
 * share heightForWidth, so the reserved height and the drawn picture agree; a null image switches
 * all three sizing and painting methods to a line of text.
 */
#include "imageblock.h"

#include <QPainter>
#include <QPainterPath>

namespace Ostrakon::Gui {

ImageBlock::ImageBlock(const QByteArray &bytes, const QString &alternativeText, QWidget *parent)
    : QWidget(parent), m_alternative(alternativeText)
{
    setObjectName(QStringLiteral("imageBlock"));
    m_image.loadFromData(bytes);
    setAccessibleName(alternativeText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ImageBlock::heightForWidth(int width) const
{
    if (m_image.isNull())
        return fontMetrics().height() + 8;
    // An 800x600 picture in a widget 402 wide is shown 400 wide: 600 * 400 / 800 = 300, plus 2 for
    // the border makes 302. The product is taken in qint64 because it could overflow an int.
    const int shown = std::min(std::max(0, width - 2), m_image.width()); // inside the border
    return m_image.width() > 0 ? int(qint64(m_image.height()) * shown / m_image.width()) + 2 : 0;
}

QSize ImageBlock::sizeHint() const
{
    if (m_image.isNull())
        return {200, heightForWidth(200)};
    return {m_image.width() + 2, m_image.height() + 2};
}

void ImageBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("The image could not be shown: its data is not a picture."));
        return;
    }
    const int width = std::min(this->width() - 2, m_image.width());
    // Adds back the 2 that heightForWidth subtracts, then removes the border from its result.
    const int height = heightForWidth(width + 2) - 2;
    const QRectF target(1, 1, width, height);
    QPainterPath rounded;
    rounded.addRoundedRect(target, 6, 6);
    painter.save();
    painter.setClipPath(rounded);
    painter.drawImage(target, m_image);
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(rounded);
}

} // namespace Ostrakon::Gui
