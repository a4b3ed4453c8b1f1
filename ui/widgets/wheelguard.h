#pragma once

#include <QObject>

class QWidget;

namespace Ostrakon::Gui {

// Keeps the mouse wheel from changing a drop-down or a number field that is only under the
// pointer while its form scrolls: the wheel reaches the field once it has the focus (by a
// click or Tab), and until then scrolls whatever holds the field.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    // Guards the field; the guard lives as long as the field.
    static void install(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace Ostrakon::Gui
