#include "monospacefont.h"

#include <QFontDatabase>
#include <QStringList>

namespace Ostrakon::Docview {

QFont monospaceFont()
{
    // Registered on first use, so that every caller (and every test) sees the same face.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/ostrakon/fonts/GeistMono-Regular.ttf"));
        const QStringList families
            = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                  : families.first();
    }();
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

} // namespace Ostrakon::Docview
