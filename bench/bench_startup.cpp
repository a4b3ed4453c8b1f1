// Start-up: the time from starting the process to the first painted frame of the window
// (the same object graph the program builds, without the login shell), and the login
// shell's own time measured apart, since it is the user's start-up files that decide it.
// Also the resident memory once the window has been idle for a moment.
//
//   bench_startup            runs 10 child processes and prints the figures
//   bench_startup --child    (internal) one start-up

#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "host/appcontext.h"
#include "platform/fixpathenv.h"
#include "platform/httpclient.h"
#include "platform/processrunner.h"
#include "bench/benchsupport.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Ostrakon;

namespace {

// Runs itself ten times as a child process and listens to the child's standard output. The child
// builds the window and, through an event filter, prints "painted" at the first paint and an "rss"
// line a second later, then quits. The parent starts its clock just before launching and stops it
// on reading "painted", so process creation and the pipe count too. Those two line formats are the
// whole protocol between the halves and must change together.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            std::printf("painted\n");
            // Standard output is a pipe here and so is buffered in full; without the flush the
            // line would reach the parent late and spoil the time.
            std::fflush(stdout);
            QTimer::singleShot(1000, qApp, [] {
                std::printf("rss %ld\n", BenchSupport::residentKiB());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        // Returning false lets the window still handle the event.
        return false;
    }
    bool painted = false;
};

int child(int argc, char **argv)
{
    const auto context = Host::AppContext::create();
    QApplication app(argc, argv);
    Platform::ProcessRunner runner(context->permissions);
    Platform::HttpClient http(context->permissions);
    Core::SessionRegistry sessions({&runner, &http});
    Core::LocalStorage storage(Core::LocalStorage::defaultDirectory());
    Core::ConnectionStore store(&sessions, &storage, nullptr);
    Core::ActiveConnectionGateway gateway(&sessions, &store);
    Gui::ThemeApplier::loadFonts();
    Gui::Theme theme(&storage);
    new Gui::ThemeApplier(&theme, &app);
    Gui::MainWindow window(context->window);
    FirstPaint watcher;
    // Installed before the load can show the window, so the first paint is not missed.
    window.installEventFilter(&watcher);
    store.load().then([&] {
        // The page goes in before show(), so the first frame already contains it. The lambda's
        // references stay valid because exec() keeps this function's locals alive.
        window.setCentralWidget(
            new Gui::WorkbenchPage(Gui::WorkbenchServices {&store, &sessions, &gateway, &theme}));
        window.show();
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Decided before an application object exists, since the child creates its own QApplication
    // and a process may have just one.
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The ten children share this temporary data directory, which is removed when main returns.
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile.path());
    if (!env.contains(QStringLiteral("DISPLAY"))
        && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> starts;
    long rss = -1;
    for (int run = 0; run < 10; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        // Ends on ten seconds of silence or when the child exits.
        while (process.waitForReadyRead(10000)) {
            const QByteArray line = process.readLine().trimmed();
            if (line == "painted") {
                starts.push_back(timer.nsecsElapsed() / 1e6);
            } else if (line.startsWith("rss ")) {
                // Skips the four characters of "rss ", so "rss 81920" gives 81920 KiB, printed as
                // 80.0 MB.
                rss = line.mid(4).toLong();
                break;
            }
            // Both lines may arrive in one read. Lines already buffered raise no new signal, so
            // they are taken here instead of waiting for more data.
            while (process.canReadLine()) {
                const QByteArray more = process.readLine().trimmed();
                if (more.startsWith("rss "))
                    rss = more.mid(4).toLong();
            }
        }
        process.waitForFinished(5000);
    }
    std::sort(starts.begin(), starts.end());

    QElapsedTimer shell;
    shell.start();
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for both calls; keeping it in a variable for later would leave it dangling.
    Platform::runLoginShell(Platform::chooseLoginShell(
        qgetenv("SHELL").isNull() ? nullptr : qgetenv("SHELL").constData()));
    const double shellMs = shell.nsecsElapsed() / 1e6;

    // With ten sorted times the median shown is index 5, the sixth fastest. If no child painted,
    // both figures are -1.
    std::printf(
        "start-up to first painted frame (%s, without the login shell): median %.0f ms, best %.0f ms over %zu runs\n",
        qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"))),
        starts.empty() ? -1.0 : starts[starts.size() / 2], starts.empty() ? -1.0 : starts.front(),
        starts.size());
    std::printf("login shell ($SHELL -ilc) on this machine: %.0f ms\n", shellMs);
    std::printf("resident memory one second after the first frame: %.1f MB\n", rss / 1024.0);
    return 0;
}
