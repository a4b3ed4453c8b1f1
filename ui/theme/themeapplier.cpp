#include "themeapplier.h"

#include "ui/theme/theme.h"

#include <QApplication>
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
    m_app->setStyleSheet(m_theme->styleSheet());
}

} // namespace Ostrakon::Gui
