// ostrakon-cli end to end, as a script runs it: a 50 MiB tools/call result printed to a file,
// and a flood of log notifications with and without --events. Wall time and peak resident
// memory of the whole process (from wait4), best of several runs.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double ms = 0;
    long peakKiB = 0;
    // -1 means that the child did not exit normally, for example because a signal ended it.
    int status = -1;
};

Run runCli(const QStringList &arguments)
{
    const QByteArray program = QByteArray(OSTRAKON_CLI_PATH);
    // Owns the bytes that argv points into, so it has to stay alive and unchanged until execv()
    // has run.
    std::vector<QByteArray> storage;
    storage.push_back(program);
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    // The child only redirects its output and replaces itself; the argument list is built before
    // fork() so that nothing is allocated here.
    if (pid == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        ::dup2(out, 1);
        execv(argv[0], argv.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and stdio buffers
        // inherited from the parent, and best() stops on the 127.
        _exit(127);
    }
    int status = 0;
    // wait4() fills in the usage of this child alone, so an earlier, larger run does not raise the
    // peak of a later one.
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return {
        clock.nsecsElapsed() / 1e6, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Run best(const QStringList &arguments, int times)
{
    Run winner;
    for (int i = 0; i < times; ++i) {
        const Run run = runCli(arguments);
        if (run.status != 0) {
            std::fprintf(stderr, "ostrakon-cli failed (%d)\n", run.status);
            std::exit(1);
        }
        // The first run is taken unconditionally, because the initial 0 ms would beat any real
        // time. The peak belongs to the fastest run and is not necessarily the lowest one.
        if (i == 0 || run.ms < winner.ms)
            winner = run;
    }
    return winner;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString server = QStringLiteral("env ") + QStringLiteral(OSTRAKON_PINGSERVER_PATH);
    const QStringList stdio {QStringLiteral("--stdio"), server};
    std::printf("ostrakon-cli benchmark\n");

    const Run ping = best(stdio + QStringList {QStringLiteral("ping")}, 5);
    std::printf("  start, handshake, ping, exit: %.1f ms, %ld KiB peak\n", ping.ms, ping.peakKiB);

    const int bytes = 50 * 1024 * 1024;
    const Run big = best(stdio
            + QStringList {QStringLiteral("tools/call"),
                QStringLiteral("{\"name\":\"big\",\"arguments\":{\"bytes\":%1}}").arg(bytes)},
        3);
    std::printf("  50 MiB result printed: %.0f ms, peak %.1f MiB (%.1f x the result)\n", big.ms,
        big.peakKiB / 1024.0, big.peakKiB / 1024.0 / 50.0);

    const int count = 500000;
    const QStringList flood = stdio
        + QStringList {QStringLiteral("tools/call"),
            QStringLiteral("{\"name\":\"flood\",\"arguments\":{\"flood\":%1}}").arg(count)};
    const Run quiet = best(flood, 3);
    const QString events = QDir::temp().filePath(QStringLiteral("ostrakon-bench-events.jsonl"));
    QFile::remove(events);
    const Run logged = best(flood + QStringList {QStringLiteral("--events"), events}, 3);
    QFile::remove(events);
    // Subtracts the ping run as the fixed cost of start and handshake: with 100 ms for ping and
    // 1100 ms for the flood, 500000 notifications in 1.0 s give 500000/s.
    const auto rate = [&](const Run &run) { return count / ((run.ms - ping.ms) / 1000.0); };
    std::printf("  %d notifications: %.0f/s without --events, %.0f/s with --events\n", count,
        rate(quiet), rate(logged));
    return 0;
}
