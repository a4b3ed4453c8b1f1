// Connect time in each protocol revision against the same server (the TypeScript SDK v2 server,
// which speaks both), over stdio (spawn included) and Streamable HTTP (server already up):
// the stateful handshake (initialize + initialized), the stateless one (server/discover), and
// automatic detection, first without and then with the revision remembered from an earlier
// connect. Last, a server of the older revision that never answers server/discover: the probe
// time, and what remembering saves.

#include "core/session/sessionregistry.h"
#include "platform/httpclient.h"
#include "platform/loopbacklistener.h"
#include "platform/permissiontables.h"
#include "platform/processrunner.h"
#include "platform/urlopener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char *label;
    std::optional<QString> protocol; // absent: automatic
    std::optional<QString> remembered; // the revision saved from an earlier connect
};

// Takes the config by value so that the coroutine holds its own copy across suspensions; the
// registry is only referenced and has to outlive the call.
QCoro::Task<double> connectOnce(SessionRegistry &registry, ConnectionConfig config)
{
    QElapsedTimer clock;
    clock.start();
    auto session = co_await registry.openSession(config);
    // Read before the session is closed, so only opening counts. The close is still awaited, which
    // keeps one measurement from overlapping the next.
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!session) {
        std::fprintf(stderr, "connect failed: %s\n", qPrintable(session.error().message));
        co_return -1.0;
    }
    co_await registry.closeConnection((*session)->id);
    co_return ms;
}

QCoro::Task<> run(SessionRegistry &registry, QString httpUrl)
{
    const QString fixtures = QStringLiteral(OSTRAKON_FIXTURES_DIR);
    const Case cases[] = {
        {"2025-11-25 (initialize)", u"2025-11-25"_s, std::nullopt},
        {"2026-07-28 (server/discover)", u"2026-07-28"_s, std::nullopt},
        {"automatic, first connect (probe)", std::nullopt, std::nullopt},
        {"automatic, remembered 2026-07-28", std::nullopt, u"2026-07-28"_s},
        {"automatic, remembered 2025-11-25", std::nullopt, u"2025-11-25"_s},
    };
    for (const bool http : {false, true}) {
        std::printf("%s\n", http ? "Streamable HTTP (server running):" : "stdio (spawn included):");
        for (const Case &c : cases) {
            // Built anew for every row, so a revision set for one row does not carry over to the
            // next.
            ConnectionConfig config;
            config.id = u"bench"_s;
            if (http) {
                config.transport = Transport::StreamableHttp;
                config.http.url = httpUrl;
            } else {
                config.transport = Transport::Stdio;
                config.stdio.command = u"node"_s;
                config.stdio.args = u'"' + fixtures + u"/sdk2-server.mjs\" stdio"_s;
            }
            config.protocol = c.protocol;
            // The automatic rows differ only here: a first connect leaves info absent, a
            // remembered one carries the revision in it.
            if (c.remembered) {
                config.info = ConnectionInfo {};
                config.info->protocolVersion = c.remembered;
            }
            std::vector<double> times;
            const int runs = http ? 40 : 10;
            // Its time is dropped, so one-time costs of the first connect stay out of the median.
            co_await connectOnce(registry, config); // warm-up
            for (int i = 0; i < runs; ++i)
                times.push_back(co_await connectOnce(registry, config));
            std::sort(times.begin(), times.end());
            // The list is sorted, so the middle index gives the median: index 20 of 40 runs over
            // HTTP and index 5 of 10 over stdio, the upper of the two middle values.
            std::printf("  %-36s median %7.2f ms  (min %.2f, max %.2f, %d runs)\n", c.label,
                times[times.size() / 2], times.front(), times.back(), runs);
        }
    }

    std::printf("A stateful server that never answers server/discover (stdio):\n");
    ConnectionConfig silent;
    silent.id = u"silent"_s;
    silent.transport = Transport::Stdio;
    silent.stdio.command = u"node"_s;
    silent.stdio.args = u'"' + fixtures + u"/mcp-fixture.mjs\" silent=server/discover"_s;
    std::printf(
        "  %-36s %7.2f ms\n", "automatic, first connect", co_await connectOnce(registry, silent));
    // The same config is used again with only the revision added, so the difference between the
    // two printed times is what remembering saves.
    silent.info = ConnectionInfo {};
    silent.info->protocolVersion = u"2025-11-25"_s;
    std::printf("  %-36s %7.2f ms\n", "automatic, remembered 2025-11-25",
        co_await connectOnce(registry, silent));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The SDK's servers need the Node.js the test peers pin, where it is installed.
    const QString peersNode = QStringLiteral(OSTRAKON_PEERS_DIR "/node_modules/.bin");
    // Set before any process starts, because children inherit this environment; the directory goes
    // first so that its node is found ahead of another one.
    qputenv("PATH", (peersNode + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());

    QProcess server;
    server.setProgram(u"node"_s);
    server.setArguments({QStringLiteral(OSTRAKON_FIXTURES_DIR "/sdk2-server.mjs"), u"http"_s});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    // The first output carries the port, so nothing can connect before it arrives.
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "The SDK server did not start: run ./scripts/install-deps.sh test.\n");
        return 1;
    }
    const QString url
        = u"http://127.0.0.1:"_s + QString::fromUtf8(server.readLine().trimmed()) + u"/mcp"_s;

    Platform::ProcessRunner runner(Platform::PermissionTables::standard());
    Platform::HttpClient http(Platform::PermissionTables::standard());
    Platform::UrlOpener opener(Platform::PermissionTables::standard());
    Platform::LoopbackListener listener;
    // Declared after the services it points to, so it is destroyed before them.
    SessionRegistry registry({&runner, &http, &opener, &listener});
    std::printf("bench_revisions: connect time by protocol revision, same SDK v2 server\n");
    // Runs once the event loop has started; a quit() before exec() would have no effect and the
    // program would not end.
    QTimer::singleShot(0, &app, [&] {
        // The lambda takes parameters and captures nothing, because captures would die with the
        // temporary lambda while the coroutine is still suspended. Discarding the returned task
        // does not stop the coroutine.
        [](SessionRegistry &registry, QString url) -> QCoro::Task<> {
            co_await run(registry, url);
            QCoreApplication::quit();
        }(registry, url);
    });
    const int status = app.exec();
    // Closes the server's standard input and gives it up to 3 seconds to end before the QProcess
    // destructor kills it.
    server.closeWriteChannel();
    server.waitForFinished(3000);
    return status;
}
