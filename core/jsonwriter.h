#pragma once

#include "core/json.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace Ostrakon::Core {

// Compact JSON text, byte for byte what the JSON library's dump() writes (strings holding
// invalid UTF-8 are written with U+FFFD), in one pass that copies runs of plain characters in
// bulk: messages are written for every request, and results can be tens of megabytes.
class JsonWriter
{
public:
    static void append(const Json &value, std::string &out);
    // Indented text, as JSON.stringify(value, null, indent) writes it: members one to a line,
    // "key": value, empty containers as {} and [].
    static void appendIndented(const Json &value, std::string &out, int indent = 2);
    // A string value, quoted and escaped.
    static void appendString(std::string_view text, std::string &out);
    // Writes the text to `file` through a small buffer, so that a large value is never held
    // a second time as text. False when the file refused a write.
    static bool write(const Json &value, std::FILE *file);
};

} // namespace Ostrakon::Core
