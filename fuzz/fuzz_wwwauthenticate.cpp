// The WWW-Authenticate reader: any header value.
#include "core/oauth/wwwauthenticate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ostrakon::Core::WwwAuthenticate::parse(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
