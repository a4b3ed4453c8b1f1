/*
 * Two string filters for text taken from a document: one judges a link by its scheme alone, the
 * other cuts an info string down to its leading word.
 */
#include "safelinkurl.h"

#include <QStringList>

namespace Ostrakon::Docview {

QString safeLinkUrl(const QString &address)
{
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0)
        return address;
    // A colon behind a slash, question mark or hash belongs to the path, query or fragment, so
    // "notes/a:b" has no scheme and passes unchanged.
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = address.at(i);
        if (c == u'/' || c == u'?' || c == u'#')
            return address;
    }
    const QString scheme = address.left(colon).toLower();
    static const QStringList allowed
        = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("irc"),
            QStringLiteral("ircs"), QStringLiteral("mailto"), QStringLiteral("xmpp")};
    return allowed.contains(scheme) ? address : QString();
}

QString languageTag(const QString &info)
{
    const QString trimmed = info.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size()) {
        const QChar c = trimmed.at(end);
        const bool word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'_';
        if (!word)
            break;
        ++end;
    }
    return trimmed.left(end);
}

} // namespace Ostrakon::Docview
