// The importer of other hosts' server lists (JSONC), and what it exports read back.
#include "core/store/serverlistfile.h"

#include <cstdint>

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto read = ServerListFile::read(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!read)
        return 0;
    // What was imported can be exported, and the export imported again, whole.
    const QByteArray text = toJsonBytes(ServerListFile::write(read->configs).document);
    auto back = ServerListFile::read(text);
    if (!back || back->configs.size() != read->configs.size())
        __builtin_trap();
    return 0;
}
