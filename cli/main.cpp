#include "base/version.h"
#include "cli/cliarguments.h"
#include "cli/clirunner.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <malloc.h>

using namespace Ostrakon::Cli;

namespace {

QCoro::Task<> runAndExit(CliRunner &runner)
{
    int status = CliRunner::ConnectFailed;
    try {
        status = co_await runner.run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ostrakon-cli: unexpected error: %s\n", error.what());
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    // Large answers pass through a few buffers of megabytes each (the read, the parse, the
    // output); glibc would map and unmap every one, and pay page faults each time. Kept in the
    // heap once freed, the next one reuses their pages.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // No window, so no need for GLib's event loop: Qt's own is leaner, and every request goes
    // through it. The credential store (for saved connections) runs on GLib's, though.
    bool usesSavedConnections = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        usesSavedConnections = usesSavedConnections || argument == "--connection"
            || argument == "--list-connections" || argument == "--import" || argument == "--export";
    }
    const bool ownLoop = !usesSavedConnections && !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (ownLoop)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (ownLoop)
        qunsetenv("QT_NO_GLIB"); // chosen now; the servers started later must not inherit it
    QCoreApplication::setApplicationName(QStringLiteral("ostrakon-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Ostrakon::kVersion));

    auto parsed = CliArguments::parse(QCoreApplication::arguments().mid(1));
    if (auto *problem = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "ostrakon-cli: %s\nRun 'ostrakon-cli --help' for usage.\n",
            problem->toUtf8().constData());
        return CliRunner::BadUsage;
    }
    CliArguments arguments = std::get<CliArguments>(std::move(parsed));
    if (arguments.help) {
        std::fputs(CliArguments::helpText().toUtf8().constData(), stdout);
        return CliRunner::Ok;
    }
    if (arguments.version) {
        std::printf("ostrakon-cli %s\n", Ostrakon::kVersion);
        return CliRunner::Ok;
    }
    CliRunner runner(std::move(arguments));
    // Ctrl-C, a hang-up or a kill end the servers too, which run in sessions of their own.
    Ostrakon::Platform::TerminationSignals terminations;
    QObject::connect(&terminations, &Ostrakon::Platform::TerminationSignals::received, &app,
        [&runner](int signal) {
            runner.closeEverything();
            Ostrakon::Platform::TerminationSignals::exitBy(signal);
        });
    QTimer::singleShot(0, &app, [&runner] { runAndExit(runner); });
    return app.exec();
}
