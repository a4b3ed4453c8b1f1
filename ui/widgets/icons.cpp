/*
 * Loads an SVG from the resources, rewrites its colours as text and renders it into a pixmap;
 * icon() does so twice, for plain and high-density screens.
 */
#include "icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

QString pathOf(const QString &name)
{
    return u":/ostrakon/icons/"_s + name + u".svg"_s;
}

} // namespace

bool Icons::exists(const QString &name)
{
    return QFile::exists(pathOf(name));
}

QPixmap Icons::pixmap(
    const QString &name, const QColor &color, int size, qreal devicePixelRatio, Fill fill)
{
    QFile file(pathOf(name));
    // A name without a readable file gives a null pixmap.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // color.name() has the form "#rrggbb", so any transparency of the colour is dropped.
    svg.replace("currentColor", color.name().toLatin1());
    if (fill == Fill::Solid) // the line icon's shape, filled (play, stop)
        svg.replace("fill=\"none\"", QByteArray("fill=\"" + color.name().toLatin1() + "\""));
    QSvgRenderer renderer(svg);
    // Size 16 at ratio 2.0 gives 32 by 32 pixels; once the ratio is set, the painter works in
    // logical units, so the target rectangle stays 16 by 16.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon Icons::icon(const QString &name, const QColor &color, int size, Fill fill)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size, 1.0, fill));
    icon.addPixmap(pixmap(name, color, size, 2.0, fill));
    return icon;
}

} // namespace Ostrakon::Gui
