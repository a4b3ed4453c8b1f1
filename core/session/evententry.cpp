#include "evententry.h"

#include "core/mcp/mcperror.h"

namespace Ostrakon::Core {

Json EventEntry::toJson() const
{
    Json json = {{"id", id}, {"ts", ts}, {"direction", toStdString(direction)}, {"method", toStdString(method)}};
    if (level)
        json["level"] = toStdString(*level);
    if (params)
        json["params"] = *params;
    if (request)
        json["request"] = *request;
    if (response)
        json["response"] = *response;
    if (error)
        json["error"] = errorToJson(*error);
    if (message)
        json["message"] = toStdString(*message);
    return json;
}

} // namespace Ostrakon::Core
