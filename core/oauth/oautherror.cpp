/*
 * Builds and recognizes the errors of OAuth endpoints. `fromResponse` reads a body and hands the
 * outcome to `make`, which marks the error with a fixed name and puts the kind in `symbolicCode`.
 * `is` and `kindOf` look at that name first, because errors from elsewhere use `symbolicCode` for
 * codes of their own.
 */
#include "oautherror.h"

#include "core/jsonparser.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {
constexpr std::array kKinds {"invalid_request", "invalid_client", "invalid_grant",
    "unauthorized_client", "unsupported_grant_type", "invalid_scope", "access_denied",
    "server_error", "temporarily_unavailable", "unsupported_response_type",
    "unsupported_token_type", "invalid_token", "method_not_allowed", "too_many_requests",
    "invalid_client_metadata", "insufficient_scope", "invalid_target"};
// Counted in bytes of the body, before it is decoded to text.
constexpr qsizetype kMaxQuotedBody = 4096;
} // namespace

QString OAuthError::errorName()
{
    return u"OAuthError"_s;
}

Error OAuthError::make(const QString &kind, const QString &description)
{
    Error error(description);
    error.name = errorName();
    // A kind outside `kKinds` ends up as `server_error` with its description intact, so callers
    // can compare against a closed set. A new kind has to be added to the table before `is` can
    // match it.
    error.symbolicCode = u"server_error"_s;
    for (const char *known : kKinds)
        if (kind == QLatin1StringView(known))
            error.symbolicCode = kind;
    return error;
}

Error OAuthError::fromResponse(std::optional<int> status, const QByteArray &body)
{
    const auto parsed = JsonParser::parse(std::string_view(body.constData(), body.size()));
    // Each branch names the first thing that keeps the body from being an OAuth error. `kind` and
    // `description`, declared in the conditions, remain in scope in the last branch, which is
    // reached only when `error` is a string and `error_description` is absent or a string.
    QString failure;
    if (!parsed) {
        failure = parsed.error().message;
    } else if (!parsed->is_object()) {
        failure = u"the body is not a JSON object"_s;
    } else if (const Json *kind = jsonMember(*parsed, "error"); !kind || !kind->is_string()) {
        failure = u"the body has no string \"error\" member"_s;
    } else if (const Json *description = jsonMember(*parsed, "error_description");
               description && !description->is_string()) {
        failure = u"\"error_description\" is not a string"_s;
    } else {
        return make(jsonToQString(*kind), description ? jsonToQString(*description) : QString());
    }
    // The cut may fall inside a multi-byte character, which then decodes to a replacement
    // character. The ellipsis is added only when something was cut off.
    QString raw = QString::fromUtf8(body.left(kMaxQuotedBody));
    if (body.size() > kMaxQuotedBody)
        raw += u"…"_s;
    QString message;
    if (status)
        message = u"HTTP "_s + QString::number(*status) + u": "_s;
    message += u"Invalid OAuth error response: "_s + failure + u". Raw body: "_s + raw;
    return make(u"server_error"_s, message);
}

bool OAuthError::is(const Error &error, const QString &kind)
{
    return error.name == errorName() && (kind.isEmpty() || error.symbolicCode == kind);
}

QString OAuthError::kindOf(const Error &error)
{
    return error.name == errorName() ? error.symbolicCode : QString();
}

} // namespace Ostrakon::Core
