#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QString>

#include <optional>

namespace Ostrakon::Core {

// One record of a connection's log.
struct EventEntry {
    qint64 id = 0;
    qint64 ts = 0;          // milliseconds since the Unix epoch
    QString direction;      // "incoming", "outgoing" or "system"
    QString method;
    std::optional<QString> level;
    std::optional<Json> params;
    std::optional<Json> request;
    std::optional<Json> response;
    std::optional<Error> error;
    std::optional<QString> message;

    Json toJson() const;
};

} // namespace Ostrakon::Core
