/*
 * Runs short shell scripts as the server and checks what the transport reports about them:
 * messages, errors, standard error text and closes. Harness owns the process runner and the
 * transport, and connects its recorders before start(), so no early output is missed. A test
 * usually awaits start(), lets the event loop run until a close or a message is recorded, and then
 * compares the lists. The later slots cover the order of start, send and close, and the end of the
 * child processes.
 */
#include "core/transports/hoststdiotransport.h"
#include "tests/testsupport.h"

#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using TestSupport::await;

namespace {

// A transport over a real child process, recording everything it reports.
struct Harness {
    // Declared before the transport, which holds a pointer to it: members are destroyed in reverse
    // order, so the runner outlives the transport.
    Platform::ProcessRunner runner {Platform::PermissionTables::standard()};
    // Held by pointer so that a test can destroy the transport while the runner lives on.
    std::unique_ptr<HostStdioTransport> transport;
    QList<Json> messages;
    QStringList errors;
    QString stderrText;
    // A counter rather than a flag, since closing a running child is reported twice: once by
    // close() and once when the process ends.
    int closes = 0;

    explicit Harness(const QString &command, const QStringList &args,
        qsizetype maxLine = HostStdioTransport::kMaxLineBytes)
    {
        HostStdioTransport::Options options;
        options.command = command;
        options.args = args;
        transport = std::make_unique<HostStdioTransport>(&runner, options, nullptr, maxLine);
        // The signal passes a mutable reference and the recorder moves the message out, so a
        // receiver connected after this one would find it emptied.
        QObject::connect(transport.get(), &McpTransport::messageReceived, transport.get(),
            [this](Json &message) { messages.append(std::move(message)); });
        QObject::connect(transport.get(), &McpTransport::errorOccurred, transport.get(),
            [this](const Error &error) { errors.append(error.message); });
        QObject::connect(
            transport.get(), &McpTransport::closed, transport.get(), [this] { ++closes; });
        QObject::connect(transport.get(), &McpTransport::stderrReceived, transport.get(),
            [this](const QString &text) { stderrText += text; });
    }

    static Harness shell(
        const QString &script, qsizetype maxLine = HostStdioTransport::kMaxLineBytes)
    {
        // Must stay a directly returned temporary: it is then built in the caller's place. The
        // recorders capture `this` and the transport points at the runner, so a Harness may not
        // change its address.
        return Harness(QStringLiteral("sh"), {QStringLiteral("-c"), script}, maxLine);
    }

    // Adds one entry per message, even for one without a method, so a comparison of the lists also
    // checks the number of messages.
    QStringList methods() const
    {
        QStringList list;
        for (const Json &message : messages)
            list << jsonToQString(message.value("method", Json()));
        return list;
    }
};

} // namespace

class TestHostStdioTransport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each slot and each data row, so the setting is renewed every
    // time.
    void init() { TestSupport::failOnWarnings(); }

    // Each script writes its output with pauses, so that the reads are the chunks shown.
    void framesStandardOutput_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QStringList>("errors"); // a part of each error's text, in order

        const QString m1 = QStringLiteral(R"({"jsonrpc":"2.0","method":"one"})");
        const QString m2 = QStringLiteral(R"({"jsonrpc":"2.0","method":"two"})");
        // The euro sign is the three bytes \342 \202 \254. The first write ends after two of them,
        // so decoding each chunk by itself would break the character.
        QTest::newRow("split inside a multi-byte character") << QStringLiteral(
            "printf '{\"jsonrpc\":\"2.0\",\"method\":\"\\342\\202'; sleep 0.2; printf '\\254\"}\\n'")
                                                             << QStringList {QStringLiteral("€")}
                                                             << QStringList {};
        // arg() replaces %1 and %2 and leaves the %s for the shell's printf.
        QTest::newRow("two messages in one chunk")
            << QStringLiteral("printf '%s\\n%s\\n' '%1' '%2'").arg(m1, m2)
            << QStringList {QStringLiteral("one"), QStringLiteral("two")} << QStringList {};
        QTest::newRow("CRLF line ends") << QStringLiteral("printf '%s\\r\\n' '%1'").arg(m1)
                                        << QStringList {QStringLiteral("one")} << QStringList {};
        // The skipped lines are an empty one, three spaces, a tab and another empty one after the
        // message. None may raise an error, unlike the text line in the next row.
        QTest::newRow("blank lines and spaces are skipped")
            << QStringLiteral("printf '\\n   \\n\\t\\n%s\\n\\n' '%1'").arg(m1)
            << QStringList {QStringLiteral("one")} << QStringList {};
        QTest::newRow("a log line does not stop the connection")
            << QStringLiteral("printf 'Server listening on stdio\\n%s\\n' '%1'").arg(m1)
            << QStringList {QStringLiteral("one")} << QStringList {QStringLiteral("Invalid JSON")};
        // The first line has both "result" and "method". It costs one error, and the valid line
        // after it is still delivered.
        QTest::newRow("extra top-level member is rejected")
            << QStringLiteral(
                   R"(printf '%s\n' '{"jsonrpc":"2.0","id":1,"result":{},"method":"x"}' '%1')")
                   .arg(m1)
            << QStringList {QStringLiteral("one")}
            << QStringList {QStringLiteral("unexpected member \"result\"")};
        // The second message is complete JSON, but only a line feed ends a message. The end of the
        // output does not deliver it, and no error is reported.
        QTest::newRow("final line without a line feed is dropped")
            << QStringLiteral("printf '%s\\n%s' '%1' '%2'").arg(m1, m2)
            << QStringList {QStringLiteral("one")} << QStringList {};
        // The byte \377 can't occur in UTF-8. It is replaced inside the string, so the line still
        // parses and the message is kept.
        QTest::newRow("invalid UTF-8 becomes a replacement character")
            << QStringLiteral(R"(printf '{"jsonrpc":"2.0","method":"\377"}\n')")
            << QStringList {QStringLiteral("\uFFFD")} << QStringList {};
        QTest::newRow("a message in many small chunks") << QStringLiteral(
            R"(for part in '{"json' 'rpc":"2.0",' '"method":' '"one"}'; do printf '%s' "$part"; sleep 0.05; done; printf '\n')")
                                                        << QStringList {QStringLiteral("one")}
                                                        << QStringList {};
    }

    void framesStandardOutput()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, methods);
        QFETCH(QStringList, errors);
        Harness h = Harness::shell(script);
        QVERIFY2(await(h.transport->start()), "start failed");
        // The scripts end by themselves, which gives exactly one close. Waiting for it first keeps
        // the comparisons from running on half-read output.
        QTRY_COMPARE(h.closes, 1);
        QCOMPARE(h.methods(), methods);
        // Equal sizes are needed before the loop, which uses one index for both lists.
        QCOMPARE(h.errors.size(), errors.size());
        for (int i = 0; i < errors.size(); ++i)
            QVERIFY2(h.errors.at(i).contains(errors.at(i)), qPrintable(h.errors.at(i)));
    }

    void overlongLineIsDiscardedAndTheConnectionGoesOn()
    {
        // With a limit of 1024 bytes, the 3000 x already exceed it. The 3000 y after the pause
        // belong to the same line, so they are dropped without a second error. The line feed
        // before the last message ends the discarding.
        Harness h = Harness::shell(
            QStringLiteral(
                R"(head -c 3000 /dev/zero | tr '\0' x; sleep 0.1; head -c 3000 /dev/zero | tr '\0' y; printf '\n{"jsonrpc":"2.0","method":"after"}\n')"),
            1024);
        QVERIFY(await(h.transport->start()));
        QTRY_COMPARE(h.closes, 1);
        QCOMPARE(h.methods(), QStringList {QStringLiteral("after")});
        QCOMPARE(h.errors.size(), 1);
        QVERIFY2(h.errors.first().contains(QStringLiteral("without a line feed")),
            qPrintable(h.errors.first()));
    }

    // The text holds a line feed, which has to travel escaped as \n. Sent raw, it would end the
    // line early, and the child, which reads one line, would return only half of the request.
    // `read -r` keeps the backslash as it is.
    void sendsOneCompactLinePerMessage()
    {
        // The child answers with the first line it reads, unchanged.
        Harness h = Harness::shell(
            QStringLiteral(R"(IFS= read -r line; printf '%s\n' "$line"; sleep 5)"));
        QVERIFY(await(h.transport->start()));
        Json request = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "echo"},
            {"params", {{"text", "two\nlines"}}}};
        QVERIFY(await(h.transport->send(request)));
        QTRY_COMPARE(h.messages.size(), 1);
        QCOMPARE(toJsonText(h.messages.first()), toJsonText(request));
        await(h.transport->close());
    }

    // The é is the bytes \303 \251, written 0.1 seconds apart, so the first must be held back
    // until the second arrives.
    void passesStandardError()
    {
        Harness h = Harness::shell(
            QStringLiteral(R"(printf 'warn\303' >&2; sleep 0.1; printf '\251\n' >&2)"));
        QVERIFY(await(h.transport->start()));
        QTRY_COMPARE(h.closes, 1);
        // Waited for separately, so the test assumes no order between the close and the last of
        // standard error.
        QTRY_COMPARE(h.stderrText, QStringLiteral("warné\n"));
        QVERIFY(h.errors.isEmpty());
    }

    void lifecycleErrors()
    {
        Harness h = Harness::shell(QStringLiteral("sleep 5"));
        auto early = await(h.transport->send(Json::object()));
        QCOMPARE(early.error().message,
            QStringLiteral("HostStdioTransport not started — call start() first."));
        QVERIFY(await(h.transport->start()));
        auto again = await(h.transport->start());
        QCOMPARE(again.error().message,
            QStringLiteral(
                "HostStdioTransport already started. Each connection needs its own transport."));
        await(h.transport->close());
        // Only a lower bound: the second close, from the end of the process, may or may not have
        // arrived by now.
        QVERIFY(h.closes >= 1);
        auto late = await(h.transport->send(Json::object()));
        QCOMPARE(late.error().message,
            QStringLiteral("HostStdioTransport not started — call start() first."));
    }

    // close() reports closed even when nothing was started, so whoever waits for that signal is
    // not left hanging.
    void closeWithoutStartSpawnsNothing()
    {
        Harness h = Harness::shell(QStringLiteral("exit 0"));
        await(h.transport->close());
        QCOMPARE(h.closes, 1);
        QCOMPARE(h.runner.childCount(), 0);
    }

    // The program name is matched literally: a path or another case is refused, and the error
    // repeats the command as given. The bare name "sh" starts in the other tests.
    void startFailures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::newRow("full path")
            << QStringLiteral("/usr/bin/python3")
            << QStringLiteral(
                   "program not allowed on the configured shell scope: /usr/bin/python3");
        QTest::newRow("wrong case")
            << QStringLiteral("Python3")
            << QStringLiteral("program not allowed on the configured shell scope: Python3");
    }

    void startFailures()
    {
        QFETCH(QString, command);
        QFETCH(QString, error);
        Harness h(command, {});
        auto started = await(h.transport->start());
        QVERIFY(!started);
        QCOMPARE(started.error().message, error);
        // Even a failed start uses the transport up.
        QCOMPARE(await(h.transport->start()).error().message,
            QStringLiteral(
                "HostStdioTransport already started. Each connection needs its own transport."));
    }

    void closeEndsTheServersProcessTree()
    {
        // A launcher script whose real server is a long-running grandchild.
        Harness h = Harness::shell(QStringLiteral(
            R"(sleep 300 & printf '{"jsonrpc":"2.0","method":"started","params":{"pid":%s}}\n' $!; wait)"));
        QVERIFY(await(h.transport->start()));
        // The script prints its message after starting the background sleep, so once it arrives
        // the grandchild's pid is known.
        QTRY_COMPARE(h.messages.size(), 1);
        const qint64 grandchild = h.messages.first()["params"]["pid"].get<qint64>();
        // Read before close(), while the child is still running.
        const qint64 child = *h.transport->pid();
        // Shows that the grandchild was alive, without which the check after close() would prove
        // nothing.
        QVERIFY(!TestSupport::processGone(grandchild));

        await(h.transport->close());
        QTRY_VERIFY(TestSupport::processGone(child));
        QTRY_VERIFY(TestSupport::processGone(grandchild));
        QTRY_COMPARE(h.closes, 2); // close() itself, then the termination
    }

    // No close() here: destroying the transport must be enough. The runner in the Harness is still
    // alive, so the child's end can't come from the runner's destruction.
    void droppingTheTransportEndsTheServer()
    {
        Harness h = Harness::shell(QStringLiteral("sleep 300"));
        QVERIFY(await(h.transport->start()));
        const qint64 child = *h.transport->pid();
        h.transport.reset();
        QTRY_VERIFY(TestSupport::processGone(child));
    }
};

QTEST_GUILESS_MAIN(TestHostStdioTransport)
#include "tst_hoststdiotransport.moc"
