#include "processrunner.h"

#include "base/deferred.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

namespace {

void killGroup(qint64 pid)
{
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
}

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = 0;
};

// Every process now, with its parent and state, from /proc.
std::vector<ProcessEntry> processTable()
{
    std::vector<ProcessEntry> table;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return table;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char stat[512];
        const ssize_t length = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (length <= 0)
            continue;
        stat[length] = 0;
        // "pid (name) state ppid …": the name may hold anything, so read after its last ')'.
        const char *close = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2)
            table.push_back({pid_t(pid), pid_t(parent), state});
    }
    ::closedir(proc);
    return table;
}

// Every process below `root`, from the parent links.
std::vector<pid_t> descendants(const std::vector<ProcessEntry> &table, pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const ProcessEntry &entry : table)
        if (entry.parent > 0)
            children.emplace(entry.parent, entry.pid);
    std::vector<pid_t> found;
    std::vector<pid_t> queue {root};
    while (!queue.empty()) {
        const pid_t next = queue.back();
        queue.pop_back();
        const auto [begin, end] = children.equal_range(next);
        for (auto it = begin; it != end; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Whether the environment of `pid` holds `entry` ("NAME=value").
bool environmentHolds(pid_t pid, const QByteArray &entry)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/environ", long(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Variables end with NUL; one before the first makes every variable a NUL-bounded word.
    QByteArray environment(1, '\0');
    char chunk[16384];
    for (ssize_t length; (length = ::read(fd, chunk, sizeof chunk)) > 0;)
        environment.append(chunk, length);
    ::close(fd);
    if (!environment.endsWith('\0'))
        environment.append('\0');
    QByteArray word(1, '\0');
    word += entry;
    word += '\0';
    return environment.contains(word);
}

// Ends a child and everything it started: its process group, and every descendant whatever
// group or session it moved to (a launcher may start the real server with setsid). The tree is
// read before anything is signalled, while every parent link still holds; a process that left
// the tree by forking twice (a daemon) is known by the mark in its environment, and so is one
// that was re-parented while the tree was being ended.
void killTree(qint64 pid, const QByteArray &mark)
{
    const pid_t self = ::getpid();
    std::set<pid_t> ended;
    for (int round = 0; round < 3; ++round) {
        const std::vector<ProcessEntry> table = processTable();
        std::vector<pid_t> found;
        if (round == 0 && pid > 0)
            found = descendants(table, pid_t(pid));
        if (!mark.isEmpty())
            for (const ProcessEntry &entry : table)
                if (entry.pid != self && entry.state != 'Z' && !ended.contains(entry.pid)
                    && environmentHolds(entry.pid, mark))
                    found.push_back(entry.pid);
        if (round == 0)
            killGroup(pid);
        std::erase_if(found, [&](pid_t process) { return ended.contains(process); });
        if (found.empty())
            break;
        for (const pid_t process : found) {
            ended.insert(process);
            ::kill(process, SIGKILL);
            if (::getpgid(process) == process)
                ::kill(-process, SIGKILL); // the group it leads, started after the tree was read
        }
    }
}

// Whether any process is still in the group.
bool groupAlive(qint64 pid)
{
    return pid > 0 && ::kill(-pid_t(pid), 0) == 0;
}

} // namespace

ProcessRunner::ProcessRunner(PermissionTables tables, QObject *parent)
    : QObject(parent), m_tables(std::move(tables))
{
    // A child that closed its input must give an error on write, not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    // What a server starts and leaves behind (a daemon that forked twice) comes to this
    // process instead of to init: it stays below us, where it can be found and ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

QByteArray ProcessRunner::treeMark(qint64 spawnNumber)
{
    return QByteArray(kTreeVariable) + '=' + QByteArray::number(qint64(::getpid())) + '-'
        + QByteArray::number(spawnNumber);
}

void ProcessRunner::reapOrphans()
{
    // Processes re-parented to us that ended: nobody else waits for them. Our own children
    // are QProcess's to reap.
    const pid_t self = ::getpid();
    for (const ProcessEntry &entry : processTable())
        if (entry.parent == self && entry.state == 'Z' && !m_children.contains(entry.pid))
            ::waitpid(entry.pid, nullptr, WNOHANG);
}

void ProcessRunner::endTree(qint64 pid, const QByteArray &mark)
{
    killTree(pid, mark);
    reapOrphans();
    // What was signalled just now may not have ended yet.
    QTimer::singleShot(kReapDelayMs, this, &ProcessRunner::reapOrphans);
}

ProcessRunner::~ProcessRunner()
{
    for (auto &[pid, child] : m_children) {
        closeInput(child);
        closeOutput(child);
        if (!child.finished)
            killTree(pid, child.mark);
        if (child.process) {
            child.process->disconnect(this);
            child.process->waitForFinished(2000);
            delete child.process.data();
        }
    }
}

QCoro::Task<Expected<qint64, QString>> ProcessRunner::spawn(const QString &program,
    const QStringList &args, const SpawnOptions &options, QObject *context,
    ProcessEventHandler handler)
{
    const auto allowed = m_tables.allowedProgram(program);
    if (!allowed)
        co_return unexpected(PermissionTables::spawnRefusal(program));

    const QString executable = QStandardPaths::findExecutable(allowed->cmd);
    if (executable.isEmpty())
        co_return unexpected(
            u"Failed to start "_s + program + u": no executable of that name was found on PATH"_s);

    auto *process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(args);
    if (!options.cwd.isEmpty())
        process->setWorkingDirectory(options.cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[key, value] : options.env)
        env.insert(key, value);
    const QByteArray mark = treeMark(++m_spawned);
    env.insert(QString::fromLatin1(kTreeVariable),
        QString::fromLatin1(mark.sliced(mark.indexOf('=') + 1)));
    process->setProcessEnvironment(env);
    reapOrphans();
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        delete process;
        co_return unexpected(u"Failed to start "_s + program + u": "_s
            + QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        delete process;
        co_return unexpected(u"Failed to start "_s + program + u": "_s
            + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Large results arrive in fewer, larger reads (the system may refuse; the default stays).
    ::fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // A session of its own makes the child the leader of a new process group. Its standard
    // input and output are our pipes.
    const int inputEnd = input[0], outputEnd = output[1];
    process->setChildProcessModifier([inputEnd, outputEnd] {
        ::setsid();
        ::dup2(inputEnd, STDIN_FILENO);
        ::dup2(outputEnd, STDOUT_FILENO);
    });

    Deferred<Expected<qint64, QString>> started;
    QPointer<ProcessRunner> self(this);
    QObject::connect(process, &QProcess::started, this, [=, this] {
        const qint64 pid = process->processId();
        ::close(input[0]);
        ::close(output[1]);
        ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
        ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
        Child child;
        child.process = process;
        child.context = context;
        child.handler = handler;
        child.mark = mark;
        child.stdinFd = input[1];
        child.stdoutFd = output[0];
        child.readable = new QSocketNotifier(output[0], QSocketNotifier::Read, this);
        QObject::connect(child.readable, &QSocketNotifier::activated, this,
            [this, pid] { readOutput(pid, false); });
        m_children[pid] = std::move(child);
        QObject::connect(process, &QProcess::readyReadStandardError, this, [=, this] {
            deliver(pid, {ProcessEvent::Kind::Stderr, process->readAllStandardError(), {}, {}, {}});
        });
        QObject::connect(process, &QProcess::finished, this,
            [=, this](int exitCode, QProcess::ExitStatus status) {
                onFinished(pid, exitCode, status == QProcess::CrashExit);
            });
        started.resolve(pid);
    });
    QObject::connect(
        process, &QProcess::errorOccurred, this, [=, this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                const QString text
                    = u"Failed to start "_s + program + u": "_s + process->errorString();
                for (int fd : {input[0], input[1], output[0], output[1]})
                    ::close(fd);
                process->deleteLater();
                started.resolve(unexpected(text));
                return;
            }
            if (started.isResolved() && error != QProcess::Crashed) {
                deliver(process->processId(),
                    {ProcessEvent::Kind::Error, {}, process->errorString(), {}, {}});
            }
        });
    process->start(QIODevice::ReadWrite);
    co_return co_await started;
}

void ProcessRunner::deliver(qint64 pid, const ProcessEvent &event)
{
    auto it = m_children.find(pid);
    if (it == m_children.end() || !it->second.context || !it->second.handler)
        return;
    // Copy: the handler may kill the child and drop its record, or even end the runner.
    const ProcessEventHandler handler = it->second.handler;
    QPointer<ProcessRunner> self(this);
    ++m_deliveryDepth;
    handler(event);
    if (!self)
        return;
    if (--m_deliveryDepth == 0 && !m_unflushed.empty()) {
        const auto unflushed = std::exchange(m_unflushed, {});
        for (const qint64 child : unflushed) {
            auto target = m_children.find(child);
            if (target != m_children.end() && !target->second.finished)
                flushInput(child, target->second);
        }
    }
}

void ProcessRunner::onFinished(qint64 pid, int exitCode, bool crashed)
{
    auto it = m_children.find(pid);
    if (it == m_children.end())
        return;
    QProcess *process = it->second.process;
    // Output still in the pipes belongs before the end.
    QPointer<ProcessRunner> self(this);
    readOutput(pid, true);
    if (!self)
        return;
    if (process) {
        process->deleteLater();
        if (const QByteArray rest = process->readAllStandardError(); !rest.isEmpty())
            deliver(pid, {ProcessEvent::Kind::Stderr, rest, {}, {}, {}});
        if (!self)
            return;
    }
    it = m_children.find(pid);
    if (it == m_children.end())
        return;
    // The leader has been reaped. While any process of its group lives, the group id cannot be
    // reused, so what is left of it is still ours: end it now. Once it is empty the id is free
    // for others, so it is never signalled again.
    if (groupAlive(pid))
        killGroup(pid);
    // So is what it left in other sessions.
    endTree(0, it->second.mark);
    it->second.finished = true;
    closeInput(it->second);
    closeOutput(it->second);
    ProcessEvent event {ProcessEvent::Kind::Terminated, {}, {}, {}, {}};
    if (crashed)
        event.signal = exitCode;
    else
        event.code = exitCode;
    deliver(pid, event);
}

Expected<void, QString> ProcessRunner::write(qint64 pid, QByteArrayView bytes)
{
    auto it = m_children.find(pid);
    if (it == m_children.end() || it->second.finished || it->second.stdinFd < 0)
        return unexpected(u"Failed to write to the standard input of process "_s
            + QString::number(pid) + u": the process has ended"_s);
    Child &child = it->second;
    // Bytes go to the pipe at once, without waiting for the next turn of the event loop.
    // Writes made while a child's output is being handled (answers to what just arrived) are
    // collected and leave together when that handling is done.
    if (m_deliveryDepth > 0 || !child.pendingInput.isEmpty()) {
        child.pendingInput.append(bytes);
        if (m_deliveryDepth > 0)
            m_unflushed.insert(pid);
        return m_deliveryDepth > 0 ? Expected<void, QString>() : flushInput(pid, child);
    }
    // Nothing waiting: straight from the caller's bytes, keeping only what the pipe refused.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(child.stdinFd, bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (done == bytes.size())
        return {};
    if (errno == EPIPE) {
        // The child closed its input: it is ending, and its end will be reported as such.
        closeInput(child);
        return {};
    }
    if (errno != EAGAIN)
        return unexpected(u"Failed to write to the standard input of process "_s
            + QString::number(pid) + u": "_s + QString::fromLocal8Bit(std::strerror(errno)));
    child.pendingInput.append(bytes.sliced(done));
    return flushInput(pid, child);
}

Expected<void, QString> ProcessRunner::flushInput(qint64 pid, Child &child)
{
    while (!child.pendingInput.isEmpty() && child.stdinFd >= 0) {
        const ssize_t n = ::write(
            child.stdinFd, child.pendingInput.constData(), size_t(child.pendingInput.size()));
        if (n > 0) {
            child.pendingInput.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The pipe is full: the rest leaves when the child has read some.
            if (!child.writable) {
                child.writable = new QSocketNotifier(child.stdinFd, QSocketNotifier::Write, this);
                QObject::connect(child.writable, &QSocketNotifier::activated, this, [this, pid] {
                    auto target = m_children.find(pid);
                    if (target != m_children.end())
                        flushInput(pid, target->second);
                });
            }
            child.writable->setEnabled(true);
            return {};
        }
        if (errno == EPIPE) {
            closeInput(child); // the child is ending; its end will be reported
            return {};
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        child.pendingInput.clear();
        return unexpected(u"Failed to write to the standard input of process "_s
            + QString::number(pid) + u": "_s + reason);
    }
    if (child.writable)
        child.writable->setEnabled(false);
    return {};
}

bool ProcessRunner::readOutput(qint64 pid, bool drain)
{
    constexpr qsizetype kChunk = 1 << 20;
    // A server that writes faster than its output is handled keeps the pipe full: the reads
    // of one wake-up stop after a frame's time, so that the window keeps answering; the
    // notifier wakes again at once for the rest.
    constexpr qint64 kTurnBudgetMs = 16;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        auto it = m_children.find(pid);
        if (it == m_children.end() || it->second.stdoutFd < 0)
            return false;
        // One buffer for every read, so that small messages cost no allocation of a megabyte;
        // left uninitialised, so that only the pages a read fills are ever touched.
        if (!m_readBuffer)
            m_readBuffer.reset(new char[size_t(kChunk)]);
        const ssize_t n = ::read(it->second.stdoutFd, m_readBuffer.get(), size_t(kChunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The end (or an error): nothing more will come. EAGAIN: nothing for now.
            if (n == 0 || errno != EAGAIN)
                closeOutput(it->second);
            return false;
        }
        QPointer<ProcessRunner> self(this);
        deliver(pid,
            {ProcessEvent::Kind::Stdout, QByteArray(m_readBuffer.get(), qsizetype(n)), {}, {}, {}});
        if (!self)
            return false;
        // One read per wake-up, unless the pipe was full or everything must come out now.
        if (!drain && (n < kChunk || turn.elapsed() >= kTurnBudgetMs))
            return true;
    }
}

void ProcessRunner::closeOutput(Child &child)
{
    if (child.readable) {
        child.readable->setEnabled(false);
        child.readable->deleteLater();
        child.readable = nullptr;
    }
    if (child.stdoutFd >= 0)
        ::close(child.stdoutFd);
    child.stdoutFd = -1;
}

void ProcessRunner::closeInput(Child &child)
{
    if (child.writable) {
        child.writable->setEnabled(false);
        child.writable->deleteLater();
        child.writable = nullptr;
    }
    if (child.stdinFd >= 0)
        ::close(child.stdinFd);
    child.stdinFd = -1;
    child.pendingInput.clear();
}

void ProcessRunner::killAll()
{
    for (const auto &[pid, child] : m_children) {
        if (!child.finished)
            endTree(pid, child.mark);
    }
}

Expected<void, QString> ProcessRunner::kill(qint64 pid)
{
    auto it = m_children.find(pid);
    if (it == m_children.end())
        return unexpected(u"No child process with id "_s + QString::number(pid));
    closeInput(it->second);
    closeOutput(it->second);
    if (it->second.finished) {
        m_children.erase(it); // its group was ended when its leader was reaped
        return {};
    }
    endTree(pid, it->second.mark);
    // The record goes once the child has been reaped, after its termination event.
    if (it->second.process) {
        QProcess *process = it->second.process;
        QObject::connect(
            process, &QObject::destroyed, this, [this, pid] { m_children.erase(pid); });
    }
    return {};
}

} // namespace Ostrakon::Platform
