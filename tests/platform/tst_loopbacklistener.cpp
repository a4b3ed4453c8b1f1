/*
 * Checks LoopbackListener, which waits on a local port for one HTTP request and hands its URL to a
 * callback. The tests act as the browser: get() sends a real request and runs the event loop until
 * the reply is finished, which also lets the listener, living in the same thread, answer. Ports
 * come from start(), so the tests use whatever number was given.
 */
#include "platform/loopbacklistener.h"
#include "tests/testsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Platform;

class TestLoopbackListener : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

    // Status (0 when the connection failed) and body of a GET.
    std::pair<int, QByteArray> get(const QString &url)
    {
        QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(url)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // After five seconds without an answer the code goes on, and the missing status attribute
        // converts to 0, just as for a refused connection.
        finished.wait(5000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return {status, body};
    }

private slots:
    void deliversTheFirstRedirectOnce()
    {
        LoopbackListener listener;
        QStringList delivered;
        auto port = listener.start(this, [&](const QString &url) { delivered << url; });
        QVERIFY(port);

        // A speculative connection that never sends a request must not count.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, *port);
        QVERIFY(idle.waitForConnected(2000));

        // One arg() call fills only the lowest marker, %1, so the %2B in the state survives. The
        // delivered URL must keep it encoded and name localhost instead of 127.0.0.1.
        const auto [status, body]
            = get(QStringLiteral("http://127.0.0.1:%1/callback?code=abc&state=x%2By").arg(*port));
        QCOMPARE(status, 200);
        QCOMPARE(body, QByteArray("Please return to the app."));
        QCOMPARE(delivered,
            QStringList {
                QStringLiteral("http://localhost:%1/callback?code=abc&state=x%2By").arg(*port)});
        QVERIFY(!listener.isListening(*port));

        const auto [secondStatus, secondBody]
            = get(QStringLiteral("http://127.0.0.1:%1/again").arg(*port));
        QCOMPARE(secondStatus, 0);
        QCOMPARE(delivered.size(), 1);
    }

    void cancelStopsListening()
    {
        LoopbackListener listener;
        int calls = 0;
        auto port = listener.start(this, [&](const QString &) { ++calls; });
        QVERIFY(port);
        // A second port in use at the same time shows that cancelling one leaves the other
        // working.
        auto other = listener.start(this, [&](const QString &) { ++calls; });
        QVERIFY(other && *other != *port);
        listener.cancel(*port);
        listener.cancel(1); // unknown ports are ignored
        QCOMPARE(get(QStringLiteral("http://127.0.0.1:%1/callback").arg(*port)).first, 0);
        QCOMPARE(calls, 0);
        QCOMPARE(get(QStringLiteral("http://127.0.0.1:%1/cb").arg(*other)).first, 200);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackListener)
#include "tst_loopbacklistener.moc"
