#include "connectionconfig.h"

namespace Ostrakon::Core {

ServerIdentity ServerIdentity::fromJson(const Json &implementation)
{
    ServerIdentity identity;
    identity.name = jsonToQString(implementation.value("name", Json()));
    identity.version = jsonToQString(implementation.value("version", Json()));
    if (const auto title = implementation.find("title"); title != implementation.end() && title->is_string())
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

bool operator==(const StdioSettings &a, const StdioSettings &b)
{
    return a.command == b.command && a.args == b.args && a.env == b.env && a.cwd == b.cwd;
}

bool operator==(const HttpSettings &a, const HttpSettings &b)
{
    return a.url == b.url && a.headers == b.headers && a.authMode == b.authMode && a.bearerToken == b.bearerToken
        && a.scope == b.scope && a.forceConsent == b.forceConsent && a.oauth == b.oauth;
}

StdioSettings defaultStdioSettings()
{
    return {QStringLiteral("npx"), QStringLiteral("-y @modelcontextprotocol/server-everything"), {}, std::nullopt};
}

HttpSettings defaultHttpSettings()
{
    HttpSettings http;
    http.url = QStringLiteral("https://mcp.example.com/mcp");
    http.authMode = QStringLiteral("none");
    return http;
}

} // namespace Ostrakon::Core
