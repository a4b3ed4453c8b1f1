/*
 * Drives the HTTP transports and the event stream parser, and checks what they do from both ends.
 * Most tests open a session through the registry, send a request or two, then compare the
 * session's own event log with the requests the server recorded. One scripted Node server is
 * started before the first test and answers differently for each path; its record of requests
 * keeps growing, so tests pick out their entries by path or compare counts before and after. The
 * tests against real servers, and the one whose server goes away, start their own process. The
 * legacy transport and the parser are also run directly, with no registry, where a test needs
 * shorter delays or exact bytes.
 */
#include "core/oauth/oauthprovider.h"
#include "core/transports/legacyssetransport.h"
#include "core/transports/sseparser.h"
#include "core/transports/streamablehttptransport.h"
#include "platform/httpbody.h"
#include "tests/core/sessionfixture.h"
#include "tests/fixtureprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the OAuth flow: "authorizes" by handing out a fixed token.
struct StubProvider : OAuthProvider {
    // Empty until authorize() has run, so the first request goes out with no token from here.
    std::optional<QString> token;
    int calls = 0;
    // The last two arguments are kept so that a test can see what the transport passed on from the
    // server's refusal.
    std::optional<QUrl> lastMetadata;
    std::optional<QString> lastScope;
    std::optional<QString> accessToken() const override { return token; }
    // Never suspends: the token is set before the result is returned, so a caller that asks
    // accessToken() after Authorized gets it. The server URL, the headers and the trigger are
    // ignored.
    QCoro::Task<Result<AuthResult>> authorize(QUrl, std::optional<QUrl> metadata,
        std::optional<QString> scope, Platform::HttpHeaders, AuthTrigger) override
    {
        ++calls;
        lastMetadata = metadata;
        lastScope = scope;
        token = QStringLiteral("good-token");
        co_return AuthResult::Authorized;
    }
};

// Listening without naming a port makes the system pick one. The probe is closed on return, which
// releases the port for the server about to start; nothing holds it in between, so use it at once.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The reference server in one of its HTTP modes, on a port of our choosing.
struct EverythingHttp {
    QProcess process;
    // Set before the constructor body runs, which passes it to the child process and then polls
    // it.
    quint16 port = freePort();
    explicit EverythingHttp(const QString &mode)
    {
        // The child gets the whole environment of the test plus PORT; an environment holding PORT
        // alone would take away PATH and the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PORT"), QString::number(port));
        process.setProcessEnvironment(env);
        // The server's output goes straight to the output of the test, so there is no pipe that
        // somebody would have to drain.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStandardPaths::findExecutable(QStringLiteral("node")),
            {QStringLiteral(OSTRAKON_PEERS_DIR
                 "/node_modules/@modelcontextprotocol/server-everything/dist/index.js"),
                mode});
        // Polls until the server accepts a connection: up to 200 rounds of at most 50 ms
        // connecting and 50 ms waiting, so 20 seconds at the longest. Running out of rounds is not
        // reported here; the test then sees it as a connect that fails.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(50))
                return;
            QTest::qWait(50);
        }
    }
    ~EverythingHttp()
    {
        // The wait lets the process end before QProcess is destroyed, which would otherwise warn
        // about a process still running.
        process.kill();
        process.waitForFinished(3000);
    }
};

// Authentication is off by default, so a test that needs a token sets the mode and the token
// afterwards. The id is the same for each config made here.
ConnectionConfig httpConfig(Transport transport, const QString &url)
{
    ConnectionConfig config;
    config.id = QStringLiteral("http");
    config.transport = transport;
    config.http.url = url;
    config.http.authMode = AuthMode::None;
    return config;
}

// Asks the scripted server for the requests it has recorded, oldest first. Waits in a local event
// loop for up to 5 seconds, so the client's own work goes on meanwhile. Reading neither clears the
// record nor adds to it. A failed fetch gives an empty array, which looks the same as no requests.
QJsonArray requestLog(FixtureProcess &server)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/log")))));
    // Created after the request is sent, yet in time: the reply finishes only once the event loop
    // runs, which is in the wait below.
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(5000);
    const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    return log;
}

// Gives the texts of the session's log entries for one method, in log order. An entry without a
// message is shown as the JSON of its parameters, so it still counts in size() and contains().
QStringList messages(const ConnectionSession *session, const QString &method)
{
    QStringList texts;
    for (const SharedEventEntry &shared : session->notifications()) {
        const EventEntry &entry = *shared;
        if (entry.method == method)
            texts << (entry.message
                    ? *entry.message
                    : QString::fromStdString(toJsonText(entry.params ? *entry.params : Json())));
    }
    return texts;
}

} // namespace

// The scripted server is shared by the tests, and Qt Test runs the slots in the order they are
// declared. A new test that posts to a path whose requests are counted elsewhere, such as
// /no-stream, can change that count if it is placed earlier.
class TestHttpTransports : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureProcess> m_scripted;

private slots:
    // Must succeed before anything else runs: later tests, and the rows of legacyFailures_data(),
    // build their URLs from this server's port. A port of 0 means it did not start.
    void initTestCase()
    {
        m_scripted = std::make_unique<FixtureProcess>(
            TestSupport::fixture(QStringLiteral("http-scripted.mjs")));
        QVERIFY(m_scripted->port());
    }
    void cleanupTestCase() { m_scripted.reset(); }
    // Stopping replies must never make Qt report an error twice (or warn at all).
    void init() { TestSupport::failOnWarnings(); }

    // The part after the colon is handed to the server as its argument, and the transport name is
    // turned into the enum by the test.
    void realServers_data()
    {
        QTest::addColumn<QString>("server"); // "sdk:<mode>" or "everything:<mode>"
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("path");
        QTest::newRow("SDK, stateful Streamable HTTP")
            << QStringLiteral("sdk:streamable") << QStringLiteral("streamable-http")
            << QStringLiteral("/mcp");
        QTest::newRow("SDK, JSON responses")
            << QStringLiteral("sdk:streamable-json") << QStringLiteral("streamable-http")
            << QStringLiteral("/mcp");
        QTest::newRow("SDK, legacy SSE")
            << QStringLiteral("sdk:sse") << QStringLiteral("sse") << QStringLiteral("/sse");
        QTest::newRow("everything, Streamable HTTP")
            << QStringLiteral("everything:streamableHttp") << QStringLiteral("streamable-http")
            << QStringLiteral("/mcp");
        QTest::newRow("everything, legacy SSE")
            << QStringLiteral("everything:sse") << QStringLiteral("sse") << QStringLiteral("/sse");
    }

    void realServers()
    {
        QFETCH(QString, server);
        QFETCH(QString, transport);
        QFETCH(QString, path);
        // Takes all that follows the first colon: "sdk:streamable-json" gives "streamable-json".
        const QString mode = server.section(u':', 1);
        // Only one of the two is filled, but both are declared out here, ahead of the session
        // fixture, so that the server outlives the branch that starts it and is stopped after the
        // fixture is gone.
        std::unique_ptr<FixtureProcess> sdk;
        std::unique_ptr<EverythingHttp> everything;
        quint16 port = 0;
        if (server.startsWith(u"sdk")) {
            sdk = std::make_unique<FixtureProcess>(
                TestSupport::fixture(QStringLiteral("sdk-http-server.mjs")), QStringList {mode});
            port = sdk->port();
        } else {
            everything = std::make_unique<EverythingHttp>(mode);
            port = everything->port;
        }
        QVERIFY(port);
        SessionFixture f;
        auto result = TestSupport::await(
            f.registry.openConnection(httpConfig(*transportFromString(transport),
                QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path))));
        QVERIFY2(result, TestSupport::why(result));
        QVERIFY(f.send(result->connectionId, QStringLiteral("ping")));
        auto tools = f.send(result->connectionId, QStringLiteral("tools/list"), Json::object());
        QVERIFY2(tools, TestSupport::why(tools));
        QVERIFY(!tools->at("tools").empty());
        TestSupport::await(f.registry.closeConnection(result->connectionId));
    }

    // Checks which headers go with which request. No protocol is fixed in the config, so the
    // client first probes for the stateless revision and then falls back to initialize.
    void headersSessionAndVersion()
    {
        SessionFixture f;
        ConnectionConfig config
            = httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/no-stream")));
        config.http.headers = {{QStringLiteral("X-Team"), QStringLiteral("blue")}};
        config.http.authMode = AuthMode::Bearer;
        // The blanks around the token are deliberate: the header expected below is "Bearer tok-1",
        // so the token has to be trimmed.
        config.http.bearerToken = QStringLiteral("  tok-1  ");
        auto session = f.open(config);
        QVERIFY2(session, TestSupport::why(session));
        QVERIFY(f.send((*session)->id, QStringLiteral("ping")));
        QVERIFY(messages(*session, QStringLiteral("error")).isEmpty()); // 405: no stream, no error

        QJsonArray posts;
        for (const QJsonValue &entry : requestLog(*m_scripted)) {
            if (entry[u"path"].toString() == u"/no-stream"
                && entry[u"method"].toString() == u"POST")
                posts.append(entry);
        }
        // The probe of the stateless revision, which this server does not speak, then
        // initialize, initialized and ping.
        QCOMPARE(posts.size(), 4);
        // Taking the probe out shifts the others down: posts[0] is then initialize, posts[1] the
        // initialized notification and posts[2] the ping.
        const QJsonObject probe = posts.takeAt(0)[u"headers"].toObject();
        QCOMPARE(probe[u"mcp-protocol-version"].toString(), u"2026-07-28"_s);
        QCOMPARE(probe[u"mcp-method"].toString(), u"server/discover"_s);
        // Initialize cannot name a protocol version or a session, as both are only settled by its
        // answer.
        const QJsonObject first = posts[0][u"headers"].toObject();
        QVERIFY(!first.contains(u"mcp-protocol-version"));
        QVERIFY(!first.contains(u"mcp-method"));
        QVERIFY(!first.contains(u"mcp-session-id"));
        QCOMPARE(first[u"authorization"].toString(), QStringLiteral("Bearer tok-1"));
        QCOMPARE(first[u"x-team"].toString(), QStringLiteral("blue"));
        QCOMPARE(
            first[u"accept"].toString(), QStringLiteral("application/json, text/event-stream"));
        // From the initialized notification on, each request has to repeat the agreed version and
        // the session id that the server handed out.
        for (int i = 1; i < 3; ++i) {
            const QJsonObject later = posts[i][u"headers"].toObject();
            QCOMPARE(later[u"mcp-protocol-version"].toString(), QStringLiteral("2025-11-25"));
            QCOMPARE(later[u"mcp-session-id"].toString(), QStringLiteral("session-1"));
        }
    }

    void blankBearerSendsNoAuthorization()
    {
        SessionFixture f;
        ConnectionConfig config = httpConfig(
            Transport::StreamableHttp, m_scripted->url(QStringLiteral("/no-stream?blank")));
        config.http.authMode = AuthMode::Bearer;
        // Trimmed, this token is empty, and then the header has to be left out rather than sent as
        // "Bearer" with nothing after it.
        config.http.bearerToken = QStringLiteral("   ");
        QVERIFY(f.open(config));
        // The record still holds the requests of the test before, which sent "Bearer tok-1" to the
        // same path, so that value is let through. A missing header is not a string and passes as
        // well.
        for (const QJsonValue &entry : requestLog(*m_scripted)) {
            if (entry[u"path"].toString() == u"/no-stream"
                && entry[u"headers"][u"authorization"].isString()
                && entry[u"headers"][u"authorization"].toString() != u"Bearer tok-1")
                QFAIL("a blank token was sent");
        }
    }

    // The server ends the client's stream and answers 500 to each attempt to open it again. After
    // two attempts the client gives up on the stream, but not on the session.
    void endedStreamIsReopenedTwiceThenGivenUp()
    {
        SessionFixture f;
        auto session = f.open(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/stream-ends"))));
        QVERIFY(session);
        // The waits before the two attempts add up to at least 2.5 seconds, hence a limit longer
        // than the default.
        QTRY_VERIFY_WITH_TIMEOUT(
            messages(*session, QStringLiteral("error"))
                .contains(QStringLiteral("Maximum reconnection attempts (2) exceeded.")),
            10000);
        const QStringList errors = messages(*session, QStringLiteral("error"));
        QCOMPARE(
            errors.count(QStringLiteral(
                "Failed to reconnect SSE stream: Streamable HTTP error: Failed to open SSE stream: Internal Server Error")),
            2);
        QList<int> gets;
        for (const QJsonValue &entry : requestLog(*m_scripted)) {
            if (entry[u"path"].toString() == u"/stream-ends"
                && entry[u"method"].toString() == u"GET")
                gets << entry[u"at"].toInt();
        }
        // One GET that opened the stream and two that tried again. The second wait has to be
        // longer than the first: GETs at 0, 1000 and 2500 ms would just pass, at 0, 1000 and 2000
        // ms they would not.
        QCOMPARE(gets.size(), 3);
        QVERIFY2(gets[1] - gets[0] >= 1000 && gets[2] - gets[1] >= 1500,
            qPrintable(
                QStringLiteral("GETs at %1, %2 and %3 ms").arg(gets[0]).arg(gets[1]).arg(gets[2])));
        QVERIFY(f.send((*session)->id, QStringLiteral("ping"))); // POSTs still work
    }

    // After the stream ends, the client opens it again and names the last event it received, so
    // the server can go on from there.
    void serverRetryAndLastEventId()
    {
        SessionFixture f;
        auto session = f.open(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/resume"))));
        QVERIFY(session);
        QTRY_VERIFY(messages(*session, QStringLiteral("notifications/message")).size() == 1);
        QJsonArray gets;
        // The condition is evaluated again on each try and reads the whole record each time, so
        // the list has to be emptied first or the same GETs would be counted twice. It is declared
        // outside because the checks below use the final list.
        QTRY_VERIFY([&] {
            gets = {};
            for (const QJsonValue &entry : requestLog(*m_scripted)) {
                if (entry[u"path"].toString() == u"/resume"
                    && entry[u"method"].toString() == u"GET")
                    gets.append(entry);
            }
            return gets.size() == 2;
        }());
        QCOMPARE(gets[1][u"headers"][u"last-event-id"].toString(), QStringLiteral("evt-7"));
        // Only the shortest wait is checked; a slow machine may take longer without failing the
        // test.
        QVERIFY(gets[1][u"at"].toInt() - gets[0][u"at"].toInt() >= 200);
    }

    // The code is the HTTP status where the status is the failure, and -1 where the answer came
    // with a good status but cannot be used.
    void postFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        QTest::newRow("500 with a body")
            << QStringLiteral("/post-fails")
            << QStringLiteral("Streamable HTTP error: Error POSTing to endpoint: database is down")
            << 500;
        QTest::newRow("unexpected content type")
            << QStringLiteral("/wrong-type")
            << QStringLiteral("Streamable HTTP error: Unexpected content type: text/html") << -1;
    }

    // Connecting works on both paths and only the ping fails. The same text has to reach the
    // caller and the session's log.
    void postFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        QFETCH(int, code);
        SessionFixture f;
        auto session = f.open(httpConfig(Transport::StreamableHttp, m_scripted->url(path)));
        QVERIFY(session);
        auto ping = f.send((*session)->id, QStringLiteral("ping"));
        QCOMPARE(ping.error().message, error);
        // The failed ping has to be the newest entry, so nothing may be sent between the ping and
        // this line.
        const EventEntry &logged = *(*session)->notifications().back();
        QCOMPARE(logged.error->code, std::optional<int>(code));
        QVERIFY(messages(*session, QStringLiteral("error"))
                    .contains(error)); // recorded through onerror too
    }

    // A server that forgot the session (it restarted) answers 404: a new session is started,
    // the request sent again and both logged; a second 404 fails the request. Closing ends
    // the session with DELETE.
    void forgottenSessionIsStartedAgain()
    {
        SessionFixture f;
        ConnectionConfig config
            = httpConfig(Transport::StreamableHttp, m_scripted->url(u"/expiring"_s));
        // With the protocol fixed there is no probe, so the list of requests below begins with
        // initialize.
        config.protocol = u"2025-11-25"_s;
        auto session = f.open(config);
        VERIFY_OK(session);
        const QString id = (*session)->id;
        VERIFY_OK(f.send(id, u"ping"_s)); // the server forgets its sessions after this one
        VERIFY_OK(f.send(id, u"logging/setLevel"_s, Json {{"level", "debug"}}));
        const QStringList log = SessionFixture::methods(*session);
        QVERIFY2(log.contains(u"system/session"_s), qPrintable(log.join(u", "_s)));
        // Once for the connect and once for the new session.
        QCOMPARE(log.count(u"outgoing/initialize"_s), 2);
        QVERIFY(messages(*session, u"error"_s).isEmpty());
        TestSupport::await(f.registry.closeConnection(id));

        QStringList wire;
        // GETs are left out, so the expected list does not depend on when the client opens its own
        // stream.
        for (const QJsonValue &entry : requestLog(*m_scripted))
            if (entry[u"path"].toString() == u"/expiring" && entry[u"method"].toString() != u"GET")
                wire << entry[u"method"].toString() + u' ' + entry[u"body"][u"method"].toString()
                        + u' ' + entry[u"headers"][u"mcp-session-id"].toString();
        // Each item is HTTP method, JSON-RPC method and session id. Initialize ends in a blank
        // because it has no session id yet, and DELETE is followed by two because it has no
        // JSON-RPC method. logging/setLevel appears twice: refused under s-1, then sent again
        // under s-2.
        const QStringList expected {u"POST initialize "_s, u"POST notifications/initialized s-1"_s,
            u"POST ping s-1"_s, u"POST logging/setLevel s-1"_s, u"POST initialize "_s,
            u"POST notifications/initialized s-2"_s, u"POST logging/setLevel s-2"_s,
            u"DELETE  s-2"_s};
        QCOMPARE(wire.join(u" | "_s), expected.join(u" | "_s));

        config.http.url = m_scripted->url(u"/expiring-always"_s);
        auto refused = f.open(config);
        VERIFY_OK(refused);
        auto ping = f.send((*refused)->id, u"ping"_s);
        QVERIFY(!ping);
        QVERIFY2(ping.error().message.contains(u"session not found"_s),
            qPrintable(ping.error().message));
        // One connect and one new start; a third would mean that the client keeps starting
        // sessions for a server that never accepts them.
        QCOMPARE(SessionFixture::methods(*refused).count(u"outgoing/initialize"_s), 2);
    }

    // A server that goes away is a lost connection, as a local server that exits: once its
    // own stream cannot be opened again, or where it has none, a refused request ends it.
    void serverThatGoesAwayIsALostConnection()
    {
        // This test stops its server, so it cannot use the one shared with the other tests.
        SessionFixture f;
        auto server = std::make_unique<FixtureProcess>(
            TestSupport::fixture(QStringLiteral("http-scripted.mjs")));
        ConnectionConfig config
            = httpConfig(Transport::StreamableHttp, server->url(u"/no-stream"_s));
        config.protocol = u"2025-11-25"_s;
        auto session = f.open(config);
        VERIFY_OK(session);
        const QString id = (*session)->id;
        // Set up before the server is stopped, so that the signal cannot be missed.
        QSignalSpy lost(&f.registry, &SessionRegistry::connectionLost);
        server.reset();
        QVERIFY(!f.send(id, u"ping"_s));
        // The loss may be reported a little after the request has failed, hence the wait; it must
        // be reported once only.
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(lost.first().at(0).toString(), id);
        QCOMPARE(lost.first().at(1).toString(),
            SessionRegistry::connectionLostText() + u" (the server refused the connection)"_s);
    }

    // A session id must be visible ASCII: anything else would be echoed into every request.
    void sessionIdsOtherThanVisibleAsciiAreRefused_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("control character") << 0;
        QTest::newRow("DEL") << 1;
        QTest::newRow("non-ASCII") << 2;
        QTest::newRow("space") << 3;
        QTest::newRow("bare CR") << 4;
        QTest::newRow("NUL") << 5;
    }
    void sessionIdsOtherThanVisibleAsciiAreRefused()
    {
        QFETCH(int, variant);
        SessionFixture f;
        // The variant number travels in the query, and the server picks the session id to answer
        // with from it.
        ConnectionConfig config = httpConfig(Transport::StreamableHttp,
            m_scripted->url(u"/bad-session?v="_s + QString::number(variant)));
        config.protocol = u"2025-11-25"_s;
        auto session = f.open(config);
        QVERIFY(!session);
        QCOMPARE(session.error().message, StreamableHttpTransport::invalidSessionIdError().message);
    }

    // Events that only carry an id (a priming event) are no messages; a JSON answer larger
    // than the bound fails its request with the bound named, and the connection stands.
    void primingEventsAndTheAnswerBound()
    {
        SessionFixture f;
        auto primed = f.open(httpConfig(Transport::StreamableHttp, m_scripted->url(u"/primed"_s)));
        VERIFY_OK(primed);
        VERIFY_OK(f.send((*primed)->id, u"ping"_s));
        QVERIFY(messages(*primed, u"error"_s).isEmpty());

        auto huge
            = f.open(httpConfig(Transport::StreamableHttp, m_scripted->url(u"/huge-answer"_s)));
        VERIFY_OK(huge);
        auto ping = f.send((*huge)->id, u"ping"_s);
        QVERIFY(!ping);
        // The expected text is built from the transport's own limit, so changing the limit does
        // not break the test.
        QCOMPARE(ping.error().message,
            Platform::HttpBody::tooLargeText(StreamableHttpTransport::kMaxMessageBytes));
        VERIFY_OK(f.send((*huge)->id, u"logging/setLevel"_s, Json {{"level", "debug"}}));
    }

    // The server may answer a POST with an array of messages, and each is handled in the order it
    // stands there.
    void jsonArrayDeliversEveryMessageInOrder()
    {
        SessionFixture f;
        auto session = f.open(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/batch"))));
        QVERIFY(session);
        QVERIFY(f.send((*session)->id, QStringLiteral("ping")));
        const QStringList log = SessionFixture::methods(*session);
        // Only the last two entries are compared, as connecting has logged its own before them.
        // The notification has to stand ahead of the ping.
        QCOMPARE(log.mid(log.size() - 2),
            (QStringList {QStringLiteral("incoming/notifications/message"),
                QStringLiteral("outgoing/ping")}));
    }

    // A 401 leads to one call of authorize(), after which the request is sent again with the new
    // token.
    void authorization()
    {
        SessionFixture f;
        StubProvider provider;
        auto session = TestSupport::await(f.registry.openSession(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/auth"))),
            &provider));
        QVERIFY2(session, TestSupport::why(session));
        QCOMPARE(provider.calls, 1);
        // The test configures no scope, so this one has to come from the server's refusal.
        QCOMPARE(provider.lastScope, std::optional<QString>(QStringLiteral("mcp:read")));
        QCOMPARE(
            provider.lastMetadata->path(), QStringLiteral("/.well-known/oauth-protected-resource"));

        // This path refuses the new token too. The count of one call shows that a second 401 ends
        // the attempt instead of asking for authorization over and over.
        StubProvider refused;
        auto again = TestSupport::await(f.registry.openSession(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/auth-always"))),
            &refused));
        QVERIFY(!again);
        QCOMPARE(again.error().message,
            QStringLiteral(
                "Streamable HTTP error: Server returned 401 after successful authentication"));
        QCOMPARE(refused.calls, 1);
    }

    void legacyFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("endpoint of another origin")
            << m_scripted->url(QStringLiteral("/legacy-other-origin"))
            << QStringLiteral(
                   "Endpoint origin does not match connection origin: http://elsewhere.example:8080");
        // The record of requests is served as JSON, which makes it a handy URL that exists but is
        // no event stream.
        QTest::newRow("not an event stream")
            << m_scripted->url(QStringLiteral("/log"))
            << QStringLiteral("SSE error: Invalid content type, expected \"text/event-stream\"");
        QTest::newRow("missing") << m_scripted->url(QStringLiteral("/nothing-here"))
                                 << QStringLiteral("SSE error: Non-200 status code (404)");
        QTest::newRow("not running") << QStringLiteral("http://127.0.0.1:1/sse")
                                     << QStringLiteral("SSE error: Connection refused");
        QTest::newRow("invalid URL")
            << QStringLiteral("not a url") << QStringLiteral("Invalid URL: not a url");
    }

    void legacyFailures()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        SessionFixture f;
        auto result
            = TestSupport::await(f.registry.openConnection(httpConfig(Transport::Sse, url)));
        QVERIFY(!result);
        QCOMPARE(result.error().message, error);
        // A connect that fails must not leave its id behind in the registry.
        QCOMPARE(f.registry.connectionIds(), QStringList());
    }

    // The server accepts the stream but never names the address to post to. start() has to end by
    // itself, and a later send() has to fail at once rather than wait for that address.
    void legacyGivesUpWithoutAnEndpoint()
    {
        // Declared before the transport, which keeps a pointer to it, so that it is destroyed
        // after the transport.
        Platform::HttpClient http(Platform::PermissionTables::standard());
        LegacySseTransport::Options options;
        options.url = QUrl(m_scripted->url(QStringLiteral("/legacy-silent")));
        options.endpointTimeoutMs = 300;
        LegacySseTransport transport(&http, options);
        auto started = TestSupport::await(transport.start());
        QVERIFY(!started);
        // Only the beginning is compared, which leaves the wording of the time that follows open.
        QVERIFY2(started.error().message.startsWith(
                     QStringLiteral("SSE error: no \"endpoint\" event arrived within")),
            qPrintable(started.error().message));
        QCOMPARE(TestSupport::await(transport.send(Json::object())).error().message,
            QStringLiteral("Not connected"));
    }

    void closingFailsTheRequestInFlight()
    {
        SessionFixture f;
        auto session = f.open(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/slow"))));
        QVERIFY(session);
        const QString id = (*session)->id;
        std::optional<Result<Json>> outcome;
        // The captured references live in the lambda object, not in the coroutine, so the lambda
        // needs a name and has to outlive the task. Calling it as a temporary would leave the
        // coroutine reading a destroyed object after its first suspension.
        auto pending = [&]() -> QCoro::Task<> {
            outcome = co_await f.registry.sendRequest(id, QStringLiteral("ping"));
        };
        auto task = pending();
        // Gives the ping time to reach the server, so that it is already part of the count taken
        // next.
        QTest::qWait(100);
        const int before = requestLog(*m_scripted).size();
        TestSupport::await(f.registry.closeConnection(id));
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(!*outcome);
        // Time for a stray request, such as a cancellation of the ping, to arrive and spoil the
        // count below.
        QTest::qWait(200);
        // Nothing more but the DELETE that ends the session.
        const QJsonArray after = requestLog(*m_scripted);
        QCOMPARE(after.size(), before + 1);
        QCOMPARE(after.last()[u"method"].toString(), u"DELETE"_s);
        QCOMPARE(after.last()[u"headers"][u"mcp-session-id"].toString(), u"slow-1"_s);
    }

    // A request's time-out ends it even while its POST is still waiting for an answer, and the
    // exchange is aborted; initialize times out the same way but is never cancelled.
    void timeOutWhileThePostHangs()
    {
        // The time-out is in milliseconds, so 400 appears as "0.4 seconds" in the messages below.
        SessionFixture f(400);
        auto session = f.open(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/slow"))));
        QVERIFY2(session, TestSupport::why(session));
        std::optional<Result<Json>> outcome;
        auto pending = [&]() -> QCoro::Task<> {
            outcome = co_await f.registry.sendRequest((*session)->id, QStringLiteral("ping"));
        };
        auto task = pending();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
        QCOMPARE(outcome->error().message,
            QStringLiteral("MCP error -32001: Request timed out after 0.4 seconds"));
        // Aborting the exchange is the client's own doing and must not be logged as an error.
        QVERIFY(!messages(*session, QStringLiteral("error"))
                     .join(u' ')
                     .contains(QStringLiteral("cancelled")));

        auto connect = TestSupport::await(f.registry.openConnection(
            httpConfig(Transport::StreamableHttp, m_scripted->url(QStringLiteral("/hang-all")))));
        QVERIFY(!connect);
        QCOMPARE(connect.error().message,
            QStringLiteral("MCP error -32001: Request timed out after 0.4 seconds"));
        QTest::qWait(200);
        // Looks at the whole record, not at one path, so a test placed earlier must not cancel
        // requests on the shared server. A cancellation on /hang-all weighs 100: one for the ping
        // gives 1, one more for initialize would give 101, and the check for 1 tells them apart.
        int cancellations = 0;
        for (const QJsonValue &entry : requestLog(*m_scripted)) {
            if (entry[u"body"][u"method"].toString() == u"notifications/cancelled")
                cancellations += entry[u"path"].toString() == u"/hang-all" ? 100 : 1;
        }
        QCOMPARE(cancellations, 1); // the ping's, and none for initialize
    }

    // A refusal of the legacy stream (a status or content type it cannot use) ends it for good;
    // only a stream that could not be reached is tried again.
    void legacyStreamRefusedIsNotReopened()
    {
        Platform::HttpClient http(Platform::PermissionTables::standard());
        LegacySseTransport::Options options;
        options.url = QUrl(m_scripted->url(QStringLiteral("/legacy-ends")));
        // Short, so that the wait of 500 ms further down would leave room for several more
        // attempts if the client made them.
        options.reconnectDelayMs = 50;
        LegacySseTransport transport(&http, options);
        QStringList errors;
        QObject::connect(&transport, &McpTransport::errorOccurred, &transport,
            [&](const Error &error) { errors << error.message; });
        auto started = TestSupport::await(transport.start());
        QVERIFY2(started, TestSupport::why(started));
        QTRY_VERIFY(errors.contains(QStringLiteral("SSE error: Non-200 status code (500)")));
        QTest::qWait(500);
        // Two are expected: the GET whose stream ended, and the one attempt that was refused with
        // 500.
        int gets = 0;
        for (const QJsonValue &entry : requestLog(*m_scripted))
            gets += entry[u"path"].toString() == u"/legacy-ends"
                && entry[u"method"].toString() == u"GET";
        QCOMPARE(gets, 2);
        QCOMPARE(errors.count(QStringLiteral("SSE error: Non-200 status code (500)")), 1);
        TestSupport::await(transport.close());
    }

    // The last event id changes only when an event is dispatched; a huge retry is the longest
    // wait, not none.
    void sseParserLastEventIdAndRetry_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("lastEventId");
        QTest::addColumn<QList<int>>("retries");
        // The blank line dispatches the first event and makes its id count. The second event is
        // never closed by a blank line, so 6 is not taken over and the id stays 5.
        QTest::newRow("broken after an id")
            << "id: 5\ndata: x\n\nid: 6\ndata: y\n"_ba << QStringLiteral("5") << QList<int> {};
        // There is no data and so no event to deliver, but the blank line still takes over the id.
        QTest::newRow("id-only event") << "id: 5\n\n"_ba << QStringLiteral("5") << QList<int> {};
        // The value does not fit an int and is cut to the largest one, 2147483647; the next row
        // sends that very number and has to get it unchanged.
        QTest::newRow("huge retry")
            << "retry: 99999999999999999999\n"_ba << QString() << QList<int> {2147483647};
        QTest::newRow("retry just fits")
            << "retry: 2147483647\n"_ba << QString() << QList<int> {2147483647};
    }

    void sseParserLastEventIdAndRetry()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, lastEventId);
        QFETCH(QList<int>, retries);
        SseParser parser;
        QList<int> seen;
        parser.onRetry = [&](int ms) { seen << ms; };
        parser.feed(stream);
        QCOMPARE(parser.lastEventId(), lastEventId);
        QCOMPARE(seen, retries);
    }

    // Every way of cutting one event stream into two chunks gives the same events.
    void sseParserChunking()
    {
        // Mixes the three line endings and the odd cases. Skipped without an event: the byte order
        // mark, the event with empty data, the comment, the retry that is not a number, the id
        // holding a NUL, and the last event, which no blank line closes. A lone "id" sets the id
        // back to empty, which is why "second" is reported without 42.
        const QByteArray stream
            = "\xEF\xBB\xBFid: primed\ndata:\n\n: comment\r\nretry: 2500\r\nretry: 12x\r\nid: a\0b\nid: 42\r\n"
              "event: message\ndata: {\"a\":\r\ndata: 1}\r\n\r\n"
              "data: second\rid\r\r"
              "event: endpoint\ndata:/messages?s=1\n\n"
              "data: trailing without blank line"_ba;
        // Both ends are included, so one chunk may be empty. Some cuts fall inside the byte order
        // mark or between CR and LF; a CR LF pair torn apart still has to count as one line end,
        // or the first of the two data lines would be dispatched alone.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            SseParser parser;
            QStringList events;
            QList<int> retries;
            parser.onEvent = [&](const SseEvent &e) {
                events << e.type + u'|' + QString::fromUtf8(e.data) + u'|' + e.lastEventId;
            };
            parser.onRetry = [&](int ms) { retries << ms; };
            parser.feed(stream.first(cut));
            parser.feed(stream.sliced(cut));
            // The two data lines are joined by a line feed, and "/messages?s=1" shows that the
            // blank after the colon is optional.
            QCOMPARE(events,
                (QStringList {QStringLiteral("message|{\"a\":\n1}|42"),
                    QStringLiteral("message|second|"), QStringLiteral("endpoint|/messages?s=1|")}));
            QCOMPARE(retries, QList<int> {2500});
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpTransports)
#include "tst_httptransports.moc"
