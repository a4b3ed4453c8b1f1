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
    // Without a credential store, the plain credentials of an older document stay where they
    // are (nothing is lost at exit), and no new secret is ever written in plain.
    void plainCredentialsStayUntilAStoreTakesThem()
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
        const QString warnings = store.warnings().join(u' ');
        QVERIFY(warnings.contains(QStringLiteral("kept in memory for this session only")));
        QVERIFY2(warnings.contains(
                     QStringLiteral("stay there until a system credential store can take them")),
            qPrintable(warnings));

        QCOMPARE(store.config(QStringLiteral("plain-1"))->http.bearerToken,
            std::optional<QString>(QStringLiteral("tok-123")));
        QByteArray saved = *storage.read(QStringLiteral("ostrakon-connections"));
        QVERIFY(saved.contains("tok-123"));
        QVERIFY(saved.contains("s3cret"));

        // A secret typed during this run stays in memory only, and an edit keeps the old ones.
        HttpSettings http = store.config(QStringLiteral("plain-1"))->http;
        http.headers.append({QStringLiteral("X-Api-Key"), QStringLiteral("new-key-456")});
        ConfigPatch patch;
        patch.http = http;
        store.updateConfig(QStringLiteral("plain-1"), patch);
        saved = *storage.read(QStringLiteral("ostrakon-connections"));
        QVERIFY(saved.contains("tok-123"));
        QVERIFY(!saved.contains("new-key-456"));
        QCOMPARE(TestSupport::await(credentials.read(QStringLiteral("plain-1")))
                     .value("bearerToken", std::string()),
            std::string("tok-123"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialFallback)
#include "tst_credentialfallback.moc"
