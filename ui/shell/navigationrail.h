#pragma once

#include <QWidget>

class QLabel;

namespace Ostrakon::Gui {

class Theme;

// The narrow column on the left: the logo mark at the top, the theme toggle at the bottom.
class NavigationRail : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationRail(Theme *theme, QWidget *parent = nullptr);

private:
    void refresh();
    Theme *m_theme;
    QLabel *m_logo;
};

} // namespace Ostrakon::Gui
