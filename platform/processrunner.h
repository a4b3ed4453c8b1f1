#pragma once

#include "base/expected.h"
#include "permissiontables.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <optional>

class QProcess;
class QSocketNotifier;

namespace Ostrakon::Platform {

struct SpawnOptions {
    QString cwd; // empty: the host's own working directory
    QList<QPair<QString, QString>> env; // added to, or replacing in, the inherited environment
};

struct ProcessEvent {
    enum class Kind { Stdout, Stderr, Error, Terminated };
    Kind kind = Kind::Stdout;
    QByteArray data; // Stdout, Stderr: the bytes of one read
    QString error; // Error
    std::optional<int> code; // Terminated: exit code of a normal exit
    std::optional<int> signal; // Terminated: signal that ended the process
};

using ProcessEventHandler = std::function<void(const ProcessEvent &)>;

// Starts allowed programs as child processes and reports their output and end as ordered
// events. Each child runs in a process group of its own, so that kill() ends everything the
// child started as well (launchers such as npx leave the real server as a grandchild). The
// program is a child subreaper: what a child's descendants leave behind is re-parented to it,
// found by a mark in its environment, ended with the child's tree and reaped.
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    explicit ProcessRunner(PermissionTables tables, QObject *parent = nullptr);
    ~ProcessRunner() override;

    // Resolves to the child's process id, or to the refusal or operating-system error text.
    // `handler` is called for every event of the child for as long as `context` lives.
    QCoro::Task<Expected<qint64, QString>> spawn(const QString &program, const QStringList &args,
        const SpawnOptions &options, QObject *context, ProcessEventHandler handler);

    // Queues bytes for the child's standard input; writes are applied in the order issued.
    Expected<void, QString> write(qint64 pid, QByteArrayView bytes);

    // Ends the child and every process of its group.
    Expected<void, QString> kill(qint64 pid);
    // Ends every child that still runs, with its group.
    void killAll();

    // Number of children whose record is still held (running, or ended but not yet killed).
    int childCount() const { return int(m_children.size()); }

private:
    struct Child {
        QPointer<QProcess> process;
        QPointer<QObject> context;
        ProcessEventHandler handler;
        bool finished = false;
        QByteArray mark; // in the environment of everything it starts: NAME=value
        // Standard input and output are pipes of our own, used directly: QProcess's buffered
        // channels cost an event-loop wake-up, a poll or an ioctl for every message.
        int stdinFd = -1;
        QByteArray pendingInput;
        QSocketNotifier *writable = nullptr;
        int stdoutFd = -1;
        QSocketNotifier *readable = nullptr;
    };

    // Each child's environment names the spawn it comes from, and so does everything it starts.
    static constexpr const char *kTreeVariable = "OSTRAKON_PROCESS_TREE";
    static constexpr int kReapDelayMs = 250;
    static QByteArray treeMark(qint64 spawnNumber);
    void endTree(qint64 pid, const QByteArray &mark);
    void reapOrphans();
    qint64 m_spawned = 0;

    void deliver(qint64 pid, const ProcessEvent &event);
    void onFinished(qint64 pid, int exitCode, bool crashed);
    // Writes what is pending for the child; what the pipe cannot take now waits for it.
    Expected<void, QString> flushInput(qint64 pid, Child &child);
    void closeInput(Child &child);
    // Reads what the child wrote; false at the end of its output.
    bool readOutput(qint64 pid, bool drain);
    void closeOutput(Child &child);

    PermissionTables m_tables;
    std::map<qint64, Child> m_children;
    int m_deliveryDepth = 0;
    std::set<qint64> m_unflushed;
    std::unique_ptr<char[]> m_readBuffer;
};

} // namespace Ostrakon::Platform
