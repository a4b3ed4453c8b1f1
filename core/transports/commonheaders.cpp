#include "commonheaders.h"

#include "core/oauth/oauthprovider.h"

namespace Ostrakon::Core {

Host::HttpHeaders commonHeaders(const OAuthProvider *provider, const std::optional<QString> &sessionId,
                                const std::optional<QString> &protocolVersion, const Host::HttpHeaders &configured)
{
    Host::HttpHeaders headers;
    if (provider) {
        if (const auto token = provider->accessToken())
            Host::setHttpHeader(headers, "Authorization", "Bearer " + token->toUtf8());
    }
    if (sessionId)
        Host::setHttpHeader(headers, "mcp-session-id", sessionId->toUtf8());
    if (protocolVersion)
        Host::setHttpHeader(headers, "mcp-protocol-version", protocolVersion->toUtf8());
    for (const auto &[name, value] : configured)
        Host::setHttpHeader(headers, name, value);
    return headers;
}

} // namespace Ostrakon::Core
