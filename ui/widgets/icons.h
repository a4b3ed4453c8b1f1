#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Ostrakon::Gui {

// Line icons of the bundled set, drawn in a given colour (the artwork strokes in
// "currentColor", which is replaced before rendering).
class Icons
{
public:
    enum class Fill { None, Solid };
    static QPixmap pixmap(const QString &name, const QColor &color, int size,
        qreal devicePixelRatio = 1.0, Fill fill = Fill::None);
    static QIcon icon(
        const QString &name, const QColor &color, int size = 16, Fill fill = Fill::None);
    static bool exists(const QString &name);
};

} // namespace Ostrakon::Gui
