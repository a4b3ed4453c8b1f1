// The saved connections' document as the store reads it at start: any file content.
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "fuzz/fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/ostrakon-connections.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    LocalStorage storage(dir.path());
    ConnectionStore store(nullptr, &storage, nullptr, true); // nothing written back or set aside
    FuzzSupport::await(store.load());
    store.document(); // what would be written of what was read
    return 0;
}
