/*
 * Applies the given settings once, at construction; the label becomes the object name, not visible
 * text.
 */
#include "mainwindow.h"

#include <QWidget>

namespace Ostrakon::Gui {

MainWindow::MainWindow(const WindowSettings &settings, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(settings.label);
    setWindowTitle(settings.title);
    setMinimumSize(settings.minimumSize);
    resize(settings.initialSize);
}

} // namespace Ostrakon::Gui
