/*
 * Produces the verifier and challenge of a PKCE exchange and random tokens, as text that fits in a
 * URL without escaping. `challenge` is a pure function of the verifier, so the verifier has to be
 * kept until the code is exchanged.
 */
#include "pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace Ostrakon::Core {

namespace {

constexpr char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr int kAlphabet = sizeof(kUnreserved) - 1; // 66
// The largest multiple of the alphabet's size that a byte can reach: bytes at or above it
// would make the first characters likelier, so they are drawn again.
constexpr int kUnbiasedBelow = 256 - 256 % kAlphabet; // 198

} // namespace

QString Pkce::makeVerifier()
{
    QString verifier;
    verifier.reserve(kVerifierLength);
    QRandomGenerator *random = QRandomGenerator::system();
    while (verifier.size() < kVerifierLength) {
        const quint32 word = random->generate();
        // Takes four bytes from each 32-bit word. The size is tested here as well, since the
        // verifier can fill up in the middle of a word.
        for (int shift = 0; shift < 32 && verifier.size() < kVerifierLength; shift += 8) {
            const int byte = int((word >> shift) & 0xff);
            // Byte 70 maps to index 4, `E`; byte 200 is skipped, and the outer loop draws another
            // word if characters are still lacking.
            if (byte < kUnbiasedBelow)
                verifier += QLatin1Char(kUnreserved[byte % kAlphabet]);
        }
    }
    return verifier;
}

QString Pkce::challenge(const QString &verifier)
{
    const QByteArray digest
        = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Pkce::randomToken(int bytes)
{
    // Zero or a negative count still gives one random byte, so the token is never empty.
    QByteArray raw(std::max(bytes, 1), Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (qsizetype i = 0; i < raw.size(); ++i)
        raw[i] = char(random->bounded(256));
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace Ostrakon::Core
