/*
 * Gives the connection enums their text, reads that text back for transports and authentication
 * modes, and supplies the comparison, JSON form and default values of the settings. The
 * from-string functions search by calling the to-string ones, so each spelling stands in one place
 * and both directions agree. Text that matches nothing gives an empty optional, and the caller
 * picks the fallback.
 */
#include "connectionconfig.h"

namespace Ostrakon::Core {

QString transportName(Transport transport)
{
    switch (transport) {
    case Transport::Stdio:
        return QStringLiteral("stdio");
    case Transport::Sse:
        return QStringLiteral("sse");
    case Transport::StreamableHttp:
        return QStringLiteral("streamable-http");
    }
    // Only a value outside the enumerators gets here; it yields a null string.
    return {};
}

QString authModeName(AuthMode mode)
{
    switch (mode) {
    case AuthMode::None:
        return QStringLiteral("none");
    case AuthMode::Bearer:
        return QStringLiteral("bearer");
    case AuthMode::OAuth:
        return QStringLiteral("oauth");
    }
    return {};
}

QString statusName(RuntimeStatus status)
{
    switch (status) {
    case RuntimeStatus::Disconnected:
        return QStringLiteral("disconnected");
    case RuntimeStatus::Connecting:
        return QStringLiteral("connecting");
    case RuntimeStatus::Authorizing:
        return QStringLiteral("authorizing");
    case RuntimeStatus::Connected:
        return QStringLiteral("connected");
    case RuntimeStatus::Error:
        return QStringLiteral("error");
    }
    return {};
}

// The match is exact and case-sensitive: "sse" gives Sse, "SSE" gives nothing. A transport missing
// from this list would be saved but not recognised when read, and configFromJson would fall back
// to Stdio.
std::optional<Transport> transportFromString(QStringView text)
{
    for (Transport transport : {Transport::Stdio, Transport::Sse, Transport::StreamableHttp}) {
        if (text == transportName(transport))
            return transport;
    }
    return std::nullopt;
}

std::optional<AuthMode> authModeFromString(QStringView text)
{
    for (AuthMode mode : {AuthMode::None, AuthMode::Bearer, AuthMode::OAuth}) {
        if (text == authModeName(mode))
            return mode;
    }
    return std::nullopt;
}

// `implementation` must be a JSON object, as value() throws on other types; configFromJson checks
// that first. A title that is not a string is dropped.
ServerIdentity ServerIdentity::fromJson(const Json &implementation)
{
    ServerIdentity identity;
    identity.name = jsonToQString(implementation.value("name", Json()));
    identity.version = jsonToQString(implementation.value("version", Json()));
    if (const auto title = implementation.find("title");
        title != implementation.end() && title->is_string())
        identity.title = jsonToQString(*title);
    return identity;
}

Json ServerIdentity::toJson() const
{
    Json json = {{"name", toStdString(name)}, {"version", toStdString(version)}};
    if (title)
        json["title"] = toStdString(*title);
    return json;
}

// The environment compares as a list, so the same pairs in another order count as different.
bool operator==(const StdioSettings &a, const StdioSettings &b)
{
    return a.command == b.command && a.args == b.args && a.env == b.env && a.cwd == b.cwd;
}

// An absent authMode differs here from an explicit None, though both read as none.
bool operator==(const HttpSettings &a, const HttpSettings &b)
{
    return a.url == b.url && a.headers == b.headers && a.authMode == b.authMode
        && a.bearerToken == b.bearerToken && a.scope == b.scope && a.forceConsent == b.forceConsent
        && a.oauth == b.oauth;
}

StdioSettings defaultStdioSettings()
{
    return {QStringLiteral("npx"), QStringLiteral("-y @modelcontextprotocol/server-everything"), {},
        std::nullopt};
}

HttpSettings defaultHttpSettings()
{
    HttpSettings http;
    http.url = QStringLiteral("https://mcp.example.com/mcp");
    http.authMode = AuthMode::None;
    return http;
}

} // namespace Ostrakon::Core
