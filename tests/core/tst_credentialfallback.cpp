#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "tests/core/sessionfixture.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs without any credential store (CTest gives it an unreachable session bus).
class TestCredentialFallback : public QObject
{
    Q_OBJECT

private slots:
    void secretsStayInMemoryAndOutOfTheFile()
    {
        QTemporaryDir dir;
        SessionFixture sessions;
        LocalStorage storage(dir.path());
        QFile plain(TestSupport::fixture(QStringLiteral("store/plain-credentials.json")));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QVERIFY(storage.write(QStringLiteral("ostrakon-connections"), plain.readAll()));

        CredentialStore credentials(QStringLiteral("Ostrakon-test"));
        ConnectionStore store(&sessions.registry, &storage, &credentials);
        TestSupport::await(store.load());
        QVERIFY(!credentials.available());
        QVERIFY(store.warnings().join(u' ').contains(QStringLiteral("kept in memory for this session only")));

        // Usable for this run…
        QCOMPARE(store.config(QStringLiteral("plain-1"))->http.bearerToken, std::optional<QString>(QStringLiteral("tok-123")));
        // …but never written in plain.
        const QByteArray saved = *storage.read(QStringLiteral("ostrakon-connections"));
        QVERIFY(!saved.contains("tok-123"));
        QVERIFY(!saved.contains("s3cret"));
        QCOMPARE(TestSupport::await(credentials.read(QStringLiteral("plain-1"))).value("bearerToken", std::string()),
                 std::string("tok-123"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialFallback)
#include "tst_credentialfallback.moc"
