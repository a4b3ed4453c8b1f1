#pragma once

#include <QWidget>

class QLabel;

namespace Ostrakon::Gui {

class Theme;

// The narrow column on the left: the logo mark at the top (its context menu holds About and
// the keyboard shortcuts), the theme toggle at the bottom.
class NavigationRail : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationRail(Theme *theme, QWidget *parent = nullptr);
    QLabel *logo() const { return m_logo; }

signals:
    void aboutRequested();
    void shortcutsRequested();

private:
    void refresh();
    void showMenu(const QPoint &position);
    Theme *m_theme;
    QLabel *m_logo;
};

} // namespace Ostrakon::Gui
