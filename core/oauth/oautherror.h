#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Ostrakon::Core {

// The errors of an OAuth endpoint (RFC 6749 section 5.2 and its extensions): the kind is the
// response's `error` member, the message its `error_description` (possibly empty).
class OAuthError
{
public:
    static QString errorName(); // Error::name of every OAuth error

    static Error make(const QString &kind, const QString &description);
    // Reads an error response; a body that is not one is a "server_error" that quotes it.
    static Error fromResponse(std::optional<int> status, const QByteArray &body);

    // Whether `error` is an OAuth error, of `kind` when one is given.
    static bool is(const Error &error, const QString &kind = {});
    static QString kindOf(const Error &error); // empty when not an OAuth error
};

} // namespace Ostrakon::Core
