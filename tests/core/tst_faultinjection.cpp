// Servers that misbehave at scale: a line of 100 MB, invalid UTF-8, JSON nested 100,000 deep, a
// million notifications, standard output closed by a server that keeps running. The program
// stays up, says what went wrong, and its memory stays bounded (the peak of each case is
// reported).

#include "tests/core/sessionfixture.h"
#include "tests/fixtureprocess.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The peak resident memory of this process since the last reset, in MiB.
long peakMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QStringList logged(const ConnectionSession *session, const QString &method)
{
    QStringList found;
    for (const SharedEventEntry &entry : session->notifications())
        if (entry->method == method)
            found << entry->message.value_or(QString());
    return found;
}

bool saw(const ConnectionSession *session, const QString &method)
{
    for (const SharedEventEntry &entry : session->notifications())
        if (entry->method == method)
            return true;
    return false;
}

// The live processes whose command line holds `marker`.
QList<qint64> processesWith(const QByteArray &marker)
{
    QList<qint64> found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(')');
        if (close > 0 && state.mid(close + 2, 1) == "Z")
            continue; // ended, only not yet reaped
        if (cmdline.readAll().contains(marker))
            found << pid;
    }
    return found;
}

} // namespace

class TestFaultInjection : public QObject
{
    Q_OBJECT

private slots:
    void misbehavingServer_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("error"); // a part of the error the log shows
        QTest::newRow("a line of 100 MB")
            << u"misbehave=long-line"_s << u"without a line feed; the line was discarded"_s;
        QTest::newRow("invalid UTF-8") << u"misbehave=bad-utf8"_s << u"Invalid JSON"_s;
        QTest::newRow("nested 100,000 deep") << u"misbehave=deep"_s << u"deep"_s;
        QTest::newRow("a million notifications") << u"flood=1000000"_s << QString();
    }

    void misbehavingServer()
    {
        QFETCH(QString, flags);
        QFETCH(QString, error);
        SessionFixture f;
        resetPeak();
        auto session = f.open(SessionFixture::fixture(flags));
        VERIFY_OK(session);
        const QString done = flags.startsWith(u"flood") ? u"fixture/flooded"_s : u"fixture/after"_s;
        QTRY_VERIFY_WITH_TIMEOUT(saw(*session, done), 240000);
        // Still up, and still answering.
        auto ping = f.send((*session)->id, u"ping"_s);
        VERIFY_OK(ping);
        QVERIFY((*session)->notifications().size() <= ConnectionSession::kMaxEvents);
        if (!error.isEmpty()) {
            const QString errors = logged(*session, u"error"_s).join(u'\n');
            QVERIFY2(errors.contains(error), qPrintable(errors.left(500)));
        }
        qInfo("%s: peak memory %ld MiB", QTest::currentDataTag(), peakMiB());
    }

    // A launcher that starts the real server as a grandchild, as npx does: a hundred connects
    // and disconnects leave no process behind. Then a server killed in the middle of a request:
    // the request fails at once with a clear message, nothing is left, and connecting again works.
    void launcherCycles()
    {
        SessionFixture f;
        const QByteArray marker = "marker=" + QUuid::createUuid().toString(QUuid::Id128).toUtf8();
        const ConnectionConfig launcher = SessionFixture::stdio(u"sh"_s,
            u"-c 'node \""_s + TestSupport::fixture(u"mcp-fixture.mjs"_s) + u"\" slow=echo "_s
                + QString::fromUtf8(marker) + u"; :'"_s);
        for (int cycle = 0; cycle < 100; ++cycle) {
            auto session = f.open(launcher);
            VERIFY_OK(session);
            VERIFY_OK(f.send((*session)->id, u"ping"_s));
            TestSupport::await(f.registry.closeConnection((*session)->id));
        }
        QTRY_COMPARE(processesWith(marker).size(), 0);
        qInfo("100 cycles: %lld processes left", qint64(processesWith(marker).size()));

        auto session = f.open(launcher);
        VERIFY_OK(session);
        std::optional<Result<Json>> pending;
        auto call = [](SessionFixture &f, QString id,
                        std::optional<Result<Json>> &pending) -> QCoro::Task<> {
            Json params = Json::object();
            params["name"] = "echo";
            params["arguments"] = Json::object();
            QString method = QStringLiteral("tools/call");
            pending = co_await f.registry.sendRequest(id, method, params);
        }(f, (*session)->id, pending);
        QTest::qWait(200);
        QVERIFY(!pending);
        for (const qint64 pid : processesWith(marker))
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY(pending.has_value());
        QVERIFY(!*pending);
        qInfo("killed mid-request: %s", qPrintable(pending->error().message));
        QTRY_COMPARE(processesWith(marker).size(), 0);
        auto again = f.open(launcher);
        VERIFY_OK(again);
        VERIFY_OK(f.send((*again)->id, u"ping"_s));
        TestSupport::await(f.registry.closeConnection((*again)->id));
        QTRY_COMPARE(processesWith(marker).size(), 0);
    }

    // HTTP servers that misbehave: each connect fails with a message, in bounded memory, and
    // the program goes on.
    void misbehavingHttpServer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("10 MB of headers") << u"/huge-headers"_s;
        QTest::newRow("a body that stalls") << u"/stall-body"_s;
        QTest::newRow("a reset connection") << u"/reset"_s;
        QTest::newRow("an event line that never ends") << u"/endless-line"_s;
    }

    void misbehavingHttpServer()
    {
        QFETCH(QString, path);
        FixtureProcess server(TestSupport::fixture(u"http-scripted.mjs"_s));
        SessionFixture f(5000);
        ConnectionConfig config;
        config.id = u"http"_s;
        config.transport = Transport::StreamableHttp;
        config.http.url = server.url(path);
        config.protocol = u"2025-11-25"_s;
        resetPeak();
        auto session = f.open(config);
        QVERIFY(!session);
        qInfo("%s: \"%s\", peak memory %ld MiB", QTest::currentDataTag(),
            qPrintable(session.error().message.left(120)), peakMiB());
        // The program goes on: the next connection works (given the time to drop what the
        // network had already brought of the last answer).
        config.http.url = server.url(u"/no-stream"_s);
        SessionFixture later;
        auto next = later.open(config);
        VERIFY_OK(next);
    }

    // A server that closes its standard output but keeps running: the requests waiting on it
    // fail, and the connection is reported lost rather than hanging.
    void standardOutputClosed()
    {
        SessionFixture f(3000);
        auto session = f.open(SessionFixture::fixture(u"misbehave=close-stdout"_s));
        VERIFY_OK(session);
        auto ping = f.send((*session)->id, u"ping"_s);
        QVERIFY(!ping);
        qInfo("standard output closed: %s", qPrintable(ping.error().message));
    }
};

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
