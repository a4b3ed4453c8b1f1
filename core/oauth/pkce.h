#pragma once

#include <QString>

namespace Ostrakon::Core {

// Proof Key for Code Exchange (RFC 7636, method S256) and the random values of an
// authorization request, all from the system's cryptographic random source.
class Pkce
{
public:
    static constexpr int kVerifierLength = 43;

    // 43 characters drawn uniformly from the unreserved set (letters, digits, "-", ".", "_",
    // "~"); random bytes that would favour some characters are drawn again.
    static QString makeVerifier();
    // The unpadded base64url SHA-256 of the verifier.
    static QString challenge(const QString &verifier);
    // `bytes` random bytes as unpadded base64url (32 bytes: 256 bits), for `state` values.
    static QString randomToken(int bytes = 32);
};

} // namespace Ostrakon::Core
