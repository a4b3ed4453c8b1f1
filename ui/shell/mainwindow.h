/*
 * Declares the main window and the plain settings that its name, title and sizes come from.
 */
#pragma once

#include <QMainWindow>

namespace Ostrakon::Gui {

struct WindowSettings {
    QString label;
    QString title;
    QSize initialSize;
    QSize minimumSize;
};

// The application's single top-level window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const WindowSettings &settings, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
