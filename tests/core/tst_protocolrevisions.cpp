#include "core/transports/paramheaders.h"
#include "core/transports/streamablehttptransport.h"
#include "tests/core/sessionfixture.h"
#include "tests/fixtureprocess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The TypeScript SDK v2 server, which speaks both revisions.
ConnectionConfig sdkStdio()
{
    return SessionFixture::stdio(
        u"node"_s, u'"' + TestSupport::fixture(u"sdk2-server.mjs"_s) + u"\" stdio"_s);
}

ConnectionConfig httpConfig(const QString &url)
{
    ConnectionConfig config;
    config.id = u"http"_s;
    config.transport = Transport::StreamableHttp;
    config.http.url = url;
    return config;
}

// What a user would answer: yes to a form, "hi" in the model's place.
QCoro::Task<Result<Json>> answerLikeAUser(Json request)
{
    if (request.at("method") == "sampling/createMessage")
        co_return Json {{"role", "assistant"}, {"content", {{"type", "text"}, {"text", "hi"}}},
            {"model", "user"}};
    co_return Json {{"action", "accept"}, {"content", {{"sure", true}}}};
}

QCoro::Task<Result<Json>> refuse(Json request)
{
    Q_UNUSED(request);
    co_return unexpected(Error(u"You declined the server's request."_s));
}

QString firstText(const Json &result)
{
    return jsonStringMember(result.at("content").at(0), "text");
}

} // namespace

class TestProtocolRevisions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FixtureProcess> m_sdkHttp;
    std::unique_ptr<FixtureProcess> m_scripted;

    ConnectionConfig config(const QString &transport)
    {
        return transport == u"stdio" ? sdkStdio() : httpConfig(m_sdkHttp->url(u"/mcp"_s));
    }

private slots:
    void initTestCase()
    {
        m_sdkHttp = std::make_unique<FixtureProcess>(
            TestSupport::fixture(u"sdk2-server.mjs"_s), QStringList {u"http"_s});
        m_scripted = std::make_unique<FixtureProcess>(TestSupport::fixture(u"http-scripted.mjs"_s));
        QVERIFY(m_sdkHttp->port() && m_scripted->port());
    }

    // The same server, whichever revision is chosen or found, over both transports.
    void sdkServer_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("protocol"); // empty: automatic
        QTest::addColumn<QString>("version");
        for (const QString &transport : {u"stdio"_s, u"http"_s}) {
            const QByteArray name = transport.toUtf8();
            QTest::newRow(QByteArray(name + " automatic").constData())
                << transport << QString() << u"2026-07-28"_s;
            QTest::newRow(QByteArray(name + " 2026-07-28").constData())
                << transport << u"2026-07-28"_s << u"2026-07-28"_s;
            QTest::newRow(QByteArray(name + " 2025-11-25").constData())
                << transport << u"2025-11-25"_s << u"2025-11-25"_s;
        }
    }

    void sdkServer()
    {
        QFETCH(QString, transport);
        QFETCH(QString, protocol);
        QFETCH(QString, version);
        SessionFixture f;
        ConnectionConfig c = config(transport);
        if (!protocol.isEmpty())
            c.protocol = protocol;
        auto session = f.open(c);
        VERIFY_OK(session);
        QCOMPARE((*session)->protocolVersion, version);
        QCOMPARE((*session)->serverInfo->name, u"sdk2-server"_s);
        QCOMPARE((*session)->client()->handshake().method,
            version == u"2026-07-28" ? u"server/discover"_s : u"initialize"_s);
        QCOMPARE((*session)->instructions.value_or(QString()), u"Tools that ask back."_s);
        auto tools = f.send((*session)->id, u"tools/list"_s);
        VERIFY_OK(tools);
        QCOMPARE(tools->at("tools").size(), size_t(5));
        auto sum = f.send((*session)->id, u"tools/call"_s,
            Json {{"name", "add"}, {"arguments", {{"a", 1}, {"b", 2}}}});
        VERIFY_OK(sum);
        QCOMPARE(firstText(*sum), u"3"_s);
        VERIFY_OK(f.send((*session)->id, u"ping"_s));
        // The log level rides on later requests where there is no request for it.
        VERIFY_OK(f.send((*session)->id, u"logging/setLevel"_s, Json {{"level", "debug"}}));
        VERIFY_OK(f.send((*session)->id, u"tools/list"_s));
    }

    // A tool that asks the user back, in the stateless revision: each question is answered and
    // the call sent again with the answers; the log shows each round.
    void multiRoundTrip_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("stdio") << u"stdio"_s;
        QTest::newRow("http") << u"http"_s;
    }

    void multiRoundTrip()
    {
        QFETCH(QString, transport);
        SessionFixture f;
        QList<Json> asked;
        f.registry.setInputResolver([&asked](QString, QString key, Json request) {
            asked << Json {{"key", toStdString(key)}, {"request", request}};
            return answerLikeAUser(std::move(request));
        });
        auto session = f.open(config(transport));
        VERIFY_OK(session);
        const QString id = (*session)->id;

        auto confirmed = f.send(
            id, u"tools/call"_s, Json {{"name", "confirm"}, {"arguments", {{"what", "deploy"}}}});
        VERIFY_OK(confirmed);
        QCOMPARE(firstText(*confirmed), u"accept:{\"sure\":true}"_s);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(jsonStringMember(asked[0], "key"), u"ok"_s);
        const Json &form = asked[0].at("request");
        QCOMPARE(jsonStringMember(form, "method"), u"elicitation/create"_s);
        QCOMPARE(jsonStringMember(form.at("params"), "message"), u"Really deploy?"_s);

        auto sampled = f.send(
            id, u"tools/call"_s, Json {{"name", "ask"}, {"arguments", {{"question", "why?"}}}});
        VERIFY_OK(sampled);
        QCOMPARE(firstText(*sampled), u"model said: hi"_s);

        QStringList rounds;
        for (const SharedEventEntry &entry : (*session)->notifications())
            if (entry->method == u"tools/call" && entry->response)
                rounds << jsonStringMember(*entry->response, "resultType");
        QCOMPARE(rounds,
            QStringList({u"input_required"_s, u"complete"_s, u"input_required"_s, u"complete"_s}));

        // Declined: the call ends with the reason; with nobody to ask, the result itself is
        // handed back.
        f.registry.setInputResolver([](QString, QString, Json request) { return refuse(request); });
        auto declined = f.send(
            id, u"tools/call"_s, Json {{"name", "confirm"}, {"arguments", {{"what", "x"}}}});
        QVERIFY(!declined);
        QCOMPARE(declined.error().message, u"You declined the server's request."_s);
        f.registry.setInputResolver({});
        auto raw = f.send(
            id, u"tools/call"_s, Json {{"name", "confirm"}, {"arguments", {{"what", "x"}}}});
        VERIFY_OK(raw);
        QVERIFY(McpClient::isInputRequired(*raw));
        QVERIFY(raw->at("inputRequests").contains("ok"));
    }

    // One notification stream per connection in the stateless revision: opened for the lists
    // the server says change, and opened afresh (the old one ended) when a resource is
    // subscribed to; what the server tells arrives on it.
    void notificationStream_data() { multiRoundTrip_data(); }

    void notificationStream()
    {
        QFETCH(QString, transport);
        SessionFixture f;
        auto session = f.open(config(transport));
        VERIFY_OK(session);
        const auto count = [&](const QString &method) {
            int seen = 0;
            for (const SharedEventEntry &entry : (*session)->notifications())
                seen += entry->method == method;
            return seen;
        };
        QTRY_COMPARE(count(u"notifications/subscriptions/acknowledged"_s), 1);
        VERIFY_OK(f.send((*session)->id, u"tools/call"_s, Json {{"name", "grow"}}));
        QTRY_COMPARE(count(u"notifications/tools/list_changed"_s), 1);

        VERIFY_OK(f.send((*session)->id, u"resources/subscribe"_s, Json {{"uri", "note://1"}}));
        QCOMPARE(count(u"notifications/subscriptions/acknowledged"_s), 2);
        QCOMPARE((*session)->client()->listenedResources(), QStringList {u"note://1"_s});
        VERIFY_OK(f.send((*session)->id, u"tools/call"_s, Json {{"name", "grow"}}));
        QTRY_COMPARE(count(u"notifications/tools/list_changed"_s), 2); // once: the old stream ended
        QTest::qWait(200);
        QCOMPARE(count(u"notifications/tools/list_changed"_s), 2);
        QCOMPARE(count(u"error"_s), 0);
    }

    // A notification stream that the server drops (no closing answer) is opened again after
    // 1, 2 and 4 seconds; a server that keeps dropping it is then left alone, and the user told.
    void droppedNotificationStream()
    {
        SessionFixture f;
        auto session = f.open(httpConfig(m_scripted->url(u"/modern-drops"_s)));
        VERIFY_OK(session);
        const auto entries = [&](const QString &method) {
            QStringList found;
            for (const SharedEventEntry &entry : (*session)->notifications())
                if (entry->method == method)
                    found << entry->message.value_or(QString());
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            entries(u"notifications/subscriptions/acknowledged"_s).size(), 4, 15000);
        QTRY_COMPARE(entries(u"error"_s).size(), 4);
        const QStringList errors = entries(u"error"_s);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(
                errors[i].startsWith(
                    u"The notification stream broke; it is opened again in %1 s."_s.arg(1 << i)),
                qPrintable(errors[i]));
        QVERIFY2(
            errors[3].startsWith(
                u"The notification stream broke again, so notifications stop until you reconnect."_s),
            qPrintable(errors[3]));
        QTest::qWait(1500);
        QCOMPARE(entries(u"notifications/subscriptions/acknowledged"_s).size(), 4);
        // The connection itself still answers.
        VERIFY_OK(f.send((*session)->id, u"ping"_s));
    }

    // A stream that ends before its answer fails the request it was to answer, not another
    // one still under way.
    void droppedStreamFailsItsOwnRequest()
    {
        SessionFixture f;
        auto session = f.open(httpConfig(m_scripted->url(u"/modern-drops"_s)));
        VERIFY_OK(session);
        auto slow
            = f.registry.sendRequest((*session)->id, u"tools/call"_s, Json {{"name", "slow"}});
        auto broken = f.send((*session)->id, u"tools/call"_s, Json {{"name", "broken"}});
        QVERIFY(!broken);
        QVERIFY2(broken.error().message.startsWith(StreamableHttpTransport::brokenStreamText()),
            qPrintable(broken.error().message));
        auto done = TestSupport::await(std::move(slow));
        VERIFY_OK(done);
        QCOMPARE(firstText(*done), u"done"_s);
    }

    // Scripted rounds: roots are answered without asking anyone, a request state is echoed and
    // never invented, a server that never finishes is given up on, and an unknown result type
    // is refused.
    void scriptedRounds()
    {
        SessionFixture f;
        int asked = 0;
        f.registry.setInputResolver([&asked](QString, QString, Json request) {
            ++asked;
            return answerLikeAUser(std::move(request));
        });
        auto session = f.open(SessionFixture::fixture(u"modern"_s));
        VERIFY_OK(session);
        const QString id = (*session)->id;

        auto roots = f.send(id, u"tools/call"_s, Json {{"name", "roots"}});
        VERIFY_OK(roots);
        const Json echoed = Json::parse(firstText(*roots).toStdString());
        QCOMPARE(echoed.at("inputResponses"), Json({{"where", {{"roots", Json::array()}}}}));
        QVERIFY(echoed.at("requestState").is_null());
        QCOMPARE(asked, 0);

        auto endless = f.send(id, u"tools/call"_s, Json {{"name", "forever"}});
        QVERIFY(!endless);
        QCOMPARE(endless.error().message,
            u"The server asked for input 16 times without finishing the request, so it was given up."_s);
        QCOMPARE(asked, SessionRegistry::kMaxInputRounds - 1);
        int lastState = 0;
        for (const SharedEventEntry &entry : (*session)->notifications())
            if (entry->method == u"tools/call" && entry->request)
                lastState = std::max(
                    lastState, jsonStringMember(*entry->request, "requestState").toInt());
        QCOMPARE(lastState, SessionRegistry::kMaxInputRounds - 1); // each round's, echoed

        const int before = asked;
        auto crowd = f.send(id, u"tools/call"_s, Json {{"name", "crowd"}});
        QVERIFY(!crowd);
        QCOMPARE(crowd.error().message,
            u"The server asked for 17 inputs at once (at most 16 are answered), so the request was given up."_s);
        QCOMPARE(asked, before);

        // No logging/setLevel in this revision: the level rides on the requests that follow.
        auto level = f.send(id, u"logging/setLevel"_s, Json {{"level", "debug"}});
        VERIFY_OK(level);
        auto meta = f.send(id, u"tools/call"_s, Json {{"name", "echo"}});
        VERIFY_OK(meta);
        QCOMPARE(jsonStringMember(Json::parse(firstText(*meta).toStdString()),
                     "io.modelcontextprotocol/logLevel"),
            u"debug"_s);

        auto odd = f.send(id, u"tools/call"_s, Json {{"name", "odd"}});
        QVERIFY(!odd);
        QCOMPARE(odd.error().message,
            u"The server answered tools/call with a result of type \"task\", which this client cannot use."_s);
    }

    // An unsupported-version refusal whose list holds a version both sides speak is tried once
    // more with it: the same revision again, or initialize.
    void unsupportedVersionTriesTheNewestShared_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::newRow("its list holds what was asked") << u"/modern-retry"_s << u"2026-07-28"_s;
        QTest::newRow("only the stateful revision") << u"/modern-stateful"_s << u"2025-11-25"_s;
    }
    void unsupportedVersionTriesTheNewestShared()
    {
        QFETCH(QString, path);
        QFETCH(QString, version);
        SessionFixture f;
        auto session = f.open(httpConfig(m_scripted->url(path)));
        VERIFY_OK(session);
        QCOMPARE((*session)->protocolVersion, version);
        VERIFY_OK(f.send((*session)->id, u"ping"_s));
    }

    // Over HTTP: a response stream that breaks before its answer fails that request at once (it
    // is never resumed); a server of the stateless revision that speaks another version says
    // so in the body of its 400, and there is no falling back to initialize.
    void statelessHttpFailures()
    {
        SessionFixture f;
        auto session = f.open(httpConfig(m_scripted->url(u"/modern-broken"_s)));
        VERIFY_OK(session);
        auto call = f.send((*session)->id, u"tools/call"_s, Json {{"name", "anything"}});
        QVERIFY(!call);
        QVERIFY2(call.error().message.startsWith(StreamableHttpTransport::brokenStreamText()),
            qPrintable(call.error().message));

        auto other = f.open(httpConfig(m_scripted->url(u"/modern-other"_s)));
        QVERIFY(!other);
        QCOMPARE(other.error().message,
            u"The server does not speak protocol version 2026-07-28; it speaks 2027-01-01."_s);
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(m_scripted->url(u"/log"_s))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        int initializes = 0;
        for (const QJsonValue &entry : log)
            initializes += entry[u"path"].toString() == u"/modern-other"
                && entry[u"body"][u"method"].toString() == u"initialize";
        QCOMPARE(initializes, 0);
    }

    // Which parameters a tool's schema marks for mirroring into headers, and which marks make
    // the tool unusable.
    void paramHeaderMarks_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("expected"); // "Name=a.b ..." or the start of the problem
        const auto row = [](const char *name, const char *schema, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(schema) << QString::fromUtf8(expected);
        };
        row("none", R"({"type":"object","properties":{"q":{"type":"string"}}})", "");
        row("top and nested",
            R"({"properties":{"region":{"type":"string","x-mcp-header":"Region"},"o":{"type":"object","properties":{"n":{"type":["integer","null"],"x-mcp-header":"N"}}}}})",
            "Region=region N=o.n");
        row("data is no mark",
            R"({"properties":{"q":{"type":"string","default":{"x-mcp-header":"X"},"enum":[{"x-mcp-header":"Y"}]}}})",
            "");
        row("a property named like the mark",
            R"({"properties":{"x-mcp-header":{"type":"boolean","x-mcp-header":"Flag"}}})",
            "Flag=x-mcp-header");
        row("on the root", R"({"type":"string","x-mcp-header":"Root"})",
            "\"x-mcp-header\" on the schema's root");
        row("under items",
            R"({"properties":{"l":{"type":"array","items":{"type":"string","x-mcp-header":"I"}}}})",
            "\"x-mcp-header\" within \"l\" is not on a property");
        row("under anyOf",
            R"({"anyOf":[{"properties":{"a":{"type":"string","x-mcp-header":"A"}}}]})",
            "\"x-mcp-header\" within \"a\" is not on a property");
        row("under $defs", R"({"$defs":{"d":{"type":"string","x-mcp-header":"D"}}})",
            "\"x-mcp-header\" within the schema's root is not on a property");
        row("empty", R"({"properties":{"a":{"type":"string","x-mcp-header":""}}})",
            "\"x-mcp-header\" of \"a\" is not a non-empty string");
        row("not a token", R"({"properties":{"a":{"type":"string","x-mcp-header":"A B"}}})",
            "\"x-mcp-header\" of \"a\" is not a valid HTTP header name");
        row("line break", R"({"properties":{"a":{"type":"string","x-mcp-header":"A\r\nX: 1"}}})",
            "\"x-mcp-header\" of \"a\" is not a valid HTTP header name");
        row("number type", R"({"properties":{"a":{"type":"number","x-mcp-header":"A"}}})",
            "\"x-mcp-header\" of \"a\" marks a parameter that is not");
        row("no type", R"({"properties":{"a":{"x-mcp-header":"A"}}})",
            "\"x-mcp-header\" of \"a\" marks a parameter that is not");
        row("same but for case",
            R"({"properties":{"a":{"type":"string","x-mcp-header":"Id"},"b":{"type":"string","x-mcp-header":"ID"}}})",
            "\"x-mcp-header\" name \"ID\" is used twice");
    }

    void paramHeaderMarks()
    {
        QFETCH(QString, schema);
        QFETCH(QString, expected);
        const ParamHeaders found = paramHeaders(Json::parse(schema.toStdString()));
        if (found.problem) {
            QVERIFY(found.headers.empty());
            QVERIFY2(!expected.isEmpty() && found.problem->startsWith(expected),
                qPrintable(*found.problem));
            return;
        }
        QStringList names;
        for (const ParamHeader &header : found.headers) {
            QStringList path;
            for (const std::string &step : header.path)
                path << QString::fromStdString(step);
            names << QString::fromUtf8(header.name) + u'=' + path.join(u'.');
        }
        QCOMPARE(names.join(u' '), expected);
    }

    // Values become header text as the revision says: plain ASCII as it is, anything else (and
    // anything that looks like the envelope) in base64.
    void paramHeaderValues_data()
    {
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<QByteArray>("header"); // empty: no header
        QTest::newRow("plain") << u"\"us-west1\""_s << QByteArray("us-west1");
        QTest::newRow("non-ASCII")
            << u"\"Hello, 世界\""_s << QByteArray("=?base64?SGVsbG8sIOS4lueVjA==?=");
        QTest::newRow("padded") << u"\" padded \""_s << QByteArray("=?base64?IHBhZGRlZCA=?=");
        QTest::newRow("newline") << u"\"line1\\nline2\""_s
                                 << QByteArray("=?base64?bGluZTEKbGluZTI=?=");
        QTest::newRow("envelope") << u"\"=?base64?literal?=\""_s
                                  << QByteArray("=?base64?PT9iYXNlNjQ/bGl0ZXJhbD89?=");
        QTest::newRow("integer") << u"-7"_s << QByteArray("-7");
        QTest::newRow("boolean") << u"false"_s << QByteArray("false");
        QTest::newRow("null") << u"null"_s << QByteArray();
        QTest::newRow("fraction") << u"1.5"_s << QByteArray();
    }

    void paramHeaderValues()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, header);
        const std::vector<ParamHeader> marks {{"V", {"o", "v"}}};
        const auto values = Core::paramHeaderValues(
            marks, Json {{"o", {{"v", Json::parse(value.toStdString())}}}});
        if (header.isEmpty()) {
            QVERIFY(values.empty());
            return;
        }
        QCOMPARE(values.size(), size_t(1));
        QCOMPARE(values.front().first, QByteArray("Mcp-Param-V"));
        QCOMPARE(values.front().second, header);
        QVERIFY(Core::paramHeaderValues(marks, Json {{"o", Json::object()}}).empty());
    }

    // Against a server that checks the headers as strictly as the revision lets it: the marked
    // parameters ride along with each call (a call before any listing is refused, the list read
    // and the call sent again), absent and null ones send none, and the tools with broken marks
    // are left out of the list with a warning in the log.
    void mirroredToolParameters()
    {
        SessionFixture f;
        auto session = f.open(httpConfig(m_scripted->url(u"/modern-headers"_s)));
        VERIFY_OK(session);
        const QString id = (*session)->id;
        auto call = f.send(id, u"tools/call"_s,
            Json {{"name", "execute_sql"},
                {"arguments",
                    {{"region", "us-west1"}, {"options", {{"shard", 7}}}, {"dry", true},
                        {"greeting", "Hello, 世界"}, {"query", "SELECT 1"}}}});
        VERIFY_OK(call);
        Json got = Json::parse(firstText(*call).toStdString());
        QCOMPARE(got.size(), size_t(4));
        QCOMPARE(jsonStringMember(got, "mcp-param-region"), u"us-west1"_s);
        QCOMPARE(jsonStringMember(got, "mcp-param-shard"), u"7"_s);
        QCOMPARE(jsonStringMember(got, "mcp-param-dry-run"), u"true"_s);
        QCOMPARE(jsonStringMember(got, "mcp-param-greeting"), u"=?base64?SGVsbG8sIOS4lueVjA==?="_s);
        // The log shows the whole exchange: the refused call, the listing, the call again.
        QStringList sent;
        for (const SharedEventEntry &entry : (*session)->notifications())
            if (entry->direction == EventDirection::Outgoing)
                sent << entry->method + (entry->error ? u" refused"_s : QString());
        QCOMPARE(sent.mid(sent.size() - 3),
            (QStringList {u"tools/call refused"_s, u"tools/list"_s, u"tools/call"_s}));

        auto tools = f.send(id, u"tools/list"_s);
        VERIFY_OK(tools);
        QStringList names;
        for (const Json &tool : tools->at("tools"))
            names << jsonStringMember(tool, "name");
        QCOMPARE(names, (QStringList {u"execute_sql"_s, u"plain"_s}));
        QStringList warnings;
        for (const SharedEventEntry &entry : (*session)->notifications())
            if (entry->method == u"warning")
                warnings << entry->message.value_or(QString());
        QCOMPARE(warnings.size(), 4); // from the listing after the refusal, then this one
        QVERIFY2(warnings[0].startsWith(u"The tool \"in_items\" is left out of the list: "_s),
            qPrintable(warnings[0]));
        QVERIFY2(warnings[1].startsWith(u"The tool \"twice\" is left out of the list: "_s),
            qPrintable(warnings[1]));

        call = f.send(id, u"tools/call"_s,
            Json {{"name", "execute_sql"}, {"arguments", {{"greeting", nullptr}}}});
        VERIFY_OK(call);
        QCOMPARE(firstText(*call), u"{}"_s);
        call
            = f.send(id, u"tools/call"_s, Json {{"name", "plain"}, {"arguments", {{"text", "a"}}}});
        VERIFY_OK(call);
        QCOMPARE(firstText(*call), u"{}"_s);
    }

    // The revision the server spoke is saved with its information: a server known to speak
    // the stateful revision is not probed (so a silent one costs no probe time), and one that
    // has moved on is probed once initialize fails.
    void rememberedRevision()
    {
        SessionFixture f;
        ConnectionConfig silent = SessionFixture::fixture(u"silent=server/discover trace"_s);
        silent.info = ConnectionInfo {};
        silent.info->protocolVersion = u"2025-11-25"_s;
        auto known = TestSupport::await(f.registry.openConnection(silent));
        VERIFY_OK(known);
        QCOMPARE(known->protocolVersion, u"2025-11-25"_s);
        ConnectionSession *session = f.registry.session(known->connectionId);
        QTRY_VERIFY(!session->notifications().empty());
        VERIFY_OK(f.send(known->connectionId, u"tools/list"_s));
        QStringList seen;
        for (const SharedEventEntry &entry : session->notifications())
            if (entry->method == u"stderr" && entry->message)
                seen << entry->message->split(u'\n');
        QVERIFY2(seen.contains(u"seen initialize"_s), qPrintable(seen.join(u", "_s)));
        QVERIFY(!seen.contains(u"seen server/discover"_s));

        ConnectionConfig moved = SessionFixture::fixture(u"modern"_s);
        moved.info = silent.info;
        auto probed = TestSupport::await(f.registry.openConnection(moved));
        VERIFY_OK(probed);
        QCOMPARE(probed->protocolVersion, u"2026-07-28"_s);
    }
};

QTEST_GUILESS_MAIN(TestProtocolRevisions)
#include "tst_protocolrevisions.moc"
