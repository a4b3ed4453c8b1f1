#pragma once

#include <string>

namespace Ostrakon::Core::StringFormats {

// Whether `value` is valid for the JSON Schema (draft-07) string format `format`. Formats
// that are not known pass, as the standard asks.
bool check(const std::string &format, const std::string &value);

} // namespace Ostrakon::Core::StringFormats
