// The argument line of a local server: quotes, escapes and blanks of any kind.
#include "core/transports/splitcommandargs.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ostrakon::Core::splitCommandArgs(
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
