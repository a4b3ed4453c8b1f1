#include "processrunner.h"

#include "deferred.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Ostrakon::Host {

namespace {

void killGroup(qint64 pid)
{
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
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
}

ProcessRunner::~ProcessRunner()
{
    for (auto &[pid, child] : m_children) {
        if (!child.finished)
            killGroup(pid);
        if (child.process) {
            child.process->disconnect(this);
            child.process->waitForFinished(2000);
            delete child.process.data();
        }
    }
}

QCoro::Task<Expected<qint64, QString>> ProcessRunner::spawn(const QString &program,
                                                            const QStringList &args,
                                                            const SpawnOptions &options,
                                                            QObject *context,
                                                            ProcessEventHandler handler)
{
    const auto allowed = m_tables.allowedProgram(program);
    if (!allowed)
        co_return unexpected(PermissionTables::spawnRefusal(program));

    const QString executable = QStandardPaths::findExecutable(allowed->cmd);
    if (executable.isEmpty())
        co_return unexpected(u"Failed to start "_s + program
                             + u": no executable of that name was found on PATH"_s);

    auto *process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(args);
    if (!options.cwd.isEmpty())
        process->setWorkingDirectory(options.cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[key, value] : options.env)
        env.insert(key, value);
    process->setProcessEnvironment(env);
    // A session of its own makes the child the leader of a new process group.
    process->setChildProcessModifier([] { ::setsid(); });

    Deferred<Expected<qint64, QString>> started;
    QPointer<ProcessRunner> self(this);
    QObject::connect(process, &QProcess::started, this, [=, this] {
        const qint64 pid = process->processId();
        m_children[pid] = Child{process, context, handler, false};
        QObject::connect(process, &QProcess::readyReadStandardOutput, this, [=, this] {
            deliver(pid, {ProcessEvent::Kind::Stdout, process->readAllStandardOutput(), {}, {}, {}});
        });
        QObject::connect(process, &QProcess::readyReadStandardError, this, [=, this] {
            deliver(pid, {ProcessEvent::Kind::Stderr, process->readAllStandardError(), {}, {}, {}});
        });
        QObject::connect(process, &QProcess::finished, this,
                         [=, this](int exitCode, QProcess::ExitStatus status) {
                             onFinished(pid, exitCode, status == QProcess::CrashExit);
                         });
        started.resolve(pid);
    });
    QObject::connect(process, &QProcess::errorOccurred, this, [=, this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            const QString text = u"Failed to start "_s + program + u": "_s + process->errorString();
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
            if (target != m_children.end() && target->second.process && !target->second.finished)
                target->second.process->waitForBytesWritten(0);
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
    if (process) {
        process->deleteLater();
        if (const QByteArray rest = process->readAllStandardOutput(); !rest.isEmpty())
            deliver(pid, {ProcessEvent::Kind::Stdout, rest, {}, {}, {}});
        if (!self)
            return;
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
    it->second.finished = true;
    ProcessEvent event{ProcessEvent::Kind::Terminated, {}, {}, {}, {}};
    if (crashed)
        event.signal = exitCode;
    else
        event.code = exitCode;
    deliver(pid, event);
}

Expected<void, QString> ProcessRunner::write(qint64 pid, const QByteArray &bytes)
{
    auto it = m_children.find(pid);
    if (it == m_children.end() || it->second.finished || !it->second.process)
        return unexpected(u"Failed to write to the standard input of process "_s
                          + QString::number(pid) + u": the process has ended"_s);
    QProcess *process = it->second.process;
    if (process->write(bytes) != bytes.size())
        return unexpected(u"Failed to write to the standard input of process "_s
                          + QString::number(pid) + u": "_s + process->errorString());
    // Bytes go to the pipe at once, without waiting for the next turn of the event loop.
    // Writes made while a child's output is being handled (answers to what just arrived) are
    // collected and leave together when that handling is done.
    if (m_deliveryDepth > 0)
        m_unflushed.insert(pid);
    else
        process->waitForBytesWritten(0);
    return {};
}

void ProcessRunner::killAll()
{
    for (const auto &[pid, child] : m_children) {
        if (!child.finished)
            killGroup(pid);
    }
}

Expected<void, QString> ProcessRunner::kill(qint64 pid)
{
    auto it = m_children.find(pid);
    if (it == m_children.end())
        return unexpected(u"No child process with id "_s + QString::number(pid));
    if (it->second.finished) {
        m_children.erase(it); // its group was ended when its leader was reaped
        return {};
    }
    killGroup(pid);
    // The record goes once the child has been reaped, after its termination event.
    if (it->second.process) {
        QProcess *process = it->second.process;
        QObject::connect(process, &QObject::destroyed, this, [this, pid] { m_children.erase(pid); });
    }
    return {};
}

} // namespace Ostrakon::Host
