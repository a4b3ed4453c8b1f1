#pragma once

#include <QString>

namespace Ostrakon::Docview {

// The address a document may carry: relative addresses and the schemes http, https, irc,
// ircs, mailto and xmpp are kept; any other scheme (script, file, data, …) becomes empty.
QString safeLinkUrl(const QString &address);

// The language of a fenced code block: the leading run of letters, digits and underscores of
// the first word of its info string ("shell-session" → "shell", "objective-c" → "objective").
QString languageTag(const QString &info);

} // namespace Ostrakon::Docview
