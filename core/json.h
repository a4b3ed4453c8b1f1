#pragma once

#include "core/orderedjsonmap.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <string>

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

} // namespace Ostrakon::Core
