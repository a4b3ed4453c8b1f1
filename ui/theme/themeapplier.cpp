/*
 * Puts the theme onto the running application: once at construction and again on each
 * Theme::changed. Each pass sets the palette, takes the theme's style sheet, adds the pictures the
 * sheet needs and installs it in a single call. loadFonts() stands apart and is not called from
 * here.
 */
#include "themeapplier.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ThemeApplier::ThemeApplier(Theme *theme, QApplication *app)
    : QObject(app), m_theme(theme), m_app(app)
{
    QObject::connect(theme, &Theme::changed, this, &ThemeApplier::apply);
    apply();
}

void ThemeApplier::loadFonts()
{
    for (const char *file :
        {"Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold", "GeistMono-Regular"})
        QFontDatabase::addApplicationFont(
            u":/ostrakon/fonts/"_s + QString::fromLatin1(file) + u".ttf"_s);
    // The sans-serif hint steers Qt to a similar face should Geist not be available.
    QFont font(u"Geist"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    QApplication::setFont(font);
}

// The palette serves what is painted from palette roles rather than from the sheet.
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
    // A style sheet cannot recolour a picture: the check mark and the combo box arrow are
    // written out in the colours they need.
    const auto picture = [&](const QString &icon, const QColor &color) -> QString {
        // The colour is part of the file name, as in check-fafafa.svg, so each colour is written
        // once and reused when the theme switches back.
        const QString path = m_images.filePath(icon + u'-' + color.name().mid(1) + u".svg"_s);
        QFile source(u":/ostrakon/icons/"_s + icon + u".svg"_s);
        if (m_images.isValid() && !QFile::exists(path) && source.open(QIODevice::ReadOnly)) {
            QByteArray svg = source.readAll();
            svg.replace("currentColor", color.name().toLatin1());
            QFile target(path);
            if (target.open(QIODevice::WriteOnly))
                target.write(svg);
        }
        // An empty path means the picture could not be made; the caller then leaves out its rule.
        return QFile::exists(path) ? path : QString();
    };
    if (const QString check = picture(u"check"_s, t.primaryForeground); !check.isEmpty())
        sheet += u"QCheckBox::indicator:checked { image: url(%1); }"_s.arg(check);
    if (const QString arrow = picture(u"chevron-down"_s, t.mutedForeground); !arrow.isEmpty())
        sheet
            += u"QComboBox::down-arrow { image: url(%1); width: 14px; height: 14px; }"_s.arg(arrow);
    // Set once with everything in it, because each call makes Qt restyle all widgets.
    m_app->setStyleSheet(sheet);
}

ThemeApplier::~ThemeApplier()
{
    // Runs before m_images is destroyed, so the application does not keep a sheet that names its
    // pictures.
    if (m_app)
        m_app->setStyleSheet(QString());
}

} // namespace Ostrakon::Gui
