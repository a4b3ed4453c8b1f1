#include "themeapplier.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ThemeApplier::ThemeApplier(Theme *theme, QApplication *app) : QObject(app), m_theme(theme), m_app(app)
{
    QObject::connect(theme, &Theme::changed, this, &ThemeApplier::apply);
    apply();
}

void ThemeApplier::loadFonts()
{
    for (const char *file : {"Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold", "GeistMono-Regular"})
        QFontDatabase::addApplicationFont(u":/ostrakon/fonts/"_s + QString::fromLatin1(file) + u".ttf"_s);
    QFont font(u"Geist"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    QApplication::setFont(font);
}

void ThemeApplier::apply()
{
    const ThemeTokens &t = m_theme->tokens();
    QPalette palette;
    palette.setColor(QPalette::Window, t.background);
    palette.setColor(QPalette::WindowText, t.foreground);
    palette.setColor(QPalette::Base, t.background);
    palette.setColor(QPalette::AlternateBase, t.accent);
    palette.setColor(QPalette::Text, t.foreground);
    palette.setColor(QPalette::Button, t.background);
    palette.setColor(QPalette::ButtonText, t.foreground);
    palette.setColor(QPalette::Highlight, t.accent);
    palette.setColor(QPalette::HighlightedText, t.accentForeground);
    palette.setColor(QPalette::ToolTipBase, t.popover);
    palette.setColor(QPalette::ToolTipText, t.popoverForeground);
    palette.setColor(QPalette::PlaceholderText, t.mutedForeground);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, t.mutedForeground);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, t.mutedForeground);
    QApplication::setPalette(palette);
    QString sheet = m_theme->styleSheet();
    // A style sheet cannot recolour a picture: the check mark is written out in the colour it needs.
    QFile source(u":/ostrakon/icons/check.svg"_s);
    const QString checkPath = m_images.filePath(u"check-"_s + t.primaryForeground.name().mid(1) + u".svg"_s);
    if (m_images.isValid() && !QFile::exists(checkPath) && source.open(QIODevice::ReadOnly)) {
        QByteArray svg = source.readAll();
        svg.replace("currentColor", t.primaryForeground.name().toLatin1());
        QFile target(checkPath);
        if (target.open(QIODevice::WriteOnly))
            target.write(svg);
    }
    if (QFile::exists(checkPath))
        sheet += u"QCheckBox::indicator:checked { image: url(%1); }"_s.arg(checkPath);
    m_app->setStyleSheet(sheet);
}

} // namespace Ostrakon::Gui
