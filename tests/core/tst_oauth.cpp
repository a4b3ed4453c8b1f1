// OAuth sign-in against real authorization servers on loopback: a scripted one for what a
// particular server would do, and the TypeScript SDK's example server. The "browser" is
// tests/fixtures/browser.sh, named by BROWSER, which follows the redirects over HTTP.

#include "core/oauth/authorizationflow.h"
#include "core/oauth/loopbackoauthprovider.h"
#include "core/oauth/loopbackredirect.h"
#include "core/oauth/oautherror.h"
#include "core/session/oauthconnector.h"
#include "platform/loopbacklistener.h"
#include "platform/urlopener.h"
#include "tests/core/sessionfixture.h"
#include "tests/fixtureprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

QJsonValue httpJson(const QString &method, const QString &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(url)};
    QNetworkReply *reply = network.sendCustomRequest(request, method.toUtf8());
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(5000);
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The registry with everything a sign-in needs, and the scripted server with `flags`.
struct OAuthFixture {
    Platform::ProcessRunner runner {Platform::PermissionTables::standard()};
    Platform::HttpClient http {Platform::PermissionTables::standard()};
    Platform::LoopbackListener listener;
    Platform::UrlOpener opener {Platform::PermissionTables::standard()};
    SessionRegistry registry {{&runner, &http, &opener, &listener}};
    FixtureProcess server;

    explicit OAuthFixture(const QStringList &flags = {})
        : server(TestSupport::fixture(u"oauth-fixture.mjs"_s), flags)
    { }

    QString url(const QString &path) const
    {
        return u"http://localhost:%1%2"_s.arg(server.port()).arg(path);
    }
    ConnectionConfig config(std::optional<QString> scope = std::nullopt) const
    {
        ConnectionConfig config;
        config.id = u"oauth"_s;
        config.transport = Transport::StreamableHttp;
        config.http.url = url(u"/mcp"_s);
        config.http.authMode = AuthMode::OAuth;
        config.http.scope = scope;
        return config;
    }
    Result<ConnectResult> connect(const ConnectionConfig &config,
        std::function<void(const QString &)> onAuthorizing = {},
        std::optional<AbortSignal> cancel = std::nullopt)
    {
        return TestSupport::await(
            registry.openConnection(config, std::move(onAuthorizing), std::move(cancel)));
    }
    // The requests the server saw, of `path` when given.
    QList<QJsonObject> requests(const QString &path = {}) const
    {
        QList<QJsonObject> list;
        for (const QJsonValue &entry : httpJson(u"GET"_s, url(u"/_log"_s)).toArray())
            if (path.isEmpty() || entry[u"path"].toString() == path)
                list << entry.toObject();
        return list;
    }
    QList<QJsonObject> tokenRequests(const QString &grant) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &entry : requests())
            if (entry[u"path"].toString().endsWith(u"/token")
                && QUrlQuery(entry[u"body"].toString()).queryItemValue(u"grant_type"_s) == grant)
                list << entry;
        return list;
    }
    void expireAccessTokens() const { httpJson(u"POST"_s, url(u"/_expire"_s)); }
};

QCoro::Task<> into(QCoro::Task<Result<Json>> task, std::optional<Result<Json>> *out)
{
    *out = co_await std::move(task);
}

QString tokenOf(const std::optional<StoredAuthorization> &oauth, const char *name)
{
    return oauth && oauth->tokens ? jsonStringMember(*oauth->tokens, name) : QString();
}

} // namespace

class TestOAuth : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_browserLog;

    // The URLs the browser was sent to since the last call.
    QStringList opened()
    {
        // The browser notes an address before it follows it: once a sign-in came back, its
        // line is there.
        QFile file(m_browserLog);
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        file.remove();
        return lines;
    }

private slots:
    void initTestCase()
    {
        m_browserLog = m_dir.filePath(u"browser.log"_s);
        qputenv("BROWSER", TestSupport::fixture(u"browser.sh"_s).toUtf8());
        qputenv("OSTRAKON_TEST_BROWSER_LOG", m_browserLog.toUtf8());
    }
    void init()
    {
        qputenv("OSTRAKON_TEST_BROWSER", "follow");
        opened();
    }

    // Every discovery route an authorization server may offer ends in tokens and a session.
    void signsInThroughTheBrowser_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("metadataPath");
        QTest::addColumn<QString>("endpointPrefix");
        QTest::newRow("OAuth metadata")
            << QStringList() << u"/.well-known/oauth-authorization-server"_s << QString();
        QTest::newRow("OpenID only") << QStringList {u"openid-only"_s}
                                     << u"/.well-known/openid-configuration"_s << QString();
        QTest::newRow("path-aware issuer")
            << QStringList {u"path-aware"_s} << u"/.well-known/oauth-authorization-server/tenant"_s
            << u"/tenant"_s;
        QTest::newRow("no metadata: fixed paths")
            << QStringList {u"no-metadata"_s} << QString() << QString();
        QTest::newRow("confidential client, basic auth")
            << QStringList {u"confidential"_s} << u"/.well-known/oauth-authorization-server"_s
            << QString();
        QTest::newRow("redirect names its issuer")
            << QStringList {u"iss"_s} << u"/.well-known/oauth-authorization-server"_s << QString();
    }
    void signsInThroughTheBrowser()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, metadataPath);
        QFETCH(QString, endpointPrefix);
        OAuthFixture f(flags);
        QString announced;
        auto result = f.connect(f.config(), [&](const QString &url) { announced = url; });
        VERIFY_OK(result);
        QCOMPARE(result->serverInfo.name, u"oauth-fixture"_s);
        QVERIFY(f.listener.isIdle());

        // What was saved: the registration and tokens as the server issued them.
        QVERIFY(result->oauth && result->oauth->clientInformation && result->oauth->tokens);
        QVERIFY(tokenOf(result->oauth, "access_token").startsWith(u"at-"));
        QVERIFY(tokenOf(result->oauth, "refresh_token").startsWith(u"rt-"));
        QCOMPARE(jsonStringMember(*result->oauth->clientInformation, "client_name"), u"Ostrakon"_s);

        // The address the browser was sent to.
        const QStringList browser = opened();
        QCOMPARE(browser, QStringList {announced});
        const QUrl authorization(announced);
        QCOMPARE(authorization.path(), endpointPrefix + u"/authorize"_s);
        const QUrlQuery query(authorization);
        QCOMPARE(query.queryItemValue(u"response_type"_s), u"code"_s);
        QCOMPARE(query.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
        QCOMPARE(query.queryItemValue(u"code_challenge"_s).size(), 43);
        QCOMPARE(query.allQueryItemValues(u"prompt"_s), QStringList {u"consent"_s});
        const QString state = query.queryItemValue(u"state"_s);
        QVERIFY2(state.size() >= 43 && !state.startsWith(u"oauth"), qPrintable(state));
        const QUrl redirect(query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), u"localhost"_s);
        QVERIFY(redirect.path().isEmpty());
        QCOMPARE(query.queryItemValue(u"resource"_s, QUrl::FullyDecoded),
            flags.contains(u"no-metadata") ? QString() : f.url(u"/mcp"_s));

        // Which documents were asked for, and where registration and tokens went.
        const auto paths = [&] {
            QStringList list;
            for (const QJsonObject &entry : f.requests())
                list << entry[u"method"].toString() + u' ' + entry[u"path"].toString();
            return list;
        }();
        QVERIFY(paths.contains(u"GET /.well-known/oauth-protected-resource/mcp"_s));
        if (!metadataPath.isEmpty())
            QVERIFY2(paths.contains(u"GET "_s + metadataPath), qPrintable(paths.join(u", ")));
        QVERIFY2(paths.count(u"POST "_s + endpointPrefix + u"/register"_s) == 1,
            qPrintable(paths.join(u", ")));
        QCOMPARE(f.tokenRequests(u"authorization_code"_s).size(), 1);
        const QJsonObject exchange = f.tokenRequests(u"authorization_code"_s).first();
        QCOMPARE(exchange[u"headers"][u"authorization"].toString().startsWith(u"Basic "),
            flags.contains(u"confidential"));
        for (const QJsonObject &entry : f.requests(u"/.well-known/oauth-protected-resource/mcp"_s))
            QCOMPARE(entry[u"headers"][u"mcp-protocol-version"].toString(), u"2025-11-25"_s);

        // Requests go on with the new token.
        auto tools
            = TestSupport::await(f.registry.sendRequest(result->connectionId, u"tools/list"_s));
        VERIFY_OK(tools);
    }

    // The connection's own headers (API keys, often) go to its server, never to an
    // authorization server of another origin.
    void configuredHeadersStayWithTheServer()
    {
        OAuthFixture f({u"as-host=127.0.0.1"_s});
        ConnectionConfig config = f.config();
        config.http.headers = {{u"X-Api-Key"_s, u"k-123"_s}};
        auto result = f.connect(config);
        VERIFY_OK(result);
        int own = 0;
        int other = 0;
        for (const QJsonObject &entry : f.requests()) {
            const bool ours = entry[u"headers"][u"host"].toString().startsWith(u"localhost");
            const bool carries = entry[u"headers"][u"x-api-key"].toString() == u"k-123";
            // (The code exchange after the browser goes without them, as a plain request.)
            if (ours && carries)
                ++own;
            if (!ours) {
                QVERIFY2(!carries, qPrintable(entry[u"path"].toString()));
                ++other;
            }
        }
        QVERIFY(own >= 2); // the MCP request and its resource metadata
        QVERIFY(other >= 4); // metadata, registration, authorization, token
    }

    // Tokens that run out: no refresh token means "Unauthorized" and no browser on a live
    // connection; a refresh the server cannot serve falls through to the browser on connect;
    // an authorization server that will not grant a scope the server demands ends the retry.
    void tokensThatRunOut()
    {
        {
            OAuthFixture f({u"no-refresh-token"_s});
            auto result = f.connect(f.config());
            VERIFY_OK(result);
            opened();
            f.expireAccessTokens();
            auto tools
                = TestSupport::await(f.registry.sendRequest(result->connectionId, u"tools/list"_s));
            QVERIFY(!tools);
            QCOMPARE(tools.error().message, u"Unauthorized"_s);
            QVERIFY(opened().isEmpty());
        }
        {
            OAuthFixture f({u"refresh-server-error"_s});
            auto first = f.connect(f.config());
            VERIFY_OK(first);
            TestSupport::await(f.registry.closeConnection(first->connectionId));
            opened();
            ConnectionConfig saved = f.config();
            saved.http.oauth = first->oauth;
            f.expireAccessTokens();
            auto again = f.connect(saved);
            VERIFY_OK(again);
            QCOMPARE(f.tokenRequests(u"refresh_token"_s).size(), 1);
            QCOMPARE(opened().size(), 1);
        }
        {
            OAuthFixture f({u"stepup=admin"_s, u"stepup-never"_s});
            auto result = f.connect(f.config());
            VERIFY_OK(result);
            auto call = TestSupport::await(f.registry.sendRequest(
                result->connectionId, u"tools/call"_s, Json {{"name", "whoami"}}));
            QVERIFY(!call);
            QVERIFY2(call.error().message.endsWith(u"Server returned 403 after trying upscoping"),
                qPrintable(call.error().message));
            QVERIFY(f.listener.isIdle());
        }
    }

    // Saved tokens connect without the browser; expired ones are refreshed, and a refresh token
    // the server rotates is replaced in what is saved.
    void savedTokensAndRefresh()
    {
        OAuthFixture f({u"rotate"_s});
        auto first = f.connect(f.config());
        VERIFY_OK(first);
        QCOMPARE(opened().size(), 1);
        ConnectionConfig saved = f.config();
        saved.http.oauth = first->oauth;

        auto again = f.connect(saved);
        VERIFY_OK(again);
        QCOMPARE(again->oauth, first->oauth);
        QVERIFY(opened().isEmpty());
        // Only one connection lives on: another one holding the same rotating refresh token
        // (its event stream answered 401 once the tokens expire) would refresh with it first.
        TestSupport::await(f.registry.closeConnection(first->connectionId));
        TestSupport::await(f.registry.closeConnection(again->connectionId));

        f.expireAccessTokens();
        auto refreshed = f.connect(saved);
        VERIFY_OK(refreshed);
        QVERIFY(opened().isEmpty());
        QVERIFY(tokenOf(refreshed->oauth, "access_token") != tokenOf(first->oauth, "access_token"));
        QVERIFY(
            tokenOf(refreshed->oauth, "refresh_token") != tokenOf(first->oauth, "refresh_token"));
        QCOMPARE(refreshed->oauth->clientInformation, first->oauth->clientInformation);

        // On a live connection: the 401 is met by a refresh, and the new tokens are told so
        // that they can be saved; the next connect uses the rotated refresh token. Requests
        // that meet the 401 together share one refresh (the rotated token is used once).
        QSignalSpy savedSpy(&f.registry, &SessionRegistry::authorizationSaved);
        const qsizetype refreshesBefore = f.tokenRequests(u"refresh_token"_s).size();
        f.expireAccessTokens();
        std::optional<Result<Json>> tools, together;
        auto one = into(f.registry.sendRequest(refreshed->connectionId, u"tools/list"_s), &tools);
        auto second
            = into(f.registry.sendRequest(refreshed->connectionId, u"tools/list"_s), &together);
        QTRY_VERIFY(tools && together);
        VERIFY_OK(*tools);
        VERIFY_OK(*together);
        QCOMPARE(f.tokenRequests(u"refresh_token"_s).size(), refreshesBefore + 1);
        QVERIFY(opened().isEmpty());
        QCOMPARE(savedSpy.size(), 1);
        QCOMPARE(savedSpy.first().at(0).toString(), refreshed->connectionId);
        saved.http.oauth = savedSpy.first().at(1).value<StoredAuthorization>();
        QVERIFY(tokenOf(saved.http.oauth, "refresh_token")
            != tokenOf(refreshed->oauth, "refresh_token"));
        f.expireAccessTokens();
        auto rotated = f.connect(saved);
        VERIFY_OK(rotated);
        QVERIFY(opened().isEmpty());
    }

    // What the user is told when a sign-in cannot succeed; the listener is released every time
    // and a code that may not be ours is never exchanged.
    void failuresTheUserSees_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QByteArray>("browser");
        QTest::addColumn<QString>("message");
        QTest::newRow("consent denied")
            << QStringList {u"deny"_s} << QByteArray("follow") << u"The user denied access."_s;
        QTest::newRow("registration refused")
            << QStringList {u"register-refuse"_s} << QByteArray("follow")
            << u"Registration is closed."_s;
        QTest::newRow("resource of another origin")
            << QStringList {u"resource-mismatch"_s} << QByteArray("follow")
            << u"Protected resource http://other.example/mcp does not match expected http://localhost:PORT/mcp (or origin)"_s;
        QTest::newRow("state forged")
            << QStringList() << QByteArray("tamper-state") << OAuthConnector::stateMismatchText();
        QTest::newRow("another issuer")
            << QStringList {u"iss-mismatch"_s} << QByteArray("follow")
            << u"The sign-in answer names the authorization server http://evil.example, not http://localhost:PORT where the sign-in began, so its code was not used. Try connecting again."_s;
        for (const QString &endpoint : {u"authorization"_s, u"token"_s, u"registration"_s})
            QTest::newRow(qPrintable(u"plain http "_s + endpoint))
                << QStringList {u"insecure="_s + endpoint} << QByteArray("follow")
                << u"The authorization server's "_s + endpoint
                    + u" endpoint http://auth.example.test/"_s + endpoint
                    + u" uses plain http:// on another computer"_s;
        QTest::newRow("error body that is not JSON")
            << QStringList {u"token-bad-body"_s} << QByteArray("follow")
            << u"HTTP 400: Invalid OAuth error response: "_s;
    }
    void failuresTheUserSees()
    {
        QFETCH(QStringList, flags);
        QFETCH(QByteArray, browser);
        QFETCH(QString, message);
        qputenv("OSTRAKON_TEST_BROWSER", browser);
        OAuthFixture f(flags);
        auto result = f.connect(f.config());
        QVERIFY(!result);
        message.replace(u"PORT"_s, QString::number(f.server.port()));
        QVERIFY2(result.error().message.startsWith(message), qPrintable(result.error().message));
        if (flags.contains(u"token-bad-body"))
            QVERIFY(result.error().message.endsWith(u". Raw body: <html>nope</html>"));
        QVERIFY(f.listener.isIdle());
        if (browser == "tamper-state" || flags.contains(u"iss-mismatch"))
            QVERIFY(f.tokenRequests(u"authorization_code"_s).isEmpty());
    }

    // A retry that repeats what the server rejected cannot succeed: a refresh token it refuses
    // is forgotten (the user signs in again), and so is a registration it no longer knows.
    void rejectedCredentialsAreForgotten()
    {
        {
            OAuthFixture f({u"refresh-invalid-grant"_s});
            auto first = f.connect(f.config());
            VERIFY_OK(first);
            // A live connection would refresh on its own, when its event stream reopens.
            TestSupport::await(f.registry.closeConnection(first->connectionId));
            ConnectionConfig saved = f.config();
            saved.http.oauth = first->oauth;
            f.expireAccessTokens();
            opened();
            auto again = f.connect(saved);
            VERIFY_OK(again);
            QCOMPARE(opened().size(), 1);
            QCOMPARE(f.tokenRequests(u"refresh_token"_s).size(), 1);
            QCOMPARE(again->oauth->clientInformation, first->oauth->clientInformation);
        }
        {
            OAuthFixture f;
            ConnectionConfig saved = f.config();
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            const std::string redirect = "http://localhost:" + std::to_string(probe.serverPort());
            probe.close();
            saved.http.oauth = StoredAuthorization {
                Json {{"client_id", "forgotten"}, {"redirect_uris", Json::array({redirect})}},
                Json {{"access_token", "stale"}, {"token_type", "Bearer"},
                    {"refresh_token", "rt-old"}}};
            auto result = f.connect(saved);
            VERIFY_OK(result);
            QCOMPARE(f.requests(u"/register"_s).size(), 1);
            QVERIFY(
                jsonStringMember(*result->oauth->clientInformation, "client_id") != u"forgotten");
        }
    }

    // The scope asked for: the server's challenge first, then what the resource lists, then
    // the connection's own.
    void scopePrecedence_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("configScope");
        QTest::addColumn<QString>("expected");
        QTest::newRow("challenge wins") << QStringList {u"challenge=files:read"_s, u"scopes=a,b"_s}
                                        << u"mine"_s << u"files:read"_s;
        QTest::newRow("listed scopes") << QStringList {u"scopes=a,b"_s} << u"mine"_s << u"a b"_s;
        QTest::newRow("the connection's")
            << QStringList() << u"mine offline_access"_s << u"mine offline_access"_s;
    }
    void scopePrecedence()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, configScope);
        QFETCH(QString, expected);
        OAuthFixture f(flags);
        auto result = f.connect(f.config(configScope));
        VERIFY_OK(result);
        const QUrlQuery query {QUrl(opened().value(0))};
        QCOMPARE(query.queryItemValue(u"scope"_s, QUrl::FullyDecoded), expected);
        // "prompt=consent" once, also when offline_access asks for it too.
        QCOMPARE(query.allQueryItemValues(u"prompt"_s).size(), 1);
    }

    // A browser that never comes back: the user ends the attempt; nothing is left listening.
    void cancelWhileTheBrowserIsOpen()
    {
        qputenv("OSTRAKON_TEST_BROWSER", "ignore");
        OAuthFixture f;
        AbortSignal cancel;
        bool authorizing = false;
        auto task = f.registry.openConnection(
            f.config(), [&](const QString &) { authorizing = true; }, cancel);
        QTRY_VERIFY(authorizing);
        QStringList browser; // the browser is open, and will not come back
        QTRY_COMPARE((browser += opened()).size(), 1);
        QVERIFY(!f.listener.isIdle());
        cancel.abort();
        auto result = TestSupport::await(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error().symbolicCode, LoopbackRedirect::cancelledCode());
        QVERIFY(f.listener.isIdle());
        QCOMPARE(f.registry.oauthConnector()->pendingOAuthSessions().size(), size_t(1));
    }

    // A server that wants a scope the token lacks: the user is asked in the browser for the
    // scopes held and the one demanded, and the request goes through.
    void widerScopeInTheBrowser()
    {
        OAuthFixture f({u"stepup=admin"_s, u"scopes=read"_s});
        auto result = f.connect(f.config());
        VERIFY_OK(result);
        QCOMPARE(opened().size(), 1);
        QSignalSpy started(&f.registry, &SessionRegistry::authorizationStarted);
        QSignalSpy saved(&f.registry, &SessionRegistry::authorizationSaved);
        auto call = TestSupport::await(f.registry.sendRequest(
            result->connectionId, u"tools/call"_s, Json {{"name", "whoami"}}));
        VERIFY_OK(call);
        QCOMPARE(jsonStringMember(call->at("content").at(0), "text"), u"scopes: read admin"_s);
        const QStringList browser = opened();
        QCOMPARE(browser.size(), 1);
        QCOMPARE(QUrlQuery(QUrl(browser.first())).queryItemValue(u"scope"_s, QUrl::FullyDecoded),
            u"read admin"_s);
        QCOMPARE(started.size(), 1);
        QVERIFY(!saved.isEmpty());
        QVERIFY(f.tokenRequests(u"refresh_token"_s).isEmpty()); // a refresh cannot widen it
        QVERIFY(f.listener.isIdle());
    }

    // The SDK's example server with its in-memory authorization server: sign in, use it, and
    // connect again with what was saved.
    void sdkExampleServer()
    {
        const auto freePort = [] {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            return probe.serverPort();
        };
        const quint16 mcpPort = freePort();
        const quint16 authPort = freePort();
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MCP_PORT"_s, QString::number(mcpPort));
        env.insert(u"MCP_AUTH_PORT"_s, QString::number(authPort));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStandardPaths::findExecutable(u"node"_s),
            {QStringLiteral(OSTRAKON_PEERS_DIR "/node_modules/@modelcontextprotocol/sdk/dist/esm/"
                                               "examples/server/simpleStreamableHttp.js"),
                u"--oauth"_s});
        for (quint16 port : {mcpPort, authPort}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                [port] {
                    QTcpSocket probe;
                    probe.connectToHost(QHostAddress::LocalHost, port);
                    return probe.waitForConnected(50);
                }(),
                10000);
        }
        OAuthFixture f;
        ConnectionConfig config = f.config();
        config.http.url = u"http://localhost:%1/mcp"_s.arg(mcpPort);
        auto result = f.connect(config);
        VERIFY_OK(result);
        QCOMPARE(opened().size(), 1);
        auto tools
            = TestSupport::await(f.registry.sendRequest(result->connectionId, u"tools/list"_s));
        VERIFY_OK(tools);
        QVERIFY(!tools->at("tools").empty());
        TestSupport::await(f.registry.closeConnection(result->connectionId));

        config.http.oauth = result->oauth;
        auto again = f.connect(config);
        VERIFY_OK(again);
        QVERIFY(opened().isEmpty());
        server.kill();
        server.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(TestOAuth)
#include "tst_oauth.moc"
