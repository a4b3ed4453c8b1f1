/*
 * Rebuilds the PATH of the running process so that programs are looked up as they would be in the
 * user's own terminal. A login shell is started with its output caught in pipes, and the PATH it
 * prints is merged with the inherited one and a fixed list of directories. A shell that cannot be
 * started yields no value instead of an error, and the merge goes on with the other two sources.
 * The result reaches the rest of the program only through the environment variable.
 */
#include "fixpathenv.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Ostrakon::Host {

namespace {

// The decoder learns of bad bytes only by decoding, so the text is produced and thrown away.
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

// Empty segments are dropped, so "/a::/b" adds just "/a" and "/b"; in a PATH an empty segment
// would mean the current directory.
void appendSegments(QStringList &list, const QString &text)
{
    const QStringList segments = text.split(u':');
    for (const QString &segment : segments) {
        if (!segment.isEmpty())
            list.append(segment);
    }
}

} // namespace

QByteArray chooseLoginShell(const char *shellVariable)
{
    if (shellVariable) {
        const QByteArray value(shellVariable);
        if (isUtf8(value))
            return value;
    }
    return QByteArray(kDefaultLoginShell);
}

// Gives nullopt when a pipe or the spawn fails. The exit status of a shell that did start is not
// looked at, so its output is returned even after a failing start-up file.
std::optional<QByteArray> runLoginShell(const QByteArray &shell)
{
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the shell; the copies made by dup2 as
    // descriptors 1 and 2 lack the flag and survive.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: an interactive shell must not take over the terminal we run in.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // Start-up files may print text of their own, so the marker shows where the PATH begins. The
    // shell, not this program, expands $PATH.
    const QByteArray command = QByteArray("echo -n ") + kPathMarker + "$PATH";
    char *argv[] = {const_cast<char *>(shell.constData()), const_cast<char *>("-ilc"),
                    const_cast<char *>(command.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, shell.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]), ::close(err[0]);
        return std::nullopt;
    }

    QByteArray output;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[16384];
    // Runs until both pipes have reported end of file, which can happen only because the parent
    // closed its own write ends above.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd &fd : fds) {
            // A closed pipe has its descriptor set to -1, which poll ignores.
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
            if (n > 0) {
                // Error output is read too but dropped; left unread, it could fill its pipe and
                // block the shell.
                if (fd.fd == out[0])
                    output.append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &fd : fds) {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

QByteArray repairedPath(const std::optional<QByteArray> &shellOutput,
                        const std::optional<QByteArray> &inheritedPath)
{
    QStringList entries;
    if (shellOutput) {
        const QString text = QString::fromUtf8(*shellOutput);
        const QStringList pieces = text.split(QString::fromLatin1(kPathMarker));
        // Output "hello", marker, "/usr/bin:/bin" splits into two pieces and the second is the
        // PATH. Without a marker there is one piece and the shell adds nothing.
        if (pieces.size() >= 2)
            appendSegments(entries, pieces.at(1).trimmed());
    }
    if (inheritedPath && isUtf8(*inheritedPath))
        appendSegments(entries, QString::fromUtf8(*inheritedPath));
    for (const char *dir : FALLBACK_PATH_DIRS)
        entries.append(QString::fromLatin1(dir));

    // The first occurrence wins, so the shell's order comes before the inherited one: "/a:/b"
    // followed by "/b:/c" becomes "/a:/b:/c".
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
    const char *inherited = std::getenv("PATH");
    const QByteArray path = repairedPath(
        output, inherited ? std::optional<QByteArray>(inherited) : std::nullopt);
    if (!path.isEmpty())
        ::setenv("PATH", path.constData(), 1);
}

} // namespace Ostrakon::Host
