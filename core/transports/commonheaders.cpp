/*
 * Builds the header list for an HTTP transport's requests from the sign-in state, the session and
 * the user's settings, where the order of the calls decides which value wins.
 */
#include "commonheaders.h"

#include "core/oauth/oauthprovider.h"

namespace Ostrakon::Core {

Platform::HttpHeaders commonHeaders(const OAuthProvider *provider,
    const std::optional<QString> &sessionId, const std::optional<QString> &protocolVersion,
    const Platform::HttpHeaders &configured)
{
    Platform::HttpHeaders headers;
    if (provider) {
        if (const auto token = provider->accessToken())
            Platform::setHttpHeader(headers, "Authorization", "Bearer " + token->toUtf8());
    }
    // The test is for presence, not content: an empty id would still be sent.
    if (sessionId)
        Platform::setHttpHeader(headers, "mcp-session-id", sessionId->toUtf8());
    if (protocolVersion)
        Platform::setHttpHeader(headers, "mcp-protocol-version", protocolVersion->toUtf8());
    // Must stay last, so that a configured Authorization header replaces the provider's token.
    for (const auto &[name, value] : configured)
        Platform::setHttpHeader(headers, name, value);
    return headers;
}

} // namespace Ostrakon::Core
