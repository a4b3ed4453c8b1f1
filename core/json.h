#pragma once

#include "core/orderedjsonmap.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace Ostrakon::Core {

// The one JSON type of the program. Objects keep their members in the order they arrived.
using Json = nlohmann::basic_json<OrderedJsonMap>;

// Compact JSON on one line; strings holding invalid UTF-8 are written with U+FFFD.
std::string toJsonText(const Json &value);
QByteArray toJsonBytes(const Json &value);
QString toJsonString(const Json &value);

std::string toStdString(const QString &text);
Json toJson(const QString &text);
QString jsonToQString(const Json &value); // the string value, or empty when not a string
// The member `name` when it is a string, else empty.
QString jsonStringMember(const Json &value, std::string_view name);

// Reading JSON that came from outside never throws: these look a member up in a value of any
// type (null when the value is not an object or has no such member) and read integers only
// when they are whole numbers that fit.
const Json *jsonMember(const Json &value, std::string_view name);
// The member when it is an object, else an empty object.
const Json &jsonObjectMember(const Json &value, std::string_view name);
std::optional<qint64> jsonInt64(const Json &value);
// A number with no fractional part, however it is written (1.0 is one), of any size.
bool isWholeNumber(const Json &value);

// Empties a value that is about to go, children first. The JSON library destroys every object
// and array through a heap-allocated stack of its own, which dominates the cost of the small
// messages sent and received for every request; emptied containers need none. Values nested
// very deeply are left to the library's own destruction.
void clearJson(Json &value);
// About how many bytes the value takes as compact text, without writing it: for bounds that
// need not be exact (a log's budget).
size_t approximateJsonBytes(const Json &value);
std::optional<int> jsonInt(const Json &value);

} // namespace Ostrakon::Core
