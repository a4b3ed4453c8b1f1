/*
 * Checks HttpClient against a real local HTTP server, a fixture process started once for the whole
 * suite and shared by the tests. Most tests build a request whose path picks the server's
 * behaviour, pass it to fetch() and wait with await(), which runs a nested event loop until the
 * task ends. A fetch has two stages that can fail separately: first the response with its status
 * and headers, then the body, read in chunks or as a whole. The tests cover both stages, along
 * with redirects, cancellation and refused URLs.
 */
#include "platform/httpclient.h"
#include "tests/fixtureprocess.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon;
using namespace Ostrakon::Platform;
using TestSupport::await;

class TestHttpClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureProcess> m_server;

    // Resolves the path against the fixture's own address, so it works only after initTestCase()
    // has started the server. Headers are left empty for the test to fill in.
    HttpRequest request(const QString &path, QByteArray method = "GET", QByteArray body = {})
    {
        HttpRequest r;
        r.method = method;
        r.url = QUrl(m_server->url(path));
        r.body = body;
        return r;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<FixtureProcess>(
            TestSupport::fixture(QStringLiteral("http-fixture.mjs")));
        // A failure here makes Qt Test skip the test functions, so none of them runs against a
        // server without a port.
        QVERIFY(m_server->port() != 0);
    }
    void cleanupTestCase() { m_server.reset(); }

    void sendsMethodHeadersAndBody()
    {
        HttpClient client(PermissionTables::standard());
        HttpRequest r = request(QStringLiteral("/echo"), "POST", "{\"a\":1}");
        r.headers = {{"content-type", "application/json"}, {"X-Custom", "value 1"}};
        auto response = await(client.fetch(r, AbortSignal()));
        QVERIFY2(response, TestSupport::why(response));
        QCOMPARE(response->status, 200);
        QCOMPARE(response->statusText, QByteArray("OK"));
        QCOMPARE(response->header("X-FIXTURE"), QByteArray("yes"));
        auto body = await(response->body->readAll());
        QVERIFY(body);
        const QJsonObject echo = QJsonDocument::fromJson(*body).object();
        QCOMPARE(echo.value(u"method").toString(), QStringLiteral("POST"));
        QCOMPARE(echo.value(u"body").toString(), QStringLiteral("{\"a\":1}"));
        // Sent as X-Custom, but the echo lists it under a lower-case name, so the lookup must use
        // lower case.
        QCOMPARE(echo.value(u"headers").toObject().value(u"x-custom").toString(),
            QStringLiteral("value 1"));
    }

    void streamsTheBodyInChunks()
    {
        HttpClient client(PermissionTables::standard());
        auto response = await(client.fetch(request(QStringLiteral("/stream")), AbortSignal()));
        QVERIFY(response);
        QByteArray all;
        int reads = 0;
        for (;;) {
            // Two layers: the outer result fails on a read error, the inner optional is empty at
            // the end of the body. That is why the data needs two dereferences below.
            auto chunk = await(response->body->read());
            QVERIFY(chunk);
            if (!chunk->has_value())
                break;
            all += **chunk;
            ++reads;
        }
        // Chunk boundaries are up to the transport, so the joined bytes are compared rather than
        // single chunks.
        QCOMPARE(all, QByteArray("part0\npart1\npart2\n"));
        QVERIFY(reads >= 1); // that parts arrive before the end is shown by the cancellation test
    }

    // An HTTP error status is not a failed fetch: the result holds a response, ok() is false for
    // the 500, and the server's error text can be read as usual.
    void errorStatusStillHasItsBody()
    {
        HttpClient client(PermissionTables::standard());
        auto response = await(
            client.fetch(request(QStringLiteral("/status?code=500&body=boom")), AbortSignal()));
        QVERIFY(response);
        QCOMPARE(response->status, 500);
        QVERIFY(!response->ok());
        QCOMPARE(await(response->body->readAll()).value(), QByteArray("boom"));

        auto unauthorized = await(
            client.fetch(request(QStringLiteral("/status?code=401&body=no")), AbortSignal()));
        QVERIFY(unauthorized);
        QCOMPARE(unauthorized->status, 401);
        QCOMPARE(await(unauthorized->body->readAll()).value(), QByteArray("no"));
    }

    // A 204 response has no body object at all, so callers must test body before reading from it.
    void statusesWithoutBody()
    {
        HttpClient client(PermissionTables::standard());
        auto response
            = await(client.fetch(request(QStringLiteral("/status?code=204")), AbortSignal()));
        QVERIFY(response);
        QCOMPARE(response->status, 204);
        QVERIFY(!response->body);
    }

    void followsRedirects()
    {
        HttpClient client(PermissionTables::standard());
        auto response = await(client.fetch(request(QStringLiteral("/redirect")), AbortSignal()));
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        // The response carries the address it finally came from, not the one requested.
        QCOMPARE(response->url.path(), QStringLiteral("/echo"));
    }

    // Like a browser: credentials and configured headers stay with their origin; a 307 keeps
    // the method and body, a 303 goes on as a GET.
    void redirectsKeepCredentialsAtHome_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("credentialsKept");
        QTest::addColumn<QString>("method");
        QTest::newRow("same origin")
            << QStringLiteral("/echo") << 307 << true << QStringLiteral("POST");
        // The marker stands for the port of a second server, known only once the test has started
        // it.
        QTest::newRow("another origin")
            << QStringLiteral("http://127.0.0.1:%1/echo") << 307 << false << QStringLiteral("POST");
        QTest::newRow("see other")
            << QStringLiteral("/echo") << 303 << true << QStringLiteral("GET");
    }

    void redirectsKeepCredentialsAtHome()
    {
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(bool, credentialsKept);
        QFETCH(QString, method);
        // Another origin: the same server program on another port.
        std::unique_ptr<FixtureProcess> elsewhere;
        // Only the row for another origin holds a place marker. The pointer lives outside this
        // block so that the second server still exists when the redirect reaches it.
        if (target.contains(u'%')) {
            elsewhere = std::make_unique<FixtureProcess>(
                TestSupport::fixture(QStringLiteral("http-fixture.mjs")));
            target = target.arg(elsewhere->port());
        }
        HttpClient client(PermissionTables::standard());
        // The target is encoded so that it stays one query value: /echo becomes %2Fecho. It is
        // also inserted last, because a later arg() call could take the %2 of %2F for a place
        // marker.
        HttpRequest r = request(QStringLiteral("/redirect-to?code=%1&url=%2")
                                    .arg(code)
                                    .arg(QString::fromUtf8(QUrl::toPercentEncoding(target))),
            "POST", "{}");
        // The first two must stay with their origin, the other two may travel. Accept is the one
        // checked for arriving in each case.
        r.headers = {{"Authorization", "Bearer secret-token"}, {"X-Api-Key", "key-1"},
            {"Accept", "application/json"}, {"Content-Type", "application/json"}};
        auto response = await(client.fetch(r, AbortSignal()));
        QVERIFY2(response, TestSupport::why(response));
        QCOMPARE(response->status, 200);
        auto body = await(response->body->readAll());
        const QJsonObject echo = QJsonDocument::fromJson(*body).object();
        const QJsonObject headers = echo[u"headers"].toObject();
        // The header must be absent, not merely empty, once the redirect leaves the origin.
        QCOMPARE(headers.contains(u"authorization"), credentialsKept);
        QCOMPARE(headers.contains(u"x-api-key"), credentialsKept);
        QCOMPARE(headers[u"accept"].toString(), QStringLiteral("application/json"));
        QCOMPARE(echo[u"method"].toString(), method);
    }

    void refusesUrlsOutsideTheScope()
    {
        HttpClient client(PermissionTables::standard());
        HttpRequest r;
        r.url = QUrl(QStringLiteral("ftp://example.com/file"));
        auto response = await(client.fetch(r, AbortSignal()));
        QVERIFY(!response);
        // The message repeats the refused URL and matches the text of
        // PermissionTables::fetchRefusal().
        QCOMPARE(response.error(),
            QStringLiteral("url not allowed on the configured scope: ftp://example.com/file"));
    }

    // Cancels at three points: before the fetch, while no response has come, and in the middle of
    // the body. Each ends in the same error text.
    void cancellation()
    {
        HttpClient client(PermissionTables::standard());
        AbortSignal before;
        before.abort();
        auto early = await(client.fetch(request(QStringLiteral("/echo")), before));
        QCOMPARE(early.error(), QStringLiteral("Request cancelled"));

        AbortSignal waiting;
        // The timer must be set before await(), whose nested event loop is what lets it fire. The
        // lambda aborts a copy of the signal, so copies must share their state for this to reach
        // the fetch.
        QTimer::singleShot(50, &client, [waiting] { waiting.abort(); });
        auto hung = await(client.fetch(request(QStringLiteral("/hang")), waiting));
        QCOMPARE(hung.error(), QStringLiteral("Request cancelled"));

        AbortSignal reading;
        auto response = await(client.fetch(request(QStringLiteral("/hang-body")), reading));
        QVERIFY(response);
        // Taking the first chunk proves that the body has begun, so the abort below hits a read
        // that waits for more.
        QCOMPARE(await(response->body->read()).value().value(), QByteArray("first"));
        QTimer::singleShot(50, &client, [reading] { reading.abort(); });
        auto next = await(response->body->read());
        QCOMPARE(next.error(), QStringLiteral("Request cancelled"));
    }

    void networkFailures()
    {
        HttpClient client(PermissionTables::standard());
        // Nothing listens on port 1 (a free port found now could be taken by a parallel test).
        HttpRequest r;
        r.url = QUrl(QStringLiteral("http://127.0.0.1:1/"));
        auto refused = await(client.fetch(r, AbortSignal()));
        QVERIFY(!refused);
        // The wording depends on the network layer, so any non-empty text will do.
        QVERIFY(!refused.error().isEmpty());

        auto broken = await(client.fetch(request(QStringLiteral("/break")), AbortSignal()));
        // The server breaks off after the response has begun, so fetch() succeeds and the failure
        // appears only when the body is read.
        QVERIFY(broken);
        auto body = await(broken->body->readAll());
        QVERIFY(!body);
        QVERIFY(!body.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
