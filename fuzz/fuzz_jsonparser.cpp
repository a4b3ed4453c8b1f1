// The JSON reader: any bytes, read with its depth and UTF-8 checks, and written back.
#include "core/jsonparser.h"
#include "core/json.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto parsed = Ostrakon::Core::JsonParser::parse(
        std::string_view(reinterpret_cast<const char *>(data), size));
    if (parsed) {
        // What was read can be written, and what is written read again.
        const std::string text = Ostrakon::Core::toJsonBytes(*parsed).toStdString();
        if (!Ostrakon::Core::JsonParser::parse(text))
            __builtin_trap();
    }
    return 0;
}
