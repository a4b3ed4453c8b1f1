// A server that floods its log: 100,000 notifications/message over stdio while the events dock
// is open and shown. Reports the throughput of the whole path (pipe → client → session log →
// panel), the longest event-loop turn and its 99th percentile, and resident memory before and
// after. The offscreen platform unless a display is given.
//
//   bench_events [notifications]   (default 100000)

#include "bench/benchsupport.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "platform/httpclient.h"
#include "platform/permissiontables.h"
#include "platform/processrunner.h"
#include "ui/events/eventspanel.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace Ostrakon;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int total = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 100000;
    Gui::ThemeApplier::loadFonts();

    QTemporaryDir dir;
    Platform::ProcessRunner runner(Platform::PermissionTables::standard());
    Platform::HttpClient http(Platform::PermissionTables::standard());
    Core::SessionRegistry sessions({&runner, &http});
    Core::LocalStorage storage(dir.path());
    Core::ConnectionStore store(&sessions, &storage, nullptr);
    Core::ActiveConnectionGateway gateway(&sessions, &store);
    QCoro::waitFor(store.load());
    Core::ConfigPatch patch;
    patch.stdio = Core::StdioSettings {QStringLiteral("node"),
        QStringLiteral("\"%1/mcp-fixture.mjs\" flood=%2")
            .arg(QStringLiteral(OSTRAKON_FIXTURES_DIR))
            .arg(total),
        {}, std::nullopt};
    const QString id = *store.activeConfigId();
    store.updateConfig(id, patch);
    Gui::Theme theme(&storage);
    Gui::WorkbenchPage page(Gui::WorkbenchServices {&store, &sessions, &gateway, &theme});
    page.resize(1280, 832);
    page.show();
    page.setEventsVisible(true);
    QApplication::processEvents();

    const long before = BenchSupport::residentKiB();
    bool flooded = false;
    QElapsedTimer clock;
    BenchSupport::StallWatch stalls;
    QMetaObject::Connection watch;
    // Connecting starts the flood; the panel follows the connection once it is live.
    QObject::connect(&store, &Core::ConnectionStore::runtimeChanged, &page, [&] {
        const auto runtime = store.runtime(id);
        if (watch || !runtime->connectionId)
            return;
        watch = sessions.subscribeSessionEvents(
            *runtime->connectionId, &page, [&](const Core::SharedEventEntry &entry) {
                if (entry->method == QStringLiteral("fixture/flooded"))
                    flooded = true;
            });
    });
    clock.start();
    store.connect(id);
    while (!flooded)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The window's cards follow over the next frames.
    page.eventsPanel()->flush();
    while (page.eventsPanel()->cards().size() < 50)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const long after = BenchSupport::residentKiB();
    std::printf(
        "%d log notifications with the events dock open: %.0f ms, %.0f notifications/s "
        "(connect included); longest event-loop turn %.0f ms, 99th percentile of busy turns "
        "%.1f ms; "
        "%zu entries held, %lld cards drawn; resident memory %+.1f MB\n",
        total, seconds * 1000, total / seconds, stalls.longest(), stalls.percentile(0.99),
        page.eventsPanel()->entries().size(), qlonglong(page.eventsPanel()->cards().size()),
        (after - before) / 1024.0);
    return 0;
}
