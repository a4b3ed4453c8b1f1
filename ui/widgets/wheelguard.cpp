#include "wheelguard.h"

#include <QEvent>
#include <QWidget>

namespace Ostrakon::Gui {

void WheelGuard::install(QWidget *field)
{
    // A wheel-focus field would take the focus from the wheel itself and then turn.
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(new WheelGuard(field));
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
        return false;
    // Ignored, the wheel goes on to the field's parents, up to the scrolling area.
    event->ignore();
    return true;
}

} // namespace Ostrakon::Gui
