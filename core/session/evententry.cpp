/*
 * Renders one log record as JSON, either as a Json value or as text appended to a string, and
 * estimates its size. Both renderings write id, ts, direction and method for each record and the
 * other members only when set, so an absent member differs from an empty one. A member added to
 * one must be added to the other at the same place.
 */
#include "evententry.h"

#include "core/jsonwriter.h"
#include "core/mcp/mcperror.h"

namespace Ostrakon::Core {

QString directionName(EventDirection direction)
{
    switch (direction) {
    case EventDirection::Incoming:
        return QStringLiteral("incoming");
    case EventDirection::Outgoing:
        return QStringLiteral("outgoing");
    case EventDirection::System:
        return QStringLiteral("system");
    }
    // Only a value outside the enumeration gets here; it yields a null string.
    return {};
}

Json EventEntry::toJson() const
{
    Json json = {{"id", id}, {"ts", ts}, {"direction", toStdString(directionName(direction))},
        {"method", toStdString(method)}};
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

size_t EventEntry::approximateBytes() const
{
    // Text counts two bytes per UTF-16 unit: "tools/call" has 10 of them, so its record starts at
    // 64 + 20 = 84.
    size_t bytes = 64 + size_t(method.size()) * 2;
    // The list copies three shared pointers, not the JSON behind them.
    for (const SharedJson &value : {params, request, response})
        if (value)
            bytes += approximateJsonBytes(*value);
    if (error)
        bytes += size_t(error->message.size()) * 2
            + (error->data ? approximateJsonBytes(*error->data) : 0);
    if (message)
        bytes += size_t(message->size()) * 2;
    return bytes;
}

void EventEntry::appendJsonText(std::string &out) const
{
    // Members in the order toJson() gives them; the values are written in place.
    const auto text = [&](const char *name, const QString &value) {
        out += ",\"";
        out += name;
        out += "\":";
        // Named so that the bytes outlive the view passed on below.
        const QByteArray utf8 = value.toUtf8();
        JsonWriter::appendString(std::string_view(utf8.constData(), size_t(utf8.size())), out);
    };
    // id goes first without a comma, so the later members can each begin with one.
    out += "{\"id\":";
    out += std::to_string(id);
    out += ",\"ts\":";
    out += std::to_string(ts);
    text("direction", directionName(direction));
    text("method", method);
    if (level)
        text("level", *level);
    const auto member = [&](const char *name, const Json &value) {
        out += ",\"";
        out += name;
        out += "\":";
        JsonWriter::append(value, out);
    };
    if (params)
        member("params", *params);
    if (request)
        member("request", *request);
    if (response)
        member("response", *response);
    if (error)
        member("error", errorToJson(*error));
    if (message)
        text("message", *message);
    out += '}';
}

} // namespace Ostrakon::Core
