#pragma once

#include "core/session/evententry.h"

#include <QFrame>

namespace Ostrakon::Gui {

class Theme;

// One log entry, drawn once: the direction's icon, the method, the level, the time of day,
// the message, then params (closed), Request, Response and Error (open) as JSON panels.
class EventCard : public QFrame
{
    Q_OBJECT
public:
    EventCard(Core::SharedEventEntry entry, Theme *theme, QWidget *parent = nullptr);
    const Core::SharedEventEntry &entry() const { return m_entry; }
    // The JSON panels' labels, in order.
    QStringList panels() const;
    // The time of day the card shows for `ts` (the locale's format, with seconds).
    static QString timeText(qint64 ts);

private:
    Core::SharedEventEntry m_entry;
};

} // namespace Ostrakon::Gui
