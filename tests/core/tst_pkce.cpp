#include "core/oauth/pkce.h"
#include "tests/failonwarnings.h"

#include <QSet>
#include <QtTest>

using namespace Ostrakon::Core;

class TestPkce : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // The example of RFC 7636, appendix B.
    void challengeOfTheRfcExample()
    {
        QCOMPARE(Pkce::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    // 43 unreserved characters, every one of the 66 drawn, none favoured beyond chance.
    void verifiers()
    {
        static const QString unreserved
            = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
        QHash<QChar, int> counts;
        QSet<QString> seen;
        constexpr int kRounds = 2000;
        for (int i = 0; i < kRounds; ++i) {
            const QString verifier = Pkce::makeVerifier();
            QCOMPARE(verifier.size(), Pkce::kVerifierLength);
            for (QChar c : verifier) {
                QVERIFY2(unreserved.contains(c), qPrintable(verifier));
                ++counts[c];
            }
            seen.insert(verifier);
        }
        QCOMPARE(seen.size(), kRounds);
        QCOMPARE(counts.size(), unreserved.size());
        // 86,000 draws: about 1,303 each; a bias from the modulo would put the first 58
        // characters near 1,344 and the last 8 near 1,008 (eight standard deviations below).
        const double expected = double(kRounds) * Pkce::kVerifierLength / unreserved.size();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(std::abs(it.value() - expected) < 5 * std::sqrt(expected),
                qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(it.value())));
    }

    void stateTokens()
    {
        const QString state = Pkce::randomToken();
        QCOMPARE(state.size(), 43); // 256 bits in unpadded base64url
        QVERIFY(state != Pkce::randomToken());
        QVERIFY(!state.contains(u'=') && !state.contains(u'+') && !state.contains(u'/'));
    }
};

QTEST_GUILESS_MAIN(TestPkce)
#include "tst_pkce.moc"
