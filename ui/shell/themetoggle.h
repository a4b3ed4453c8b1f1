#pragma once

#include <QToolButton>

namespace Ostrakon::Gui {

class Theme;

// Switches between light and dark; shows a sun while dark, a moon otherwise.
class ThemeToggle : public QToolButton
{
    Q_OBJECT
public:
    explicit ThemeToggle(Theme *theme, QWidget *parent = nullptr);

private:
    void refresh();
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
