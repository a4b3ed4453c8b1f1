#pragma once

#include <QObject>
#include <QTemporaryDir>

class QApplication;

namespace Ostrakon::Gui {

class Theme;

// Keeps the application's palette, style sheet and fonts in step with the theme; a switch
// is applied in one step.
class ThemeApplier : public QObject
{
    Q_OBJECT
public:
    ThemeApplier(Theme *theme, QApplication *app);
    // Takes its style sheet back: the pictures it refers to go with the applier.
    ~ThemeApplier() override;

    // Registers the bundled faces; the system sans-serif face serves when they cannot load.
    static void loadFonts();

private:
    void apply();
    Theme *m_theme;
    QApplication *m_app;
    QTemporaryDir m_images; // pictures the style sheet refers to, in the theme's colours
};

} // namespace Ostrakon::Gui
