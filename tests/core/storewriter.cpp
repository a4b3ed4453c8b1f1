// Writes the saved connections over and over, as fast as it can, until it is killed: each
// round renames the one connection to the round's number, writes the document at once and
// then prints the number. Usage: storewriter DIRECTORY

#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

using namespace Ostrakon::Core;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    LocalStorage storage(QString::fromLocal8Bit(argv[1]));
    ConnectionStore store(nullptr, &storage, nullptr);
    QEventLoop loop;
    bool loaded = false;
    [](ConnectionStore &store, bool &loaded, QEventLoop &loop) -> QCoro::Task<> {
        co_await store.load();
        loaded = true;
        loop.quit();
    }(store, loaded, loop);
    if (!loaded)
        loop.exec();
    const QString id = store.configs().isEmpty() ? store.addConfig() : store.configs().first()->id;
    for (long round = 1;; ++round) {
        ConfigPatch patch;
        patch.name = QString::number(round);
        store.updateConfig(id, patch);
        store.flush();
        std::printf("%ld\n", round);
        std::fflush(stdout);
    }
}
