/*
 * Extends the PATH of this process with the one the user's login shell reports, while limiting how
 * long that shell may take. The shell is run as a child in its own session, and a loop alternates
 * between asking whether it has exited and emptying its pipes. If time runs out, its process group
 * is killed and its output discarded. The merge accepts a missing shell answer or a missing
 * inherited PATH and still has the fallback directories to add.
 */
#include "fixpathenv.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Ostrakon::Platform {

namespace {

// hasError() is meaningful only after the bytes have been decoded, which is the sole reason for
// the conversion.
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

void appendSegments(QStringList &list, const QString &text)
{
    const QStringList segments = text.split(u':');
    for (const QString &segment : segments) {
        if (!segment.isEmpty())
            list.append(segment);
    }
}

} // namespace

// An unset SHELL and one that is not valid UTF-8 both lead to the default shell.
QByteArray chooseLoginShell(const char *shellVariable)
{
    if (shellVariable) {
        const QByteArray value(shellVariable);
        if (isUtf8(value))
            return value;
    }
    return QByteArray(kDefaultLoginShell);
}

std::optional<QByteArray> runLoginShell(const QByteArray &shell, int timeoutMs)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    // From here on each early return has to close the descriptors opened so far.
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A start-up file that reads its input gets end of file at once instead of waiting for someone
    // to type.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: an interactive shell must not take over the terminal we run in.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // The options -ilc make the shell both interactive and a login shell, so PATH changes in
    // either kind of start-up file count. The marker separates their own output from the answer.
    const QByteArray command = QByteArray("echo -n ") + kPathMarker + "$PATH";
    char *argv[] = {const_cast<char *>(shell.constData()), const_cast<char *>("-ilc"),
        const_cast<char *>(command.constData()), nullptr};
    pid_t pid = -1;
    const int spawned
        = ::posix_spawnp(&pid, shell.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]), ::close(err[0]);
        return std::nullopt;
    }

    // Wait for the shell itself, not for its pipes to close: a background job started by the
    // user's start-up files (an agent, "(cmd &)") keeps them open for its whole life.
    QByteArray output;
    // With blocking descriptors, drain would hang on an empty pipe that is still open, and the
    // time limit would never be checked.
    for (int fd : {out[0], err[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buffer[16384];
    // Reads until the pipe is empty or closed. With 20000 bytes waiting, it may take 16384, then
    // 3616, and then get EAGAIN, which returns false: the pipe is still open. Passing keep as
    // false discards the data but still makes room for the shell to write.
    const auto drain = [&](int fd, bool keep) {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                if (keep)
                    output.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n == 0; // true: the pipe is closed
        }
    };
    // The monotonic clock is not moved by changes to the system time, which would otherwise
    // stretch or cut the limit.
    timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const auto elapsedMs = [&] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s gives 2000
        // - 800 = 1200 ms.
        return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    };
    bool exited = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    while (!exited) {
        int status = 0;
        // WNOHANG returns 0 while the shell is running. An error other than EINTR means there is
        // no child left to wait for, so it counts as exited too.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            exited = true;
            break;
        }
        // The wait is the smaller of the time left and 20 ms: with 8 ms left, poll waits at most
        // 8.
        const long long left = timeoutMs - elapsedMs();
        if (left <= 0)
            break;
        // Short slices: the shell's exit is not an event on the pipes.
        if (::poll(fds, 2, int(std::min<long long>(left, 20))) < 0 && errno != EINTR)
            break;
        for (pollfd &fd : fds) {
            // On end of file the entry becomes -1 so that poll skips it and does not report the
            // hang-up again and again. The descriptor itself is closed after the loop through out
            // and err.
            if (fd.fd >= 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR))
                && drain(fd.fd, fd.fd == out[0]))
                fd.fd = -1;
        }
    }
    // What it printed before it exited is still in the pipes.
    drain(out[0], true);
    ::close(out[0]);
    ::close(err[0]);
    // The new session made the shell leader of a group whose id is its pid, so the negative pid
    // reaches whatever is still in that group. The blocking wait then reaps the shell so that no
    // zombie stays behind.
    if (!exited) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        std::fprintf(stderr,
            "ostrakon: the login shell %s did not finish within %d ms; starting with the inherited PATH. "
            "Check the shell's start-up files for a command that waits.\n",
            shell.constData(), timeoutMs);
        // Output gathered so far is dropped, since it could end in the middle of a directory name.
        return std::nullopt;
    }
    return output;
}

QByteArray repairedPath(
    const std::optional<QByteArray> &shellOutput, const std::optional<QByteArray> &inheritedPath)
{
    QStringList entries;
    if (shellOutput) {
        const QString text = QString::fromUtf8(*shellOutput);
        const QStringList pieces = text.split(QString::fromLatin1(kPathMarker));
        // Only the piece after the first marker is used, and trimming removes line ends that would
        // otherwise stick to the last directory.
        if (pieces.size() >= 2)
            appendSegments(entries, pieces.at(1).trimmed());
    }
    // An inherited value that is not UTF-8 is left out, because converting it to QString and back
    // would change its bytes.
    if (inheritedPath && isUtf8(*inheritedPath))
        appendSegments(entries, QString::fromUtf8(*inheritedPath));
    for (const char *dir : FALLBACK_PATH_DIRS)
        entries.append(QString::fromLatin1(dir));

    // The list keeps the order and the set answers the lookups. Earlier sources take precedence: a
    // fallback directory the shell already named stays at the shell's position.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &entry : std::as_const(entries)) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            unique.append(entry);
        }
    }
    return unique.join(u':').toUtf8();
}

void fix_path_env()
{
    const QByteArray shell = chooseLoginShell(std::getenv("SHELL"));
    const std::optional<QByteArray> output = runLoginShell(shell);
    // The pointer refers to the environment itself, so its bytes are copied into a QByteArray
    // before setenv replaces the variable.
    const char *inherited = std::getenv("PATH");
    const QByteArray path
        = repairedPath(output, inherited ? std::optional<QByteArray>(inherited) : std::nullopt);
    if (!path.isEmpty())
        ::setenv("PATH", path.constData(), 1);
}

} // namespace Ostrakon::Platform
