/*
 * Runs ProcessRunner against real shells and checks what it reports and what it leaves running.
 * Each test builds a runner from the standard permission tables, starts a script through
 * spawnShell() and lets a Recorder gather the events, then waits on the event loop for the
 * termination before it judges output, exit code or signal. The kill tests have the script print
 * the id of a descendant, so that the test can follow that process on its own. The Recorder must
 * outlive the runner's events, since its handler keeps a pointer to it.
 */
#include "platform/processrunner.h"
#include "tests/testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Ostrakon;
using namespace Ostrakon;
using namespace Ostrakon::Platform;
using Kind = ProcessEvent::Kind;

namespace {

// The handler captures `this`, so a Recorder must stay where it is until no more events can come.
// The tests declare it after the runner but read it only while both live.
struct Recorder {
    QList<ProcessEvent> events;
    QByteArray out, err;
    bool terminated = false;

    ProcessEventHandler handler()
    {
        // A failing QVERIFY2 returns from this lambda only: the test is marked as failed and runs
        // on, and the late event is not recorded, so last() stays the termination.
        return [this](const ProcessEvent &event) {
            QVERIFY2(!terminated, "an event arrived after the termination");
            events.append(event);
            if (event.kind == Kind::Stdout)
                out += event.data;
            else if (event.kind == Kind::Stderr)
                err += event.data;
            else if (event.kind == Kind::Terminated)
                terminated = true;
        };
    }
    // Needs at least one event; the tests call it only once `terminated` is set.
    const ProcessEvent &last() const { return events.constLast(); }
};

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

    QObject m_context;

    // Gives the process id, or -1 with a warning when the spawn was refused or failed, so callers
    // test for a value above 0. Events go to m_context, which lives as long as the suite.
    qint64 spawnShell(ProcessRunner &runner, Recorder &recorder, const QString &script,
        const SpawnOptions &options = {})
    {
        auto pid = TestSupport::await(runner.spawn(QStringLiteral("sh"),
            {QStringLiteral("-c"), script}, options, &m_context, recorder.handler()));
        if (!pid) {
            qWarning() << pid.error();
            return -1;
        }
        return *pid;
    }

private slots:
    void refusesProgramsOutsideTheTable_data()
    {
        // Each row misses the table in one way: `sh` is allowed, yet neither its full path nor
        // another case of it is accepted, so names are matched exactly.
        QTest::addColumn<QString>("program");
        QTest::newRow("full path") << QStringLiteral("/bin/sh");
        QTest::newRow("wrong case") << QStringLiteral("Sh");
        QTest::newRow("not listed") << QStringLiteral("sleep");
    }

    void refusesProgramsOutsideTheTable()
    {
        QFETCH(QString, program);
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        auto pid
            = TestSupport::await(runner.spawn(program, {}, {}, &m_context, recorder.handler()));
        QVERIFY(!pid);
        QCOMPARE(pid.error(),
            QStringLiteral("program not allowed on the configured shell scope: ") + program);
        // A refused program must leave no entry behind.
        QCOMPARE(runner.childCount(), 0);
    }

    void reportsOutputAndExitInOrder()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        QVERIFY(
            spawnShell(runner, recorder, QStringLiteral("printf out; printf err >&2; exit 3")) > 0);
        // The Recorder fails on anything that follows the termination, so this also proves that
        // both streams were delivered before it.
        QTRY_VERIFY(recorder.terminated);
        QCOMPARE(recorder.out, QByteArray("out"));
        QCOMPARE(recorder.err, QByteArray("err"));
        // Code and signal exclude each other: `exit 3` gives code 3 and no signal, a killed shell
        // the reverse.
        QCOMPARE(recorder.last().code, std::optional<int>(3));
        QCOMPARE(recorder.last().signal, std::optional<int>());
    }

    void reportsTheEndingSignal()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        // `$$` is the shell's own id, so the direct child itself dies of the signal.
        QVERIFY(spawnShell(runner, recorder, QStringLiteral("kill -TERM $$")) > 0);
        QTRY_VERIFY(recorder.terminated);
        QCOMPARE(recorder.last().signal, std::optional<int>(SIGTERM));
        QCOMPARE(recorder.last().code, std::optional<int>());
    }

    void appliesEnvironmentAndWorkingDirectory()
    {
        QTemporaryDir dir;
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        // The value has a non-ASCII letter and a space, to show that it arrives as UTF-8 and in
        // one piece.
        SpawnOptions options {
            dir.path(), {{QStringLiteral("OSTRAKON_TEST_VALUE"), QStringLiteral("é b")}}};
        QVERIFY(
            spawnShell(runner, recorder,
                QStringLiteral("printf '%s|%s' \"$OSTRAKON_TEST_VALUE\" \"$(pwd -P)\""), options)
            > 0);
        QTRY_VERIFY(recorder.terminated);
        // `pwd -P` resolves symbolic links, so the expected path has to be the canonical one.
        QCOMPARE(QString::fromUtf8(recorder.out),
            QStringLiteral("é b|") + QDir(dir.path()).canonicalPath());
    }

    void writesStandardInputInOrder()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        // `head` ends by itself after 200 lines, so standard input need not be closed.
        const qint64 pid = spawnShell(runner, recorder, QStringLiteral("head -n 200"));
        QVERIFY(pid > 0);
        QByteArray expected;
        for (int i = 0; i < 200; ++i) {
            // Line i carries 37 * i letters, the last one 7363. Together that is 736,300, far more
            // than a Linux pipe usually holds, so the order must survive partial writes.
            const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(i * 37, 'x') + '\n';
            expected += line;
            QVERIFY(runner.write(pid, line));
        }
        QTRY_VERIFY(recorder.terminated);
        QCOMPARE(recorder.out, expected);
        // Once the child has ended, write() answers false.
        QVERIFY(!runner.write(pid, "late\n"));
    }

    void missingProgramFailsTheSpawn()
    {
        QTemporaryDir emptyDir;
        // The guard saves PATH when it is built, so it has to come before qputenv().
        TestSupport::EnvGuard path("PATH");
        qputenv("PATH", emptyDir.path().toUtf8());
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        auto pid = TestSupport::await(
            runner.spawn(QStringLiteral("node"), {}, {}, &m_context, recorder.handler()));
        // `node` passes the table but is not found in the empty directory. The text after the
        // prefix is the system's, so only the prefix is compared.
        QVERIFY(!pid);
        QVERIFY2(pid.error().startsWith(QStringLiteral("Failed to start node: ")),
            qPrintable(pid.error()));
    }

    // A launcher that leaves the real work to a grandchild, as npx does, or that moves it into
    // a session of its own, where no process-group signal reaches it.
    void killEndsTheWholeProcessTree_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::newRow("grandchild in the group") << QStringLiteral("sleep 300 & echo $!; wait");
        QTest::newRow("grandchild in a session of its own")
            << QStringLiteral("setsid sh -c 'sleep 300 & echo $!; wait' & wait");
        // `exec` keeps the process id, so the id printed by `echo $$` is that of the daemon's
        // sleep.
        QTest::newRow("daemon that forked twice")
            << QStringLiteral("setsid -f sh -c 'echo $$; exec sleep 300'; exec sleep 300");
        QTest::newRow("daemon of a launcher that ended") << QStringLiteral(
            "setsid -f sh -c 'echo $$; exec sleep 300'; sleep 0.2; exec sleep 300");
    }

    void killEndsTheWholeProcessTree()
    {
        QFETCH(QString, launcher);
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        const qint64 pid = spawnShell(runner, recorder, launcher);
        QVERIFY(pid > 0);
        // The newline shows that the whole number has arrived; half of it would name another
        // process.
        QTRY_VERIFY(recorder.out.endsWith('\n'));
        const qint64 grandchild = recorder.out.trimmed().toLongLong();
        QVERIFY(grandchild > 0);
        // Without this, a grandchild that never ran would pass the check after the kill.
        QVERIFY(!TestSupport::processGone(grandchild));

        QVERIFY(runner.kill(pid));
        QTRY_VERIFY(recorder.terminated);
        QCOMPARE(recorder.last().signal, std::optional<int>(SIGKILL));
        QTRY_VERIFY(TestSupport::processGone(grandchild));
        // Re-parented to us as its parent died, it is reaped too, not left a zombie.
        QTRY_VERIFY(::kill(pid_t(grandchild), 0) != 0);
        QTRY_COMPARE(runner.childCount(), 0);
        // With the entry gone the id is unknown, and kill() answers false.
        QVERIFY(!runner.kill(pid));
    }

    // A server that exits and leaves a daemon behind: the daemon goes with it.
    void aDaemonLeftBehindEndsWithItsServer()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        // The 0.3 seconds give the daemon time to print its id before the server exits.
        const qint64 pid = spawnShell(runner, recorder,
            QStringLiteral("setsid -f sh -c 'echo $$; exec sleep 300'; sleep 0.3"));
        QVERIFY(pid > 0);
        QTRY_VERIFY(recorder.terminated);
        const qint64 daemon = recorder.out.trimmed().toLongLong();
        QVERIFY(daemon > 0);
        QTRY_VERIFY(::kill(pid_t(daemon), 0) != 0);
    }

    // When the child ends, what it left behind in its group goes with it: the group id is still
    // ours only while one of its processes lives.
    void theChildsEndEndsWhatItLeftBehind()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        const qint64 pid = spawnShell(runner, recorder, QStringLiteral("sleep 300 & echo $!"));
        QVERIFY(pid > 0);
        QTRY_VERIFY(recorder.terminated);
        const qint64 grandchild = recorder.out.trimmed().toLongLong();
        QTRY_VERIFY(TestSupport::processGone(grandchild));
        // An ended child is still known to the runner: kill() answers true and drops the entry.
        QVERIFY(runner.kill(pid));
        QCOMPARE(runner.childCount(), 0);
    }

    // After the child has been reaped its id may be reused, even as the id of another process
    // group: kill() must not signal that group. The next process id is steered to the old one
    // through the kernel (needs root).
    void reusedIdIsNeverSignalled()
    {
        QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        if (!lastPid.open(QIODevice::WriteOnly))
            QSKIP("cannot choose the next process id here (needs root)");
        lastPid.close();
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        const qint64 pid = spawnShell(runner, recorder, QStringLiteral("exit 0"));
        QVERIFY(pid > 0);
        QTRY_VERIFY(recorder.terminated);

        QProcess victim;
        // As a session leader the victim also leads a group whose id equals its own, so a signal
        // to the old group would hit it.
        victim.setChildProcessModifier([] { ::setsid(); });
        victim.setProgram(QStringLiteral("/bin/sleep"));
        victim.setArguments({QStringLiteral("30")});
        // An unstarted QProcess has id 0, so the loop runs at least once. Another process may take
        // the id first, hence the retries.
        for (int attempt = 0; attempt < 20 && victim.processId() != pid; ++attempt) {
            if (victim.state() != QProcess::NotRunning) {
                victim.kill();
                victim.waitForFinished();
            }
            QVERIFY(lastPid.open(QIODevice::WriteOnly));
            // The kernel hands out the number after the last one: to get 4711 again, 4710 is
            // written.
            lastPid.write(QByteArray::number(pid - 1));
            lastPid.close();
            victim.start();
            QVERIFY(victim.waitForStarted());
        }
        if (victim.processId() != pid)
            QSKIP("the old process id could not be taken again");

        QVERIFY(runner.kill(pid));
        // False means that the victim was still running after 300 ms.
        QVERIFY(!victim.waitForFinished(300));
        QCOMPARE(victim.state(), QProcess::Running);
        victim.kill();
        victim.waitForFinished();
    }

    void destroyingTheRunnerEndsItsChildren()
    {
        auto runner = std::make_unique<ProcessRunner>(PermissionTables::standard());
        Recorder recorder;
        const qint64 pid = spawnShell(
            *runner, recorder, QStringLiteral("setsid sh -c 'sleep 300 & echo $!; wait' & wait"));
        QTRY_VERIFY(recorder.out.endsWith('\n'));
        const qint64 grandchild = recorder.out.trimmed().toLongLong();
        // The recorder is still alive here, should the runner report anything while it is
        // destroyed.
        runner.reset();
        QTRY_VERIFY(TestSupport::processGone(pid));
        QTRY_VERIFY(TestSupport::processGone(grandchild));
    }

    void eventsStopWhenTheContextIsGone()
    {
        ProcessRunner runner(PermissionTables::standard());
        Recorder recorder;
        auto context = std::make_unique<QObject>();
        auto pid = TestSupport::await(runner.spawn(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 0.2; echo late")}, {}, context.get(),
            recorder.handler()));
        QVERIFY(pid);
        context.reset();
        // Losing the context silences the events but does not end the child, which is still
        // counted.
        QTRY_COMPARE_WITH_TIMEOUT(runner.childCount(), 1, 100);
        // Well past the 0.2 seconds after which the script prints, so a stray event would have
        // arrived.
        QTest::qWait(500);
        QVERIFY(recorder.events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
