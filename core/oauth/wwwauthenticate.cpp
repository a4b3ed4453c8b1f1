/*
 * Extracts three parameters from a Bearer challenge by searching the header text for each name. A
 * header with another scheme, or with nothing after the scheme, gives a result whose fields are
 * all unset.
 */
#include "wwwauthenticate.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

WwwAuthenticate WwwAuthenticate::parse(const QByteArray &header)
{
    WwwAuthenticate result;
    const QString text = QString::fromUtf8(header);
    const qsizetype space = text.indexOf(u' ');
    if (space <= 0 || text.left(space).compare(u"bearer"_s, Qt::CaseInsensitive) != 0
        || text.mid(space).trimmed().isEmpty())
        return result;
    const auto parameter = [&](const QString &name) -> std::optional<QString> {
        // Accepts a quoted value, which may contain spaces and commas, or a bare one that ends at
        // either: `scope="a b"` gives `a b`, and `error=invalid_token, ` gives `invalid_token`.
        const QRegularExpression pattern(
            QRegularExpression::escape(name) + uR"re(=(?:"([^"]*)"|([^\s,]+)))re"_s);
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        // Group 2 is null when the quoted form matched, so `scope=""` returns an empty string
        // instead of counting as absent.
        return match.capturedLength(1) > 0 || match.captured(2).isNull() ? match.captured(1)
                                                                         : match.captured(2);
    };
    if (const auto metadata = parameter(u"resource_metadata"_s)) {
        // A relative or malformed URL leaves this field unset, and the other parameters are still
        // read.
        const QUrl url(*metadata, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            result.resourceMetadata = url;
    }
    result.scope = parameter(u"scope"_s);
    result.error = parameter(u"error"_s);
    return result;
}

} // namespace Ostrakon::Core
