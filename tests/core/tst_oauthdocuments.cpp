// The readers and rules of the OAuth flow that take outside input or choose among options.

#include "core/jsonparser.h"
#include "core/oauth/authorizationflow.h"
#include "core/oauth/authorizationservermetadata.h"
#include "core/oauth/loopbackredirect.h"
#include "core/oauth/oautherror.h"

#include <QTest>

using namespace Ostrakon::Core;
using namespace Qt::StringLiterals;

namespace {
// Checks, without a network or a browser, how the OAuth code picks a client authentication method,
// reads error bodies and redirect URLs, orders discovery addresses and accepts server metadata.
// The table-driven tests come in pairs: Qt Test runs the `_data` slot first, then calls the slot
// of the same name once per row, where `QFETCH` reads columns by the names given to `addColumn`.
// The other slots hold their cases inline. Rows share no state, so each can be run alone.
Json parse(const char *text)
{
    // The result is dereferenced without a check, so callers must pass well-formed JSON. The
    // malformed body in the error tests goes straight to `OAuthError::fromResponse` instead.
    return *JsonParser::parse(text);
}
} // namespace

class TestOAuthDocuments : public QObject
{
    Q_OBJECT

private slots:
    void clientAuthentication_data()
    {
        QTest::addColumn<QByteArray>("client");
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("method");
        const QStringList none;
        // With an empty list from the server, the method stored in the client's registration is
        // taken as it is.
        QTest::newRow("own method, nothing listed") << QByteArray(
            R"({"client_id":"a","token_endpoint_auth_method":"client_secret_post","client_secret":"s"})")
                                                    << none << u"client_secret_post"_s;
        // The server's list outranks the registration: the client is registered for post, but only
        // basic is listed, so basic is used.
        QTest::newRow("own method not listed") << QByteArray(
            R"({"client_id":"a","token_endpoint_auth_method":"client_secret_post","client_secret":"s"})")
                                               << QStringList {u"client_secret_basic"_s}
                                               << u"client_secret_basic"_s;
        QTest::newRow("secret, nothing listed")
            << QByteArray(R"({"client_id":"a","client_secret":"s"})") << none
            << u"client_secret_basic"_s;
        QTest::newRow("public, nothing listed")
            << QByteArray(R"({"client_id":"a"})") << none << u"none"_s;
        // A client with a secret passes over "none", even though the server lists it first, and
        // takes the listed method that uses the secret.
        QTest::newRow("secret, post listed")
            << QByteArray(R"({"client_id":"a","client_secret":"s"})")
            << QStringList {u"none"_s, u"client_secret_post"_s} << u"client_secret_post"_s;
        QTest::newRow("public, none listed")
            << QByteArray(R"({"client_id":"a"})")
            << QStringList {u"client_secret_basic"_s, u"none"_s} << u"none"_s;
        // When nothing listed is usable, a client with a secret ends at post, whereas with no list
        // at all it gets basic.
        QTest::newRow("secret, only others listed")
            << QByteArray(R"({"client_id":"a","client_secret":"s"})")
            << QStringList {u"private_key_jwt"_s} << u"client_secret_post"_s;
        QTest::newRow("public, only others listed")
            << QByteArray(R"({"client_id":"a"})") << QStringList {u"private_key_jwt"_s}
            << u"none"_s;
    }
    void clientAuthentication()
    {
        QFETCH(QByteArray, client);
        QFETCH(QStringList, supported);
        QFETCH(QString, method);
        QCOMPARE(AuthorizationFlow::authMethod(parse(client.constData()), supported), method);
    }

    void errorResponses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("known kind")
            << QByteArray(R"({"error":"invalid_grant","error_description":"Expired."})")
            << u"invalid_grant"_s << u"Expired."_s;
        QTest::newRow("no description")
            << QByteArray(R"({"error":"access_denied"})") << u"access_denied"_s << QString();
        // An unrecognised error code is reported as `server_error`, but its description is kept as
        // the message.
        QTest::newRow("unknown kind") << QByteArray(R"({"error":"teapot","error_description":"x"})")
                                      << u"server_error"_s << u"x"_s;
        // Only the start of the message is given here, because the parser's own detail follows it;
        // the end is checked separately in `errorResponses`.
        QTest::newRow("not JSON") << QByteArray("<h1>Bad Gateway</h1>") << u"server_error"_s
                                  << u"HTTP 502: Invalid OAuth error response: "_s;
        QTest::newRow("no error member")
            << QByteArray(R"({"message":"no"})") << u"server_error"_s
            << u"HTTP 502: Invalid OAuth error response: the body has no string \"error\" member. Raw body: {\"message\":\"no\"}"_s;
    }
    void errorResponses()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const Error error = OAuthError::fromResponse(502, body);
        QVERIFY(OAuthError::is(error, kind));
        // Every string starts with an empty one, so the "no description" row checks only the kind.
        QVERIFY2(error.message.startsWith(message), qPrintable(error.message));
        // Only messages built for unreadable bodies quote the raw body. The "unknown kind" row is
        // also a `server_error`, but its message is "x", so it is skipped here.
        if (kind == u"server_error" && !message.isEmpty() && message.startsWith(u"HTTP"))
            QVERIFY(error.message.endsWith(u"Raw body: "_s + QString::fromUtf8(body)));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("code"); // empty: fails
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("failure");
        // The code must come out percent-decoded, `a%2Bb` as "a+b", and the additional `iss`
        // parameter must not make parsing fail.
        QTest::newRow("code and state")
            << u"http://localhost:5/?code=a%2Bb&state=s1&iss=https%3A%2F%2Fas"_s << u"a+b"_s
            << u"s1"_s << QString();
        QTest::newRow("no state") << u"http://localhost:5/?code=c"_s << u"c"_s << QString()
                                  << QString();
        // A literal plus in the description stands for a space, unlike the escaped `%2B` in the
        // first row.
        QTest::newRow("denied with description")
            << u"http://localhost:5/?error=access_denied&error_description=The+user+said+no."_s
            << QString() << QString() << u"The user said no."_s;
        // Without a description, the error code itself becomes the message.
        QTest::newRow("denied bare") << u"http://localhost:5/?error=access_denied"_s << QString()
                                     << QString() << u"access_denied"_s;
        QTest::newRow("no code") << u"http://localhost:5/?state=s"_s << QString() << QString()
                                 << u"Authorization callback had no code parameter."_s;
        // `%zz` is not a valid percent escape, so the URL is refused before any parameter counts.
        QTest::newRow("not a URL") << u"http://localhost:5/%zz"_s << QString() << QString()
                                   << u"The authorization redirect is not a valid URL: "_s;
    }
    void redirects()
    {
        QFETCH(QString, url);
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(QString, failure);
        const auto parsed = LoopbackRedirect::parse(url);
        // The failure column decides which branch a row takes; a failing row's code and state are
        // never compared.
        if (!failure.isEmpty()) {
            QVERIFY(!parsed);
            QVERIFY2(
                parsed.error().message.startsWith(failure), qPrintable(parsed.error().message));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->code, code);
        QCOMPARE(parsed->state, state);
    }

    void discoveryAddresses()
    {
        // Flattens each candidate to text with its OpenID flag, so one list comparison covers
        // address, kind and order.
        const auto urls = [](const QString &server) {
            QStringList list;
            for (const auto &[url, openId] : AuthorizationFlow::metadataCandidates(QUrl(server)))
                list << url.toString() + (openId ? u" (OpenID)"_s : QString());
            return list;
        };
        QCOMPARE(urls(u"https://as.example"_s),
            (QStringList {u"https://as.example/.well-known/oauth-authorization-server"_s,
                u"https://as.example/.well-known/openid-configuration (OpenID)"_s}));
        // An issuer with a path gives three candidates instead of two: the path goes after the
        // well-known part for both kinds, then before it for OpenID. The trailing slash of
        // `/tenant/` is dropped.
        QCOMPARE(urls(u"https://as.example/tenant/"_s),
            (QStringList {u"https://as.example/.well-known/oauth-authorization-server/tenant"_s,
                u"https://as.example/.well-known/openid-configuration/tenant (OpenID)"_s,
                u"https://as.example/tenant/.well-known/openid-configuration (OpenID)"_s}));

        QVERIFY(AuthorizationFlow::resourceMatches(
            QUrl(u"https://mcp.example/"_s), QUrl(u"https://mcp.example/mcp"_s)));
        // An explicit 443 equals the default port of https, so the two addresses match.
        QVERIFY(AuthorizationFlow::resourceMatches(
            QUrl(u"https://mcp.example/mcp"_s), QUrl(u"https://mcp.example:443/mcp"_s)));
        // A path must match by whole segments: `/mc` is a textual prefix of `/mcp` but does not
        // cover it, while the root path above covers everything below it.
        QVERIFY(!AuthorizationFlow::resourceMatches(
            QUrl(u"https://mcp.example/mc"_s), QUrl(u"https://mcp.example/mcp"_s)));
        QVERIFY(!AuthorizationFlow::resourceMatches(
            QUrl(u"http://mcp.example/mcp"_s), QUrl(u"https://mcp.example/mcp"_s)));
    }

    // Endpoints a browser would run as code make the whole document unusable.
    void metadataEndpoints()
    {
        const char *good
            = R"({"issuer":"https://as","authorization_endpoint":"https://as/a","token_endpoint":"https://as/t","response_types_supported":["code"]})";
        QVERIFY(AuthorizationServerMetadata::parse(parse(good), false));
        QVERIFY(!AuthorizationServerMetadata::parse(parse(good), true)); // OpenID needs more
        // The mixed case of `VBScript` checks that schemes are compared without regard to case.
        for (const char *scheme : {"javascript:alert(1)", "data:text/html,x", "VBScript:x"}) {
            Json bad = parse(good);
            // Only this member changes from the accepted document, so the refusal can come from
            // nothing else, and the error must name it.
            bad["authorization_endpoint"] = scheme;
            const auto parsed = AuthorizationServerMetadata::parse(bad, false);
            QVERIFY2(!parsed, scheme);
            QVERIFY(parsed.error().message.contains(u"authorization_endpoint"));
        }
        // Absence of the response types alone is enough to refuse the document, even when both
        // endpoints are sound.
        Json noTypes = parse(good);
        noTypes.erase("response_types_supported");
        QVERIFY(!AuthorizationServerMetadata::parse(noTypes, false));
    }
};

// Runs the slots under a `QCoreApplication`, so no display is needed. The moc file must be
// included below because the `Q_OBJECT` class is declared in a source file.
QTEST_GUILESS_MAIN(TestOAuthDocuments)
#include "tst_oauthdocuments.moc"
