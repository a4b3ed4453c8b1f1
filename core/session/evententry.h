#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Ostrakon::Core {

// A JSON value shared by whoever holds it: a log entry, its listeners and the caller that got
// the result, without copying what may be tens of megabytes.
using SharedJson = std::shared_ptr<const Json>;

// Which way a log record went. Written as "incoming", "outgoing" or "system".
enum class EventDirection { Incoming, Outgoing, System };
QString directionName(EventDirection direction);

// One record of a connection's log.
struct EventEntry {
    qint64 id = 0;
    qint64 ts = 0; // milliseconds since the Unix epoch
    EventDirection direction = EventDirection::System;
    QString method;
    std::optional<QString> level;
    SharedJson params;
    SharedJson request;
    SharedJson response;
    std::optional<Error> error;
    std::optional<QString> message;

    Json toJson() const;
    // About how large the record is as JSON text.
    size_t approximateBytes() const;
    // The same record as compact JSON text, appended to `out` without copying the values.
    void appendJsonText(std::string &out) const;
};

// A log record once logged: immutable, and shared by the log and whoever shows it.
using SharedEventEntry = std::shared_ptr<const EventEntry>;

} // namespace Ostrakon::Core
