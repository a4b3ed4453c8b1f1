/*
 * Runs the built command-line client, and in two tests other programs, as separate processes and
 * judges them from outside: exit status, standard output and error, the events file, and what is
 * left on disk or in the credential store. Most tests start a scripted server or name one as a
 * command line, call run(), which blocks until the client ends, and compare what it returns. Tests
 * of saved connections write a profile in-process through the Core stores, point the client at it
 * with XDG_DATA_HOME, and wait for pending credential writes before starting it. The tests share
 * no members; each profile lives in a temporary directory of its own, while secrets go to the
 * session's credential store.
 */
#include "core/json.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "tests/fixtureprocess.h"
#include "tests/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QDirIterator>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The headless client as scripts use it: arguments in, JSON lines and an exit status out.
class TestCli : public QObject
{
    Q_OBJECT

    static QString fixtureLine(const QString &flags = {})
    {
        // The path is quoted so that a space in it does not split it into two arguments. The flags
        // follow outside the quotes, so "stderr-lines=25 die-on-init=3" arrives at the script as
        // two arguments; without flags just a trailing space remains.
        return QStringLiteral("node \"") + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs"))
            + QStringLiteral("\" ") + flags;
    }

    // What one finished run left behind. The status stays -1 for a run that did not end by a
    // normal exit, a value that no test expects.
    struct Run {
        int exitCode = -1;
        QByteArray out, err;
    };

    // Blocks the calling test, without running its event loop, for up to 60 seconds. Both output
    // streams are collected in full and kept apart, so a test can tell results (standard output)
    // from diagnostics (standard error). The environment passed in replaces the inherited one
    // entirely, which is why callers start from systemEnvironment() and add to it.
    static Run run(const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(OSTRAKON_BINARY_DIR "/cli/ostrakon-cli"), arguments);
        cli.waitForFinished(60000);
        // QProcess gives the signal number as exit code after a crash, so a client killed by
        // signal 2 would look like a usage error with status 2. Mapping anything but a normal exit
        // to -1 keeps the two apart.
        return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            cli.readAllStandardOutput(), cli.readAllStandardError()};
    }

    // Saves `patch` as the first connection of the profile in `storage`, as the window would
    // (its credentials on their way to `credentials`); returns its id.
    static QString saveConnection(Ostrakon::Core::LocalStorage &storage,
        Ostrakon::Core::CredentialStore &credentials, const Ostrakon::Core::ConfigPatch &patch)
    {
        // The store lives only until this function returns, but the secrets may still be on their
        // way to the credential store then. Callers wait for credentials.pending() to reach 0
        // before they start the client, or it could look for a secret that is not there yet.
        Ostrakon::Core::ConnectionStore store(nullptr, &storage, &credentials);
        TestSupport::await(store.load());
        // Relies on load() leaving at least one entry even for a fresh profile; first() on an
        // empty list is not allowed. The id is also the key under which the tests later read the
        // connection's credentials.
        const QString id = store.configs().first()->id;
        store.updateConfig(id, patch);
        return id;
    }

private slots:
    void exitStatuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The statuses form a contract for scripts: 0 all answered, 1 a request failed or was
        // answered with an error, 2 the arguments are unusable, 3 no connection was made, 4 a tool
        // reported an error in its result, 5 the server wants further input.
        QTest::addColumn<int>("exitCode");
        // Both expected texts are fragments to be found in the stream, except in the row "two
        // requests", whose output is compared whole. An empty fragment is contained in everything,
        // so it puts no condition on that stream.
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QString fixture = fixtureLine();
        // Parameters belong to the method named before them: ping has none, tools/call takes the
        // JSON that follows. Each result is one line, in the order asked. The echo tool returns
        // its arguments as JSON inside a text field, hence {"a":1} with its quotes escaped once
        // more.
        QTest::newRow("two requests")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("ping"),
                   QStringLiteral("tools/call"),
                   QStringLiteral(R"({"name":"echo","arguments":{"a":1}})")}
            << 0
            << QByteArray("{}\n{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"a\\\":1}\"}]}\n")
            << QByteArray();
        QTest::newRow("stateless revision")
            << QStringList {QStringLiteral("--protocol"), QStringLiteral("2026-07-28"),
                   QStringLiteral("--stdio"), fixtureLine(QStringLiteral("modern")),
                   QStringLiteral("tools/list"), QStringLiteral("server/discover")}
            << 0 << QByteArray("\"supportedVersions\":[\"2026-07-28\"]") << QByteArray();
        // A result asking for input is still printed on standard output, but the status is 5, so a
        // script can tell it from a finished call.
        QTest::newRow("input required")
            << QStringList {QStringLiteral("--stdio"), fixtureLine(QStringLiteral("modern")),
                   QStringLiteral("tools/call"), QStringLiteral(R"({"name":"forever"})"),
                   QStringLiteral("tools/list")}
            << 5 << QByteArray(R"({"resultType":"input_required","requestState":"1",)")
            << QByteArray();
        // Refused while reading the arguments, so the status is 2 and not the 3 of a failed
        // connection.
        QTest::newRow("unknown revision")
            << QStringList {QStringLiteral("--protocol"), QStringLiteral("2024"),
                   QStringLiteral("--stdio"), fixture, QStringLiteral("ping")}
            << 2 << QByteArray() << QByteArray("--protocol takes auto, 2026-07-28 or 2025-11-25.");
        QTest::newRow("failed request stops the rest")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("prompts/list"),
                   QStringLiteral("ping")}
            << 1 << QByteArray() << QByteArray("MCP error -32601: Method not found\n");
        // The call itself succeeds at protocol level and its result is printed, so this is neither
        // 0 nor 1: the isError member inside the result decides the 4.
        QTest::newRow("tool error")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("tools/list"),
                   QStringLiteral("tools/call"), QStringLiteral(R"({"name":"failing"})")}
            << 4 << QByteArray("\"isError\":true") << QByteArray();
        // The table is matched against the program as written: the absolute path is refused here,
        // while other tests start the bare name sh. The refusal happens at start, so it counts as
        // a failed connection.
        QTest::newRow("program outside the table")
            << QStringList {QStringLiteral("--stdio"), QStringLiteral("/bin/sh -c true"),
                   QStringLiteral("ping")}
            << 3 << QByteArray()
            << QByteArray("program not allowed on the configured shell scope: /bin/sh\n");
        // The flag makes the fixture answer with protocol version 1.0. The process starts and
        // replies, yet the handshake fails, so the status is 3.
        QTest::newRow("unsupported server version")
            << QStringList {QStringLiteral("--stdio"), fixtureLine(QStringLiteral("version=1.0")),
                   QStringLiteral("ping")}
            << 3 << QByteArray() << QByteArray("Server's protocol version is not supported: 1.0\n");
        QTest::newRow("unknown method")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("tools/run")} << 2
            << QByteArray() << QByteArray("Unknown method \"tools/run\"");
        QTest::newRow("bad params") << QStringList {QStringLiteral("--stdio"), fixture,
            QStringLiteral("tools/list"), QStringLiteral("{oops")}
                                    << 2 << QByteArray() << QByteArray("are not valid JSON");
        QTest::newRow("no server")
            << QStringList {QStringLiteral("ping")} << 2 << QByteArray() << QByteArray("--stdio");
        // The address is the one of "server not running", which ends with 3. Getting 2 here shows
        // that the transport name is checked before a connection is tried.
        QTest::newRow("bad transport")
            << QStringList {QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1/mcp"),
                   QStringLiteral("--transport"), QStringLiteral("websocket"),
                   QStringLiteral("ping")}
            << 2 << QByteArray() << QByteArray("--transport takes streamable-http or sse");
        // The message names the variable, so the user sees which one to set. The row holds as long
        // as the environment running the tests does not define it.
        QTest::newRow("unset bearer variable")
            << QStringList {QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1/mcp"),
                   QStringLiteral("--bearer-env"), QStringLiteral("OSTRAKON_NO_SUCH_TOKEN"),
                   QStringLiteral("ping")}
            << 2 << QByteArray() << QByteArray("OSTRAKON_NO_SUCH_TOKEN, which is not set");
        // Port 1 on the loopback address is expected to have no listener, so the connection is
        // refused at once and the test needs no time-out.
        QTest::newRow("server not running")
            << QStringList {QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1/sse"),
                   QStringLiteral("--transport"), QStringLiteral("sse"), QStringLiteral("ping")}
            << 3 << QByteArray() << QByteArray("SSE error: Connection refused");
        // Malformed params reach the server, which answers them; nothing throws or hangs.
        QTest::newRow("tool name not a string")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("tools/list"),
                   QStringLiteral("tools/call"), QStringLiteral(R"({"name":5})")}
            << 1 << QByteArray() << QByteArray("MCP error -32602: Unknown tool: 5\n");
        // With no name in the params the server's message ends after the colon and space. The
        // expected text leaves out the line end, so whatever might follow the space is left open.
        QTest::newRow("tool call without a name")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("tools/call"),
                   QStringLiteral("{}")}
            << 1 << QByteArray() << QByteArray("MCP error -32602: Unknown tool: ");
        // Zero is rejected, not read as "no limit"; the smallest value the message allows is 1.
        QTest::newRow("time-out of zero")
            << QStringList {QStringLiteral("--stdio"), fixture, QStringLiteral("--timeout"),
                   QStringLiteral("0"), QStringLiteral("ping")}
            << 2 << QByteArray()
            << QByteArray("--timeout takes a number of milliseconds greater than 0");
        QTest::newRow("server that dies while connecting: its last words")
            << QStringList {QStringLiteral("--stdio"),
                   fixtureLine(QStringLiteral("stderr-lines=25 die-on-init=3")),
                   QStringLiteral("ping")}
            << 3 << QByteArray()
            << QByteArray("Connection closed\nproblem 5\n"); // the last 20 lines
        QTest::newRow("help") << QStringList {QStringLiteral("--help")} << 0
                              << QByteArray("Usage: ostrakon-cli") << QByteArray();
        QTest::newRow("version") << QStringList {QStringLiteral("--version")} << 0
                                 << QByteArray("ostrakon-cli " OSTRAKON_VERSION "\n")
                                 << QByteArray();
    }

    // The window answers --version and --help without a display.
    void windowInformationOptions_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("version") << u"--version"_s << QByteArray("ostrakon " OSTRAKON_VERSION "\n");
        QTest::newRow("help") << u"--help"_s << QByteArray("Usage: ostrakon [options]");
    }
    void windowInformationOptions()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, out);
        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables a start that reaches for a window system has nothing to connect
        // to. QT_QPA_PLATFORM goes too, because an inherited "offscreen" would let the program
        // start a GUI unnoticed.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(OSTRAKON_BINARY_DIR "/host/ostrakon"), {option});
        QVERIFY(window.waitForFinished(30000));
        QCOMPARE(window.exitCode(), 0);
        // A prefix is compared, since the help goes on after its first line; for --version the
        // prefix already includes the line end.
        QVERIFY(window.readAllStandardOutput().startsWith(out));
    }

    void exitStatuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // The exact comparison also catches stray output before, between or after the two result
        // lines, which a search for a fragment would miss. Comparing the tag with a QByteArray
        // compares the characters, not the pointers.
        if (exitCode == 0 && QTest::currentDataTag() == QByteArrayLiteral("two requests"))
            QCOMPARE(result.out, out);
        else
            QVERIFY2(result.out.contains(out), result.out.constData());
        QVERIFY2(result.err.contains(err), result.err.constData());
    }

    // One run covers several options at once, with a server that says something on standard error
    // before it starts speaking the protocol.
    void eventsPrettyEnvAndWait()
    {
        QTemporaryDir dir;
        const QString events = dir.filePath(QStringLiteral("events.jsonl"));
        // In sh -c the first word after the script becomes $0, here the fixture's path. The shell
        // prints the variable given with --env to standard error, without a line end, and then
        // exec replaces it with node, so the server takes over the same process and pipes.
        const Run result = run({QStringLiteral("--pretty"), QStringLiteral("--events"), events,
            QStringLiteral("--env"), QStringLiteral("GREETING=hello"), QStringLiteral("--wait"),
            QStringLiteral("300"), QStringLiteral("--stdio"),
            QStringLiteral(
                "sh -c 'printf \"%s\" \"$GREETING\" >&2; exec node \"$0\" stray-progress' ")
                + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")),
            QStringLiteral("tools/list")});
        QCOMPARE(result.exitCode, 0);
        // Pretty printing indents by two spaces; the compact form would start with {"tools" on one
        // line.
        QVERIFY(result.out.startsWith("{\n  \"tools\": ["));
        QFile file(events);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList methods;
        // Each line is one JSON object. The file ends with a line end, so split() yields an empty
        // last piece, which is skipped because it would not parse.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const Ostrakon::Core::Json entry = Ostrakon::Core::Json::parse(line.toStdString());
            methods << QString::fromStdString(entry.at("method").get<std::string>());
            if (methods.last() == u"stderr")
                QCOMPARE(entry.at("message").get<std::string>(), std::string("hello"));
        }
        // (Standard error and output are two pipes: which is read first is not fixed.)
        QVERIFY(methods.contains(QStringLiteral("stderr")));
        QVERIFY(methods.contains(QStringLiteral("initialize")));
        QVERIFY(methods.contains(QStringLiteral("tools/list")));
        QVERIFY(methods.contains(QStringLiteral("notifications/initialized"))); // all it sent
        // The stray progress, seen during --wait, noted once per token.
        QCOMPARE(methods.count(QStringLiteral("notifications/progress")), 2);
        // The log must cover the whole connection, including its end, with nothing recorded after
        // it.
        QCOMPARE(methods.last(), QStringLiteral("close"));
    }

    void remoteServer()
    {
        // The fixture is a process of its own that ends with this object's scope; its port is
        // asked for at run time, and 0 means that it is not usable.
        FixtureProcess server(TestSupport::fixture(QStringLiteral("sdk-http-server.mjs")),
            {QStringLiteral("streamable")});
        QVERIFY(server.port());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The token travels in the environment and the command line carries only the variable's
        // name, so process listings do not show it.
        env.insert(QStringLiteral("OSTRAKON_TEST_TOKEN"), QStringLiteral("secret-token"));
        const Run result
            = run({QStringLiteral("--url"), server.url(QStringLiteral("/mcp")),
                      QStringLiteral("--header"), QStringLiteral("X-Team: blue"),
                      QStringLiteral("--bearer-env"), QStringLiteral("OSTRAKON_TEST_TOKEN"),
                      QStringLiteral("tools/call"),
                      QStringLiteral("{\"name\":\"add\",\"arguments\":{\"a\":2,\"b\":40}}")},
                env);
        QCOMPARE(result.exitCode, 0);
        // The server adds 2 and 40 and returns the sum as text, so "42" shows that the arguments
        // arrived as numbers: joined as strings they would give "240".
        QCOMPARE(result.out, QByteArray("{\"content\":[{\"type\":\"text\",\"text\":\"42\"}]}\n"));
    }

    // A server whose event stream ends leaves a reconnection pending; closing must end it, or
    // the sanitizer build reports the leaked coroutine and exits with an error. A server that
    // never answers a POST is given up on at the time-out.
    void nothingIsLeftPendingOrHanging()
    {
        FixtureProcess server(TestSupport::fixture(QStringLiteral("http-scripted.mjs")));
        QVERIFY(server.port());
        const Run ended = run({QStringLiteral("--url"), server.url(QStringLiteral("/stream-ends")),
            QStringLiteral("ping")});
        QCOMPARE(ended.exitCode, 0);
        QVERIFY2(!ended.err.contains("LeakSanitizer"), ended.err.constData());
        const Run hanging = run({QStringLiteral("--url"), server.url(QStringLiteral("/slow")),
            QStringLiteral("--timeout"), QStringLiteral("1000"), QStringLiteral("ping")});
        QCOMPARE(hanging.exitCode, 1);
        // Compared whole, so nothing else may appear on standard error. The limit of 1000 ms is
        // worded as "1 second", and a request that times out ends with 1, like one answered with
        // an error.
        QCOMPARE(hanging.err, QByteArray("MCP error -32001: Request timed out after 1 second\n"));
    }

    // A connection saved by the window, used with the secret the credential store holds.
    void savedConnection()
    {
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        // Must be the directory the client derives from XDG_DATA_HOME, the application's folder
        // below it. Otherwise the two would work on different profiles and the connection would
        // not be found.
        Ostrakon::Core::LocalStorage storage(data.path() + QStringLiteral("/Ostrakon"));
        Ostrakon::Core::CredentialStore credentials;
        {
            Ostrakon::Core::ConnectionStore store(nullptr, &storage, &credentials);
            TestSupport::await(store.load());
            Ostrakon::Core::ConfigPatch patch;
            patch.name = QStringLiteral("Fixture");
            // The shell writes the secret to standard error, which the client logs as an event.
            // That makes it visible from outside whether the stored secret reached the server's
            // environment.
            patch.stdio = Ostrakon::Core::StdioSettings {QStringLiteral("sh"),
                QStringLiteral("-c 'printf \"%s\" \"$SECRET\" >&2; exec node \"$0\"' ")
                    + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")),
                {{QStringLiteral("SECRET"), QStringLiteral("xyzzy")}}, std::nullopt};
            store.updateConfig(store.configs().first()->id, patch);
        }
        // Spins the event loop until the secret has been handed over. The availability check comes
        // after it, and turns a missing service into a clear message instead of a puzzling failure
        // further down.
        QTRY_COMPARE(credentials.pending(), 0);
        if (!credentials.available())
            QFAIL(
                "the Secret Service is not running; run the suite through scripts/test-session.sh");
        // A snapshot taken before the client runs. It must already be free of the secret, and the
        // comparison at the end shows that using and listing the connection did not rewrite the
        // file.
        const QByteArray before = *storage.read(QStringLiteral("ostrakon-connections"));
        QVERIFY(!before.contains("xyzzy"));

        const QString events = data.filePath(QStringLiteral("events.jsonl"));
        const Run result = run({QStringLiteral("--connection"), QStringLiteral("Fixture"),
                                   QStringLiteral("--events"), events, QStringLiteral("ping")},
            env);
        QCOMPARE(result.exitCode, 0);
        QFile file(events);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file does not hold the secret, so the client must have fetched it from the
        // credential store by itself.
        QVERIFY(file.readAll().contains("\"message\":\"xyzzy\""));

        const Run list = run({QStringLiteral("--list-connections")}, env);
        QCOMPARE(list.exitCode, 0);
        QVERIFY(list.out.contains("\"name\":\"Fixture\""));
        QVERIFY(!list.out.contains("xyzzy"));
        QCOMPARE(*storage.read(QStringLiteral("ostrakon-connections")), before);

        // A name that matches no saved connection is an argument error, so nothing is started and
        // the status is 2.
        const Run missing = run(
            {QStringLiteral("--connection"), QStringLiteral("Nope"), QStringLiteral("ping")}, env);
        QCOMPARE(missing.exitCode, 2);
    }

    // A request that times out over HTTP is cancelled on the wire before the CLI ends, and the
    // session is ended with DELETE.
    void timedOutRequestIsCancelledBeforeExit()
    {
        FixtureProcess server(TestSupport::fixture(u"http-scripted.mjs"_s));
        // The revision is pinned, so the run does not depend on what automatic selection would
        // settle on.
        const Run timedOut = run({u"--url"_s, server.url(u"/slow"_s), u"--protocol"_s,
            u"2025-11-25"_s, u"--timeout"_s, u"300"_s, u"ping"_s});
        QCOMPARE(timedOut.exitCode, 1);
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.url(u"/log"_s))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QStringList sent;
        // Joins the HTTP method and the JSON-RPC method with a space, as in "POST
        // notifications/cancelled". A request without a body gives an empty second part, which is
        // why the DELETE appears below as "DELETE " with a trailing space.
        for (const QJsonValue &entry : QJsonDocument::fromJson(reply->readAll()).array())
            sent << entry[u"method"].toString() + u' ' + entry[u"body"][u"method"].toString();
        reply->deleteLater();
        QVERIFY2(sent.contains(u"POST notifications/cancelled"_s), qPrintable(sent.join(u", "_s)));
        // The DELETE being last also fixes the order: the cancellation was sent while the session
        // still existed.
        QCOMPARE(sent.last(), u"DELETE "_s);
    }

    // What a server says reaches the terminal with its control characters made visible.
    void serverTextIsEscapedOnTheTerminal()
    {
        FixtureProcess server(TestSupport::fixture(u"http-scripted.mjs"_s));
        const Run failed = run(
            {u"--url"_s, server.url(u"/escapes"_s), u"--protocol"_s, u"2025-11-25"_s, u"ping"_s});
        QCOMPARE(failed.exitCode, 1);
        // The backslashes are doubled for C++, so the expected text holds the visible characters
        // \x1B and not an escape byte. Escape, bell, carriage return and the one-byte control 9B
        // are all spelled out; the tab passes unchanged, as does the line end that closes the
        // message.
        QVERIFY2(failed.err.endsWith("\\x1B[31mred\\x1B]0;owned\\x07\\x0Dhidden\\x9B2J\ttab\n"),
            failed.err.constData());
    }

    // The official conformance suite's sign-in scenarios, the client run as it runs clients.
    void conformanceSignIn_data()
    {
        QTest::addColumn<QString>("scenario");
        // One row for each scenario, so that a failure names it and a single one can be run by its
        // tag.
        for (const char *scenario : {"auth/metadata-default", "auth/metadata-var3",
                 "auth/metadata-issuer-mismatch", "auth/authorization-server-migration",
                 "auth/scope-step-up", "auth/token-endpoint-auth-basic"})
            QTest::newRow(scenario) << QString::fromLatin1(scenario);
    }
    void conformanceSignIn()
    {
        QFETCH(QString, scenario);
        QProcess suite;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Hands the path of the built client to the wrapper script, which the suite starts in
        // place of a client.
        env.insert(u"OSTRAKON_CLI"_s, QStringLiteral(OSTRAKON_BINARY_DIR "/cli/ostrakon-cli"));
        suite.setProcessEnvironment(env);
        // With both channels merged, readAll() holds the suite's report and its errors in the
        // order written, ready for the failure message.
        suite.setProcessChannelMode(QProcess::MergedChannels);
        suite.start(QStandardPaths::findExecutable(u"node"_s),
            {QStringLiteral(OSTRAKON_PEERS_DIR
                 "/node_modules/@modelcontextprotocol/conformance/dist/index.js"),
                u"client"_s, u"--command"_s, TestSupport::fixture(u"conformance-client.sh"_s),
                u"--scenario"_s, scenario});
        QVERIFY(suite.waitForFinished(120000));
        const QByteArray out = suite.readAll();
        // Both the status and the verdict line must agree. Only the last 4000 characters are shown
        // on failure, where the verdict stands.
        QVERIFY2(
            suite.exitCode() == 0 && out.contains("OVERALL: PASSED"), out.right(4000).constData());
    }

    // Signing in with OAuth from a script: the address on standard error, the browser opened
    // (BROWSER), a bound on the wait; a saved connection gets its new tokens written back.
    void oauthSignIn()
    {
        // The fixture runs with rotation on: each refresh hands out a new refresh token, which the
        // last part of the test depends on.
        FixtureProcess server(
            TestSupport::fixture(QStringLiteral("oauth-fixture.mjs")), {QStringLiteral("rotate")});
        const QString url = QStringLiteral("http://localhost:%1/mcp").arg(server.port());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The script stands in for the user's browser and completes the sign-in without anyone
        // present.
        env.insert(QStringLiteral("BROWSER"), TestSupport::fixture(QStringLiteral("browser.sh")));

        const Run once = run(
            {QStringLiteral("--url"), url, QStringLiteral("--oauth"), QStringLiteral("--scope"),
                QStringLiteral("a b"), QStringLiteral("tools/list")},
            env);
        QCOMPARE(once.exitCode, 0);
        QVERIFY(once.out.contains("\"whoami\""));
        QVERIFY2(once.err.contains("Sign in to the server in your browser: http://localhost:"),
            once.err.constData());
        // The space between the two scopes has to be percent-encoded in the address: "a b" becomes
        // a%20b.
        QVERIFY(once.err.contains("scope=a%20b"));

        QProcessEnvironment ignoring = env;
        // The same script, told to do nothing, plays a user who never finishes. The limit of 300
        // ms then ends the wait, and as no connection came about the status is 3.
        ignoring.insert(QStringLiteral("OSTRAKON_TEST_BROWSER"), QStringLiteral("ignore"));
        const Run late = run(
            {QStringLiteral("--url"), url, QStringLiteral("--oauth"),
                QStringLiteral("--auth-timeout"), QStringLiteral("300"), QStringLiteral("ping")},
            ignoring);
        QCOMPARE(late.exitCode, 3);
        QVERIFY2(late.err.contains("did not come back from the browser within 300 ms"),
            late.err.constData());

        // A connection the window saved: signed in once, then refreshed without the browser;
        // the rotated refresh token is what the credential store holds afterwards.
        QTemporaryDir data;
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        Ostrakon::Core::LocalStorage storage(data.path() + QStringLiteral("/Ostrakon"));
        Ostrakon::Core::CredentialStore credentials;
        Ostrakon::Core::ConfigPatch patch;
        patch.name = QStringLiteral("Signed");
        patch.transport = Ostrakon::Core::Transport::StreamableHttp;
        Ostrakon::Core::HttpSettings http;
        http.url = url;
        http.authMode = Ostrakon::Core::AuthMode::OAuth;
        patch.http = http;
        const QString id = saveConnection(storage, credentials, patch);
        QTRY_COMPARE(credentials.pending(), 0);
        // Taken after the connection was saved and before the first sign-in, to show at the end
        // that neither the sign-in nor the refresh changed the file.
        const QByteArray document = *storage.read(QStringLiteral("ostrakon-connections"));
        // Reads the store anew at each call, since the client, another process, writes to it in
        // between. A missing "oauth" or "tokens" member gives an empty string, so the prefix
        // checks below fail cleanly and no null pointer is followed.
        const auto refreshToken = [&] {
            const Ostrakon::Core::Json entry = TestSupport::await(credentials.read(id));
            const Ostrakon::Core::Json *oauth = Ostrakon::Core::jsonMember(entry, "oauth");
            const Ostrakon::Core::Json *tokens
                = oauth ? Ostrakon::Core::jsonMember(*oauth, "tokens") : nullptr;
            return tokens ? Ostrakon::Core::jsonStringMember(*tokens, "refresh_token") : QString();
        };
        const QStringList saved {
            QStringLiteral("--connection"), QStringLiteral("Signed"), QStringLiteral("tools/list")};
        const Run first = run(saved, env);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(first.err.contains("Sign in to the server"));
        const QString issued = refreshToken();
        QVERIFY(issued.startsWith(QStringLiteral("rt-")));

        QNetworkAccessManager network;
        // Asks the fixture to expire what it issued, so the saved access token no longer works and
        // the next run has to use the refresh token.
        QNetworkReply *expire = network.post(
            QNetworkRequest(QUrl(server.url(QStringLiteral("/_expire")))), QByteArray());
        QSignalSpy expired(expire, &QNetworkReply::finished);
        QVERIFY(expired.wait(5000));
        const Run second = run(saved, env);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(!second.err.contains("Sign in"));
        const QString rotated = refreshToken();
        // A different token proves that the client wrote the new one back. Keeping the old one
        // would work once and leave the next run with a token already replaced.
        QVERIFY(rotated.startsWith(QStringLiteral("rt-")) && rotated != issued);
        QCOMPARE(*storage.read(QStringLiteral("ostrakon-connections")), document);
        QVERIFY(!document.contains(issued.toUtf8()) && !first.err.contains(issued.toUtf8()));
    }

    // Another host's server list: shown first, then added with --write (its secret to the
    // credential store), then exported with the secret as a placeholder.
    void importAndExport()
    {
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, data.path());
        const QString list = data.path() + u"/servers.jsonc"_s;
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The list has a comment and trailing commas, which strict JSON forbids, so the lenient
        // reader is exercised too. The entries cover a local server with a secret, a remote one,
        // and one with neither command nor address, which has to be reported as skipped.
        file.write("{ // from another host\n \"mcpServers\": {\n"
                   "  \"everything\": {\"command\": \"npx\", \"args\": [\"-y\", \"pkg\"],"
                   " \"env\": {\"API_KEY\": \"planted-secret\"}},\n"
                   "  \"remote\": {\"type\": \"sse\", \"url\": \"https://example.com/sse\"},\n"
                   "  \"nothing\": {},\n }\n}\n");
        file.close();

        const Run shown = run({u"--import"_s, list}, env);
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.contains("\"name\":\"everything\"")
                && shown.out.contains("\"name\":\"remote\""),
            shown.out.constData());
        QVERIFY(shown.out.contains("\"skipped\":[{\"name\":\"nothing\""));
        QVERIFY(!shown.out.contains("planted-secret"));
        // Without --write the import is a preview: the profile is still empty after it.
        QCOMPARE(run({u"--list-connections"_s}, env).out.trimmed(), QByteArray("[]"));

        QCOMPARE(run({u"--import"_s, list, u"--write"_s}, env).exitCode, 0);
        const Run listed = run({u"--list-connections"_s}, env);
        QVERIFY2(listed.out.contains("\"name\":\"everything\""), listed.out.constData());
        // An empty profile holds what was imported, not a blank first connection too.
        QVERIFY2(!listed.out.contains("New connection"), listed.out.constData());
        // Another preview, now against a profile that holds the first import. The name is taken,
        // so the entry would be added as "everything (2)".
        const Run again = run({u"--import"_s, list}, env);
        QVERIFY(again.out.contains("\"name\":\"everything (2)\""));

        const Run exported = run({u"--export"_s}, env);
        QCOMPARE(exported.exitCode, 0);
        // The placeholder takes the name of the variable. Standard error lists which values were
        // left out, as "connection: variable", so that standard output stays pure JSON.
        QVERIFY2(exported.out.contains("\"API_KEY\":\"${API_KEY}\""), exported.out.constData());
        QVERIFY(!exported.out.contains("planted-secret"));
        QVERIFY(exported.err.contains("everything: API_KEY"));
        // Searches the whole profile, not just the known file names, so a file added later is
        // covered as well. The imported list is passed over, since the test itself put the secret
        // there.
        QDirIterator files(data.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile written(files.next());
            QVERIFY(written.open(QIODevice::ReadOnly));
            if (written.fileName() != list)
                QVERIFY(!written.readAll().contains("planted-secret"));
        }

        const Run bad = run({u"--import"_s, data.path() + u"/missing.json"_s}, env);
        QCOMPARE(bad.exitCode, 2);
        QVERIFY(bad.err.contains("cannot read"));
    }

    // Planted secrets (an environment value, a bearer token, OAuth tokens) never reach what the
    // program writes: its files, its standard output and error, the events it logs, whether the
    // connection works or fails. The credential store is where they belong.
    void secretsStayOut()
    {
        // A fresh stamp for each run keeps a match from being accidental. The Id128 form is 32
        // hexadecimal digits without braces or dashes, so JSON or URL encoding leaves it unchanged
        // and a plain search finds it.
        const QString stamp = QUuid::createUuid().toString(QUuid::Id128);
        const QString envSecret = u"env-"_s + stamp;
        const QString bearer = u"bearer-"_s + stamp;
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, data.path());
        // The configuration directory is moved below the data directory, so that the search at the
        // end covers it too.
        env.insert(u"XDG_CONFIG_HOME"_s, data.path() + u"/config"_s);
        env.insert(u"OSTRAKON_SECRET_TOKEN"_s, bearer);
        env.insert(u"BROWSER"_s, TestSupport::fixture(u"browser.sh"_s));
        const QString events = data.path() + u"/events.jsonl"_s;
        QByteArray said; // standard output and error of every run
        // Every client run of this test goes through here, so its output joins the text searched
        // at the end. A run started directly with run() would escape that search.
        const auto runLogged = [&](QStringList arguments) {
            const Run result = run(QStringList {u"--events"_s, events} + arguments, env);
            said += result.out + result.err;
            return result.exitCode;
        };

        // A local server with a secret in its environment: working, and failing at start.
        QCOMPARE(runLogged({u"--stdio"_s, fixtureLine(), u"--env"_s, u"API_KEY="_s + envSecret,
                     u"tools/list"_s, u"ping"_s}),
            0);
        // Failure paths are run on purpose: error messages that quote a command, a header or a
        // server's answer are likely places for a secret to slip out.
        QCOMPARE(runLogged({u"--stdio"_s, fixtureLine(u"die-on-init=3"_s), u"--env"_s,
                     u"API_KEY="_s + envSecret, u"ping"_s}),
            3);
        // A bearer token, refused and accepted.
        FixtureProcess scripted(TestSupport::fixture(u"http-scripted.mjs"_s));
        QCOMPARE(runLogged({u"--url"_s, scripted.url(u"/auth-always"_s), u"--bearer-env"_s,
                     u"OSTRAKON_SECRET_TOKEN"_s, u"ping"_s}),
            3);
        FixtureProcess sdk(TestSupport::fixture(u"sdk-http-server.mjs"_s));
        QCOMPARE(runLogged({u"--url"_s, sdk.url(u"/mcp"_s), u"--bearer-env"_s,
                     u"OSTRAKON_SECRET_TOKEN"_s, u"tools/list"_s}),
            0);

        // OAuth through a connection the window saved: its tokens are issued in the run.
        FixtureProcess oauth(TestSupport::fixture(u"oauth-fixture.mjs"_s));
        Ostrakon::Core::LocalStorage storage(data.path() + u"/Ostrakon"_s);
        Ostrakon::Core::CredentialStore credentials;
        Ostrakon::Core::ConfigPatch patch;
        patch.name = u"Secretive"_s;
        patch.transport = Ostrakon::Core::Transport::StreamableHttp;
        Ostrakon::Core::HttpSettings http;
        http.url = u"http://localhost:%1/mcp"_s.arg(oauth.port());
        http.authMode = Ostrakon::Core::AuthMode::OAuth;
        http.headers = {{u"X-Api-Key"_s, bearer}};
        patch.http = http;
        // The transport is HTTP, so this local server is never started. Its settings are saved all
        // the same, and with them a secret in the part of the connection that is not in use.
        patch.stdio = Ostrakon::Core::StdioSettings {
            u"node"_s, QString(), {{u"API_KEY"_s, envSecret}}, std::nullopt};
        const QString id = saveConnection(storage, credentials, patch);
        QTRY_COMPARE(credentials.pending(), 0);
        QCOMPARE(runLogged({u"--connection"_s, u"Secretive"_s, u"tools/list"_s}), 0);
        const Ostrakon::Core::Json entry = TestSupport::await(credentials.read(id));
        const Ostrakon::Core::Json *saved = Ostrakon::Core::jsonMember(entry, "oauth");
        const Ostrakon::Core::Json *tokens
            = saved ? Ostrakon::Core::jsonMember(*saved, "tokens") : nullptr;
        QVERIFY(tokens);
        const QString access = Ostrakon::Core::jsonStringMember(*tokens, "access_token");
        const QString refresh = Ostrakon::Core::jsonStringMember(*tokens, "refresh_token");
        // An empty token would be found in any text, and the last check would then fail without a
        // leak.
        QVERIFY(!access.isEmpty() && !refresh.isEmpty());

        // Every file the program wrote, everything it said.
        QByteArray written = said;
        // Hidden files are included; by default the iterator would pass over them.
        QDirIterator files(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int searched = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            written += file.readAll();
            ++searched;
        }
        // Guards against a search that passes because it looked at nothing: a wrong directory or
        // an unwritten log would hold no secrets either.
        QVERIFY(searched >= 2); // the saved connections and the events
        QVERIFY(written.contains("\"method\":\"tools/list\"")); // the events were written
        for (const QString &secret : {envSecret, bearer, access, refresh})
            QVERIFY2(!written.contains(secret.toUtf8()), qPrintable(secret));
    }

    // Ctrl-C, a hang-up or a kill of the CLI end its server's whole process tree (which runs in a
    // session of its own, out of the signal's reach), then end the CLI by that signal.
    void signalsEndTheServers_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalsEndTheServers()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        // The shell ignores the three signals, and ignored signals stay ignored in the sleep it
        // starts, so that process cannot end from the signal under test. Its id is written to the
        // file before exec turns the shell into node, which makes the sleep a grandchild of the
        // client. It would live for 300 seconds on its own.
        const QString line
            = QStringLiteral(
                "sh -c 'trap \"\" INT TERM HUP; sleep 300 & echo $! > %1; exec node %2'")
                  .arg(pidFile, TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")));
        QProcess cli;
        cli.start(QStringLiteral(OSTRAKON_BINARY_DIR "/cli/ostrakon-cli"),
            {QStringLiteral("--stdio"), line, QStringLiteral("--wait"), QStringLiteral("60000"),
                QStringLiteral("ping")});
        QByteArray out;
        // The pipe is drained a piece at a time, hence the accumulation. The answer to ping proves
        // that the server is up, so the id file has been written, and --wait holds the client open
        // for the signal.
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()) == "{}\n", 20000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 grandchild = file.readAll().trimmed().toLongLong();
        // An unreadable id converts to 0 and is rejected. Seeing the process alive now gives
        // meaning to finding it gone later.
        QVERIFY(grandchild > 0 && !TestSupport::processGone(grandchild));

        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(20000));
        // QProcess reports death by a signal as CrashExit, with the signal's number as exit code,
        // for example 2 for SIGINT. A client that caught the signal and then called exit() would
        // show NormalExit here.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cli.exitCode(), signal);
        QTRY_VERIFY(TestSupport::processGone(grandchild));
    }

    // The CLI shows only what is stored: an empty profile has no connections (no invented
    // first-run entry that --connection could then start).
    void emptyStoreListsNothing()
    {
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        const Run list = run({QStringLiteral("--list-connections")}, env);
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.out, QByteArray("[]\n"));
        // "New connection" is the name a blank first entry would carry, so the status 2 shows that
        // no such entry was made up for the lookup.
        QCOMPARE(run({QStringLiteral("--connection"), QStringLiteral("New connection"),
                         QStringLiteral("ping")},
                     env)
                     .exitCode,
            2);
        // Neither listing nor a failed lookup may create files in the profile.
        QVERIFY(QDir(data.path()).isEmpty());
    }
};

// Provides an event loop without a GUI, so the suite needs no display; the QTRY checks, signal
// spies and network requests depend on that loop.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
