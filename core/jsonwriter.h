#pragma once

#include "core/json.h"

#include <string>

namespace Ostrakon::Core {

// Compact JSON text, byte for byte what the JSON library's dump() writes (strings holding
// invalid UTF-8 are written with U+FFFD), in one pass that copies runs of plain characters in
// bulk: messages are written for every request, and results can be tens of megabytes.
class JsonWriter
{
public:
    static void append(const Json &value, std::string &out);
};

} // namespace Ostrakon::Core
