/*
 * Runs the MCP client against server processes started with scripted behaviour and compares the
 * outcome with exact messages and log contents. Most tests open a session through SessionFixture,
 * send requests by the session's id, then read the session's notification log, where
 * SessionFixture::methods gives one "direction/method" name per entry. The oversized-answer test
 * drives a McpClient directly, because it sets the transport's line bound itself. Each test builds
 * its own fixture or client, so no state passes between tests. Entries that may come after a call
 * has returned are awaited with the QTRY macros; a plain check there would race the server.
 */
#include "core/transports/hoststdiotransport.h"
#include "core/mcp/mcpclient.h"
#include "core/jsonparser.h"
#include "tests/core/sessionfixture.h"

#include <QtTest>

// The protocol engine against a scripted server, seen through the session that owns it.
using namespace Qt::StringLiterals;

class TestMcpClient : public QObject
{
    Q_OBJECT

private slots:
    // The whole opening exchange in one place. The checks on the log work by position: the exact
    // order is compared first, and only then are the front entry, entry 1 and the back entry read
    // as the probe, "initialize" and "connected".
    void handshake()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("instructions=Use%20me")));
        QVERIFY2(session, TestSupport::why(session));
        ConnectionSession *s = *session;
        QCOMPARE(s->serverInfo->name, QStringLiteral("fixture"));
        QCOMPARE(s->serverInfo->title, std::optional<QString>(QStringLiteral("Fixture Server")));
        // Capabilities outside the protocol's list are dropped.
        QCOMPARE(toJsonText(s->capabilities),
            std::string(R"({"tools":{"listChanged":true},"logging":{}})"));
        // The text comes back with its percent escape as written; nothing on the way decodes it.
        QCOMPARE(s->instructions, std::optional<QString>(QStringLiteral("Use%20me")));
        QCOMPARE(s->client()->protocolVersion(), QStringLiteral("2025-11-25"));
        // Every message of the handshake, the probe for the stateless revision first.
        QCOMPARE(SessionFixture::methods(s),
            (QStringList {u"outgoing/server/discover"_s, u"outgoing/initialize"_s,
                u"outgoing/notifications/initialized"_s, u"system/connected"_s}));
        QCOMPARE(*s->notifications().back()->message, QStringLiteral("Connected to fixture"));
        // The front entry is the server/discover probe. The server answers it with -32601,
        // JSON-RPC's "method not found", and the connection still goes on to "initialize". The
        // probe offers its own protocol version in "_meta", which differs from the version finally
        // agreed on above.
        QCOMPARE(s->notifications().front()->error->code, std::optional<int>(-32601));
        QCOMPARE(jsonStringMember(jsonObjectMember(*s->notifications().front()->request, "_meta"),
                     "io.modelcontextprotocol/protocolVersion"),
            u"2026-07-28"_s);
        const EventEntry &init = *s->notifications().at(1);
        QCOMPARE(
            toJsonText(init.response->at("serverInfo").at("name")), std::string("\"fixture\""));
        // The first operand is made a std::string so that + joins text, and the version comes from
        // kVersion so that a version bump needs no change here.
        QCOMPARE(toJsonText(init.request->at("clientInfo")),
            std::string(R"({"name":"ostrakon","version":")") + kVersion + "\"}");
    }

    // Each row is one version the server claims and whether the client should take it: two older
    // known ones pass, an unknown one is refused.
    void versionNegotiation_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2024-11-05") << QStringLiteral("2024-11-05") << true;
        QTest::newRow("2024-10-07") << QStringLiteral("2024-10-07") << true;
        QTest::newRow("1999-01-01") << QStringLiteral("1999-01-01") << false;
    }

    void versionNegotiation()
    {
        QFETCH(QString, version);
        QFETCH(bool, accepted);
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("version=") + version));
        QCOMPARE(bool(session), accepted);
        // A refused version has to leave nothing behind: no registered connection and no child
        // process. The process ends asynchronously, so its count is polled.
        if (!accepted) {
            QCOMPARE(session.error().message,
                QStringLiteral("Server's protocol version is not supported: ") + version);
            QCOMPARE(f.registry.connectionIds(), QStringList());
            QTRY_COMPARE(f.runner.childCount(), 0); // the server was stopped
        }
    }

    // A notification the server sends before the handshake is over must be neither lost nor held
    // back until after "initialize" in the log.
    void notificationsDuringTheHandshakeComeFirst()
    {
        SessionFixture f;
        auto session
            = f.open(SessionFixture::fixture(QStringLiteral("notify-early stderr=booting")));
        QVERIFY(session);
        // Standard error and standard output are separate pipes: the stderr entry may come on
        // either side of the handshake's own entries, but the notification comes before them.
        QTRY_VERIFY(SessionFixture::methods(*session).contains(QStringLiteral("incoming/stderr")));
        QStringList log = SessionFixture::methods(*session);
        log.removeAll(QStringLiteral("incoming/stderr"));
        // The probe is taken out too, so this test says nothing about whether the notification is
        // logged before or after it.
        log.removeAll(u"outgoing/server/discover"_s);
        QCOMPARE(log,
            (QStringList {QStringLiteral("incoming/notifications/message"),
                QStringLiteral("outgoing/initialize"),
                QStringLiteral("outgoing/notifications/initialized"),
                QStringLiteral("system/connected")}));
        // The index found in the list of names is used on the notifications themselves, which
        // relies on both having the same length and order.
        const EventEntry &message
            = *(*session)->notifications().at(SessionFixture::methods(*session).indexOf(
                QStringLiteral("incoming/notifications/message")));
        QCOMPARE(message.level, std::optional<QString>(QStringLiteral("info")));
    }

    // Requests can also go from server to client. The fixture asks three things and reports each
    // reply back in a "fixture/answer" notification holding the method asked and the response
    // received, so the replies are checked as the server saw them.
    void serverRequestsAreAnswered()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("server-requests")));
        QVERIFY(session);
        // All three reports must be in before the loop below, or a missing one would read as an
        // empty string from the map.
        QTRY_COMPARE(
            SessionFixture::methods(*session).count(QStringLiteral("incoming/fixture/answer")), 3);
        QMap<QString, std::string> answers;
        for (const SharedEventEntry &shared : (*session)->notifications()) {
            const EventEntry &entry = *shared;
            if (entry.method == u"fixture/answer") {
                Json response = entry.params->at("response");
                // The id belongs to the server's own numbering, so it is removed before the text
                // is compared. The member order still counts: "jsonrpc" has to come before "error"
                // or "result".
                response.erase("id");
                answers[jsonToQString(entry.params->at("asked"))] = toJsonText(response);
            }
        }
        // What the server asked and what it was told are in the log too.
        const auto asked
            = std::find_if((*session)->notifications().cbegin(), (*session)->notifications().cend(),
                [](const SharedEventEntry &entry) { return entry->method == u"roots/list"; });
        // Checked before the dereferences below, since QVERIFY leaves the test on failure.
        QVERIFY(asked != (*session)->notifications().cend());
        QCOMPARE((*asked)->direction, EventDirection::Incoming);
        QCOMPARE(toJsonText(*(*asked)->response), std::string(R"({"roots":[]})"));
        // A request the client does not support still gets a reply, an error with -32601, so the
        // server is not left waiting.
        QCOMPARE(answers[QStringLiteral("sampling/createMessage")],
            std::string(
                R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"}})"));
        QCOMPARE(answers[QStringLiteral("roots/list")],
            std::string(R"({"jsonrpc":"2.0","result":{"roots":[]}})"));
        QCOMPARE(answers[QStringLiteral("ping")], std::string(R"({"jsonrpc":"2.0","result":{}})"));
    }

    // Progress for no request under way is no error: noted once per token, as a notification.
    void strayProgressIsNotedOncePerToken()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("stray-progress")));
        QVERIFY(session);
        // Three strays with only two distinct tokens give two entries. Reaching two is not enough
        // by itself, as the third may still be on its way; hence the ping and the second count.
        QTRY_COMPARE(SessionFixture::methods(*session).count(
                         QStringLiteral("incoming/notifications/progress")),
            2);
        QVERIFY(f.send((*session)->id, u"ping"_s)); // the third stray has come meanwhile
        QCOMPARE(SessionFixture::methods(*session).count(
                     QStringLiteral("incoming/notifications/progress")),
            2);
        QVERIFY(!SessionFixture::methods(*session).contains(QStringLiteral("system/error")));
    }

    // An answer that breaks the message format does not settle its request: the line is reported
    // as an error, the request stays pending until its time runs out, and the server is then told
    // of the cancellation.
    void invalidResponseTimesOutAndCancels()
    {
        // The argument is the default request time-out in milliseconds: 300 appears as "0.3
        // seconds" in the message and as {"timeout":300} in the logged error.
        SessionFixture f(300);
        auto session = f.open(SessionFixture::fixture(QStringLiteral("extra-member")));
        QVERIFY(session);
        const QString id = (*session)->id;
        auto ping = f.send(id, QStringLiteral("ping"));
        QVERIFY(!ping);
        QCOMPARE(ping.error().message,
            QStringLiteral("MCP error -32001: Request timed out after 0.3 seconds"));
        QCOMPARE(ping.error().name, QStringLiteral("McpRequestError"));
        // The caller's error has the code in its message only; the log entry checked below carries
        // -32001 as a code of its own.
        QVERIFY(!ping.error().code);
        // The bad line was reported, the request logged with its error, the server told (the
        // ping is request 2, after the probe for the stateless revision and "initialize").
        const QStringList log = SessionFixture::methods(*session);
        QVERIFY(log.contains(QStringLiteral("system/error")));
        QTRY_VERIFY(SessionFixture::methods(*session).contains(
            QStringLiteral("incoming/fixture/cancelled")));
        QVERIFY(SessionFixture::methods(*session).contains(
            QStringLiteral("outgoing/notifications/cancelled")));
        for (const SharedEventEntry &shared : (*session)->notifications()) {
            const EventEntry &entry = *shared;
            if (entry.method == u"ping") {
                QCOMPARE(entry.error->code, std::optional<int>(-32001));
                QCOMPARE(toJsonText(*entry.error->data), std::string(R"({"timeout":300})"));
            }
            // Ids count from 0: the probe is 0, "initialize" is 1, the ping is 2. The
            // "initialized" notification in between takes none.
            if (entry.method == u"fixture/cancelled")
                QCOMPARE(toJsonText(*entry.params),
                    std::string(
                        R"({"requestId":2,"reason":"MCP error -32001: Request timed out after 0.3 seconds"})"));
        }
    }

    // Cancelling tells the server; its answer racing the cancellation is dropped quietly.
    void cancelledCallsAnswerLate()
    {
        SessionFixture f;
        auto session
            = f.open(SessionFixture::fixture(QStringLiteral("slow=echo answer-cancelled")));
        QVERIFY(session);
        AbortSignal cancel;
        // The lambda holds a copy of the signal, and aborting the copy cancels the call that was
        // given the original, so copies must share one state.
        QTimer::singleShot(50, [cancel] { cancel.abort(); });
        auto call = TestSupport::await(
            f.registry.sendRequest((*session)->id, QStringLiteral("tools/call"),
                Json {{"name", "echo"}, {"arguments", Json::object()}}, cancel));
        QVERIFY(!call);
        QCOMPARE(call.error().message, QStringLiteral("Cancelled."));
        QTRY_VERIFY(SessionFixture::methods(*session).contains(
            QStringLiteral("incoming/fixture/cancelled")));
        QVERIFY(SessionFixture::methods(*session).contains(
            QStringLiteral("outgoing/notifications/cancelled")));
        // The absence of an entry cannot be polled for, so a fixed wait gives the late answer time
        // to arrive before the log is searched for an error.
        QTest::qWait(200); // the late answer
        QVERIFY(!SessionFixture::methods(*session).contains(QStringLiteral("system/error")));
        // The connection is still good.
        QVERIFY(f.send((*session)->id, QStringLiteral("ping")));
    }

    // Whole numbers beyond the integer range are neither cast nor matched.
    void hugeIdsAndCodes()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("huge-numbers")));
        QVERIFY(session);
        auto ping = f.send((*session)->id, QStringLiteral("ping"));
        QVERIFY(!ping);
        // -32603 is JSON-RPC's internal error; it stands in the message where the server's own
        // code would not fit the integer range. The server's error text is kept.
        QCOMPARE(ping.error().message, QStringLiteral("MCP error -32603: huge"));
        bool reported = false;
        for (const SharedEventEntry &shared : (*session)->notifications()) {
            const EventEntry &entry = *shared;
            // Many entries have no message, so an empty string takes its place; once a match is
            // found the flag stays true. Only the start of the text is compared.
            reported = reported
                || entry.message.value_or(QString()).startsWith(
                    QStringLiteral("Received a response for an unknown message ID"));
        }
        QVERIFY(reported);
    }

    // An answer longer than the line bound fails its request at once, with that cause, whether
    // its id comes first (read from the line's start) or last (the oldest request is failed).
    void oversizedAnswerFailsItsRequest_data()
    {
        QTest::addColumn<QString>("flags");
        // Both rows ask for an answer of about 300000 bytes, far beyond the 4096 the transport is
        // given below.
        QTest::newRow("id first") << QStringLiteral("big-ping=300000");
        QTest::newRow("id last") << QStringLiteral("big-ping=300000 id-last");
    }

    void oversizedAnswerFailsItsRequest()
    {
        QFETCH(QString, flags);
        // The runner is declared before the client and so is destroyed after it; the transport is
        // given a pointer to the runner.
        Platform::ProcessRunner runner(Platform::PermissionTables::standard());
        McpClient client;
        HostStdioTransport::Options options;
        options.command = QStringLiteral("node");
        // Splitting at spaces makes each flag an argument of its own: the second row runs node
        // with the script, "big-ping=300000" and "id-last".
        options.args = QStringList {TestSupport::fixture(QStringLiteral("mcp-fixture.mjs"))}
            + flags.split(u' ');
        auto *transport = new HostStdioTransport(&runner, options, nullptr, 4096);
        QVERIFY(TestSupport::await(client.connect(transport)));
        auto ping = TestSupport::await(client.ping());
        QVERIFY(!ping);
        QCOMPARE(ping.error().message,
            QStringLiteral("The server wrote a line of more than 4096 bytes to standard output "
                           "without a line feed; the line was discarded."));
        QVERIFY(TestSupport::await(client.listTools(Json::object()))); // the connection goes on
        TestSupport::await(client.close());
    }

    // Progress gives a tool call its whole time again; without it the call times out, naming
    // the time the connection allows. The log keeps each progress notification.
    void progressRestartsTheClock_data()
    {
        QTest::addColumn<bool>("everything");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("progressCount");
        QTest::addColumn<QString>("error");
        // With the 400 ms limit set below, six steps of 150 ms take 900 ms, well over it, yet each
        // gap is within it. The call therefore succeeds only if progress restarts the clock; the
        // silent row does the same work and times out. The reference server's 1.2 seconds in 6
        // steps give gaps of 200 ms.
        QTest::newRow("progress") << false << u"{\"steps\":6,\"every\":150}"_s << 6 << QString();
        QTest::newRow("unknown total")
            << false << u"{\"steps\":4,\"every\":150,\"total\":false}"_s << 4 << QString();
        QTest::newRow("silent") << false << u"{\"steps\":6,\"every\":150,\"silent\":true}"_s << 0
                                << u"MCP error -32001: Request timed out after 0.4 seconds"_s;
        QTest::newRow("reference server")
            << true << u"{\"duration\":1.2,\"steps\":6}"_s << 6 << QString();
    }
    void progressRestartsTheClock()
    {
        QFETCH(bool, everything);
        QFETCH(QString, arguments);
        QFETCH(int, progressCount);
        QFETCH(QString, error);
        SessionFixture f(400);
        auto session
            = f.open(everything ? SessionFixture::everything() : SessionFixture::fixture());
        QVERIFY2(session, TestSupport::why(session));
        QList<Json> seen;
        const QString tool = everything ? u"trigger-long-running-operation"_s : u"steps"_s;
        Json params = {{"name", tool.toStdString()},
            {"arguments", *JsonParser::parse(arguments.toStdString())}};
        // The callback receives this call's progress, and std::nullopt means there is no cancel
        // signal. Capturing "seen" by reference is fine because the call is awaited before the
        // list goes out of scope.
        auto outcome = TestSupport::await(f.registry.sendRequest((*session)->id, u"tools/call"_s,
            params, std::nullopt, [&seen](const Json &progress) { seen.append(progress); }));
        QCOMPARE(bool(outcome), error.isEmpty());
        if (!outcome)
            QCOMPARE(outcome.error().message, error);
        QCOMPARE(seen.size(), progressCount);
        // Message text and "total" are checked for the fixture's own tool only, whose wording is
        // known here: after six steps the last message is "Step 6".
        if (!everything && progressCount > 0) {
            QCOMPARE(jsonToQString(seen.last().at("message")),
                u"Step "_s + QString::number(progressCount));
            // The one fixture row that mentions "total" sets it to false, so the word in the
            // arguments means the member must be missing from the progress.
            QCOMPARE(seen.last().contains("total"), !arguments.contains(u"total"_s));
        }
        // The call's own progress is shown by its view, not logged.
        QCOMPARE(SessionFixture::methods(*session).count(u"incoming/notifications/progress"_s), 0);
    }

    // A connection's own time-out holds over the default, and the message names it.
    void connectionTimeout()
    {
        SessionFixture f;
        ConnectionConfig config = SessionFixture::fixture(u"slow=echo"_s);
        // This value is in seconds, unlike the fixture's constructor argument, which is in
        // milliseconds.
        config.requestTimeout = 1;
        auto session = f.open(config);
        QVERIFY2(session, TestSupport::why(session));
        auto outcome = f.send((*session)->id, u"tools/call"_s, Json {{"name", "echo"}});
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().message, u"MCP error -32001: Request timed out after 1 second"_s);
    }

    // When "initialize" gets no answer, opening the session itself fails. This error does carry
    // its code, unlike that of the timed-out ping in invalidResponseTimesOutAndCancels.
    void handshakeTimeout()
    {
        SessionFixture f(300);
        auto session = f.open(SessionFixture::fixture(QStringLiteral("silent=initialize")));
        QVERIFY(!session);
        QCOMPARE(session.error().message,
            QStringLiteral("MCP error -32001: Request timed out after 0.3 seconds"));
        QCOMPARE(session.error().code, std::optional<int>(-32001));
    }

    // The error column holds the start of the expected message, not always all of it: the mismatch
    // row stops at the colon, and the details after it are checked separately.
    void toolOutputValidation_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error"); // empty: succeeds
        QTest::newRow("no output schema")
            << QByteArray(R"({"name":"echo","arguments":{"message":"hi"}})") << QString();
        QTest::newRow("text only")
            << QByteArray(R"({"name":"typed"})")
            << QStringLiteral(
                   "MCP error -32600: Tool typed has an output schema but did not return structured content");
        // A result that reports a tool failure is let through without structured content, although
        // a successful one from a tool with an output schema is not.
        QTest::newRow("isError without structured content")
            << QByteArray(R"({"name":"failing"})") << QString();
        QTest::newRow("matching structured content") << QByteArray(
            R"({"name":"typed","arguments":{"structured":{"count":3,"email":"a@example.com"}}})")
                                                     << QString();
        QTest::newRow("mismatching structured content")
            << QByteArray(
                   R"({"name":"typed","arguments":{"structured":{"count":"three","email":"not an email"}}})")
            << QStringLiteral(
                   "MCP error -32602: Structured content does not match the tool's output schema: ");
        QTest::newRow("task-based tool")
            << QByteArray(R"({"name":"background"})")
            << QStringLiteral(
                   "MCP error -32600: Tool \"background\" requires task-based execution");
        QTest::newRow("server error") << QByteArray(R"({"name":"missing"})")
                                      << QStringLiteral("MCP error -32602: Unknown tool: missing");
    }

    void toolOutputValidation()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        // The listing has to come before the call: it declares the output schemas against which
        // the client checks the results.
        QVERIFY(f.send((*session)->id, QStringLiteral("tools/list")));
        auto result = f.send((*session)->id, QStringLiteral("tools/call"), Json::parse(params));
        if (error.isEmpty()) {
            QVERIFY2(result, TestSupport::why(result));
        } else {
            QVERIFY(!result);
            QVERIFY2(result.error().message.startsWith(error), qPrintable(result.error().message));
        }
        // Both bad members must be named, so validation may not stop at the first problem.
        // "/email" also shows that the "format" keyword is enforced here, since the value is a
        // string and only its form is wrong.
        if (QTest::currentDataTag() == QByteArrayLiteral("mismatching structured content")) {
            QVERIFY(result.error().message.contains(QStringLiteral("/count")));
            QVERIFY(result.error().message.contains(QStringLiteral("/email")));
        }
    }

    // Output schemas in their own dialect (2020-12 by default), through a real server; one
    // that cannot be compiled leaves the other tools usable and its own results unchecked.
    void toolOutputSchemaDialects_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("structured");
        QTest::addColumn<QString>("error"); // empty: succeeds
        // The first item must be an integer and "items": false forbids any after it, so [1] passes
        // and the 2 in [1,2] is one too many.
        const QByteArray tuple
            = R"({"type":"object","properties":{"p":{"prefixItems":[{"type":"integer"}],"items":false}}})";
        QTest::newRow("prefixItems, no more items")
            << tuple << QByteArray(R"({"p":[1]})") << QString();
        QTest::newRow("prefixItems, an item too many")
            << tuple << QByteArray(R"({"p":[1,2]})") << u"MCP error -32602: "_s;
        // "ab" satisfies the referenced string type but has two characters where the sibling
        // "minLength" wants three. Draft-07 ignores keywords beside "$ref", so the row fails only
        // when read as 2020-12.
        const QByteArray sibling
            = "{\"type\":\"object\",\"$defs\":{\"s\":{\"type\":\"string\"}},\"properties\":{\"n\":{\"$ref\":\"#/$defs/s\",\"minLength\":3}}}";
        QTest::newRow("$ref with a sibling")
            << sibling << QByteArray(R"({"n":"ab"})") << u"MCP error -32602: "_s;
        QTest::newRow("$anchor") << QByteArray(
            "{\"type\":\"object\",\"$defs\":{\"a\":{\"$anchor\":\"foo\",\"type\":\"object\"}},\"$ref\":\"#foo\",\"required\":[\"count\"]}")
                                 << QByteArray(R"({"count":1})") << QString();
        // The draft-07 spelling of the tuple above: an array under "items" with "additionalItems"
        // false. Only a validator that follows the "$schema" refuses the second item.
        QTest::newRow("draft-07 by its $schema") << QByteArray(
            "{\"type\":\"object\",\"$schema\":\"http://json-schema.org/draft-07/schema#\",\"properties\":{\"p\":{\"items\":[{\"type\":\"integer\"}],\"additionalItems\":false}}}")
                                                 << QByteArray(R"({"p":[1,2]})")
                                                 << u"MCP error -32602: "_s;
        QTest::newRow("cannot compile: unchecked")
            << QByteArray("{\"type\":\"object\",\"$ref\":\"#/nowhere\"}")
            << QByteArray(R"({"count":"three"})") << QString();
    }

    void toolOutputSchemaDialects()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, structured);
        QFETCH(QString, error);
        SessionFixture f;
        // The single quotes keep the schema, with its double quotes, together as one argument; a
        // schema containing a single quote would break this.
        auto session = f.open(
            SessionFixture::fixture(u"'output-schema="_s + QString::fromUtf8(schema) + u"'"_s));
        QVERIFY2(session, TestSupport::why(session));
        auto listed = f.send((*session)->id, QStringLiteral("tools/list"));
        QVERIFY2(listed, TestSupport::why(listed));
        auto result = f.send((*session)->id, QStringLiteral("tools/call"),
            Json {{"name", "typed"}, {"arguments", {{"structured", Json::parse(structured)}}}});
        if (error.isEmpty()) {
            QVERIFY2(result, TestSupport::why(result));
        } else {
            QVERIFY(!result);
            QVERIFY2(result.error().message.startsWith(error), qPrintable(result.error().message));
        }
        // The client keeps the compile problem per tool name. It must be set for the broken schema
        // alone, which shows that the call in that row passed unchecked and not because it
        // matched.
        const auto problem = (*session)->client()->outputSchemaProblem(u"typed"_s);
        QCOMPARE(problem.has_value(),
            QTest::currentDataTag() == QByteArrayLiteral("cannot compile: unchecked"));
        if (problem)
            QVERIFY2(problem->contains(u"points to nothing"), qPrintable(*problem));
    }

    // A server that goes away by itself does not remove its session: the session stays registered,
    // keeps its log, and fails further requests with a plain error that has no code.
    void serverThatExitsLeavesASessionThatSaysNotConnected()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("exit-after-init")));
        QVERIFY(session);
        // Waiting for the close entry makes sure the ping is sent after the client knows of the
        // exit; sent earlier, it could fail as a pending request with another message.
        QTRY_VERIFY(SessionFixture::methods(*session).contains(QStringLiteral("system/close")));
        auto ping = f.send((*session)->id, QStringLiteral("ping"));
        QVERIFY(!ping);
        QCOMPARE(ping.error().message, QStringLiteral("Not connected"));
        QVERIFY(!ping.error().code);
        QVERIFY(ping.error().symbolicCode.isEmpty());
        QCOMPARE(f.registry.connectionIds(), QStringList {(*session)->id});
    }

    // Closing a connection must settle the requests still waiting on it, or their callers would
    // never resume. Unlike a server's own exit, it also takes the connection out of the registry.
    void closingFailsPendingRequests()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(QStringLiteral("silent=ping")));
        QVERIFY(session);
        const QString id = (*session)->id;
        // Stays empty until the coroutine resumes with a result, so having a value means the
        // request has been settled.
        std::optional<Result<Json>> outcome;
        // The coroutine reaches its captures through the lambda object, so the lambda is a named
        // local that outlives it; a temporary called on the spot would leave them dangling.
        auto pending = [&]() -> QCoro::Task<> {
            outcome = co_await f.registry.sendRequest(id, QStringLiteral("ping"));
        };
        // A QCoro task starts running at once and goes on to its first suspension, so the ping is
        // under way before the connection is closed on the next line.
        auto task = pending();
        TestSupport::await(f.registry.closeConnection(id));
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->error().message, QStringLiteral("MCP error -32000: Connection closed"));
        QCOMPARE(f.registry.connectionIds(), QStringList());
    }
};

// Supplies a main() with a QCoreApplication, which gives the event loop that timers and processes
// need without a display. The moc output is included afterwards because a Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestMcpClient)
#include "tst_mcpclient.moc"
