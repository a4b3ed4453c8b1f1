// Cost of the MCP client over stdio beside the pipe itself: handshake time, sequential and
// 32-in-flight ping round trips per second, each beside a raw pipe ping-pong with the same
// server measured in the same run, and the time a 50 MiB result takes to arrive parsed.
// The process pins itself (and so the server it starts) to one core: a round trip between
// two cores costs much more than one within a core, and would otherwise decide the figures.

#include "core/mcp/mcpclient.h"
#include "core/mcp/protocolera.h"
#include "core/transports/hoststdiotransport.h"
#include "platform/processrunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Ostrakon;
using namespace Ostrakon::Core;

namespace {

// Sends the same requests to the same server along two paths: RawServer, a bare fork and pipe, and
// McpClient over its stdio transport, so the ratio of the two rates shows what the client adds.
// serverPath is shared by both paths and must be set before a server is started; main does so once
// the application object exists. Pinning also comes first, because child processes inherit it.
// Each measurement uses servers of its own, closed before the next one begins.
QString serverPath;

// Owns a child process and the parent's two pipe ends. The buffer keeps bytes that arrived after
// the last line taken, so they carry over to the next readLine.
struct RawServer {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer;

    RawServer()
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // The child must drop its copy of the write end of its own input, or it would never
            // see end of file when the parent closes that pipe.
            close(toChild[1]);
            close(fromChild[0]);
            execl(serverPath.toLocal8Bit().constData(), "pingserver", nullptr);
            // Reached when execl fails. _exit skips the exit handlers and buffered output copied
            // from the parent.
            _exit(127);
        }
        close(toChild[0]);
        // With the parent's copy of this write end closed, a server that dies makes read return 0
        // instead of blocking for good.
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    ~RawServer()
    {
        // Closing the server's input comes before waitpid: the end of file is what makes the
        // server exit, and waiting first would hang.
        close(in);
        close(out);
        waitpid(pid, nullptr, 0);
    }
    void send(const std::string &line) { (void)!write(in, line.data(), line.size()); }
    void readLine()
    {
        char chunk[65536];
        // Remembers how far the search has got. A 50 MiB line takes at least 800 reads of 64 KiB,
        // and searching from the start after each would grow with the square of the length.
        size_t scanned = 0;
        for (;;) {
            const size_t newline = buffer.find('\n', scanned);
            if (newline != std::string::npos) {
                // Drops the line unread and keeps what follows, so the next call may finish
                // without touching the pipe.
                buffer.erase(0, newline + 1);
                return;
            }
            scanned = buffer.size();
            const ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0)
                std::abort();
            buffer.append(chunk, size_t(n));
        }
    }
};

double rawSequential(int count)
{
    RawServer server;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        server.send("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"ping\"}\n");
        server.readLine();
    }
    return count / (timer.nsecsElapsed() / 1e9);
}

double rawInFlight(int count, int window)
{
    RawServer server;
    QElapsedTimer timer;
    timer.start();
    int sent = 0, received = 0;
    while (received < count) {
        std::string batch;
        // The first pass sends a full window. After one reply of 32, sent - received is 31, so one
        // more request goes out, and the window stays full until count is reached.
        while (sent < count && sent - received < window)
            batch += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(sent++)
                + ",\"method\":\"ping\"}\n";
        if (!batch.empty())
            server.send(batch);
        server.readLine();
        ++received;
    }
    return count / (timer.nsecsElapsed() / 1e9);
}

std::unique_ptr<McpClient> makeClient(Platform::ProcessRunner &runner, bool detect = false)
{
    HostStdioTransport::Options options;
    options.command = QStringLiteral("sh");
    // The shell receives the path as $0, so spaces in it need no quoting, and exec replaces the
    // shell with the server, leaving no extra process between the pipes.
    options.args = {QStringLiteral("-c"), QStringLiteral("exec \"$0\""), serverPath};
    auto client = std::make_unique<McpClient>();
    // Chosen before connect, because the handshake depends on it.
    if (detect)
        client->setEra(std::make_unique<DetectingEra>());
    auto *transport = new HostStdioTransport(&runner, options);
    auto connected = QCoro::waitFor(client->connect(transport));
    if (!connected) {
        std::fprintf(stderr, "connect failed: %s\n", qPrintable(connected.error().message));
        std::exit(1);
    }
    return client;
}

// Sends its next ping once the previous one is answered, so one loop means one request in flight.
// The counter is shared between loops without a lock, as they all run on one thread's event loop;
// client and counter must outlive the loop.
QCoro::Task<> pingLoop(McpClient *client, int count, int *done)
{
    for (int i = 0; i < count; ++i) {
        auto result = co_await client->ping();
        if (!result)
            std::abort();
        ++*done;
    }
}

double clientRate(Platform::ProcessRunner &runner, int count, int window)
{
    auto client = makeClient(runner);
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    std::vector<QCoro::Task<>> loops;
    // Integer division sets the share: 80,000 pings over 32 loops is 2,500 each. With 100 over 32
    // each loop would send 3, so the wait below counts to 96, not 100.
    for (int w = 0; w < window; ++w)
        loops.push_back(pingLoop(client.get(), count / window, &done));
    // Sleeps until events arrive, and handling them resumes the loops.
    while (done < (count / window) * window)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double rate = done / (timer.nsecsElapsed() / 1e9);
    QCoro::waitFor(client->close());
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    // The client runs on the event loop ostrakon-cli uses (Qt's own); "--glib" measures it on
    // GLib's, as in the window.
    const bool glib = argc > 1 && std::string(argv[1]) == "--glib";
    // Qt picks its event dispatcher when the application object is created, so setting this later
    // would have no effect.
    if (!glib)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    serverPath = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_pingserver");

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    // Process id 0 means the calling thread. The mask passes to children across fork and exec, so
    // servers started afterwards land on the same core.
    const bool pinned = sched_setaffinity(0, sizeof cpus, &cpus) == 0;
    std::printf("stdio benchmark (%s, %s event loop)\n",
        pinned ? "client and server pinned to core 0" : "NOT pinned", glib ? "GLib's" : "Qt's own");

    Platform::ProcessRunner runner(Platform::PermissionTables::standard());

    {
        const int runs = 20;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i) {
            // The average covers a whole turn: starting the shell and server, the handshake and
            // the close.
            auto client = makeClient(runner);
            QCoro::waitFor(client->close());
        }
        std::printf("  handshake (spawn + initialize + initialized): %.2f ms on average over %d\n",
            timer.nsecsElapsed() / 1e6 / runs, runs);
        // As a saved connection left on automatic connects: "server/discover" first.
        timer.restart();
        for (int i = 0; i < runs; ++i) {
            auto client = makeClient(runner, true);
            QCoro::waitFor(client->close());
        }
        std::printf("  handshake with the revision probe (+ server/discover): %.2f ms on average "
                    "over %d\n",
            timer.nsecsElapsed() / 1e6 / runs, runs);
    }

    const int count = 20000;
    const double rawSeq = rawSequential(count);
    const double clientSeq = clientRate(runner, count, 1);
    std::printf("  sequential pings: client %8.0f/s   raw pipe %8.0f/s   client/raw %.2f\n",
        clientSeq, rawSeq, clientSeq / rawSeq);
    // Four times as many pings as in the sequential test, with equal numbers and the same window
    // for both paths.
    const double rawWindow = rawInFlight(count * 4, 32);
    const double clientWindow = clientRate(runner, count * 4, 32);
    std::printf("  32 in flight:     client %8.0f/s   raw pipe %8.0f/s   client/raw %.2f\n",
        clientWindow, rawWindow, clientWindow / rawWindow);

    {
        const int bytes = 50 * 1024 * 1024;
        RawServer server;
        QElapsedTimer raw;
        raw.start();
        // The server reads the number straight after the "bytes" key, so the reply is one line a
        // little over 52,428,800 bytes long.
        server.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"bytes\":"
            + std::to_string(bytes) + "}}\n");
        server.readLine();
        std::printf("  50 MiB line over a raw pipe (read only, not parsed): %.0f ms\n",
            raw.nsecsElapsed() / 1e6);
    }
    {
        auto client = makeClient(runner);
        const int bytes = 50 * 1024 * 1024;
        QElapsedTimer timer;
        timer.start();
        auto result = QCoro::waitFor(
            client->callTool(Json {{"name", "big"}, {"arguments", {{"bytes", bytes}}}}));
        const double ms = timer.nsecsElapsed() / 1e6;
        // Checked after the clock is read. A failed call stops at the first test, the reference
        // avoids copying 50 MiB, and the text is compared by length, not by content.
        const bool intact = result
            && result->at("content")[0].at("text").get_ref<const std::string &>().size()
                == size_t(bytes);
        std::printf("  50 MiB result: %.0f ms, %s\n", ms, intact ? "intact and parsed" : "BROKEN");
        QCoro::waitFor(client->close());
    }
    return 0;
}
