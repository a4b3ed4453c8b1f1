/*
 * Checks a protected resource's metadata document and extracts the resource, its authorization
 * servers and its scopes. The checks shared with authorization server metadata run first, and the
 * first failure ends the parse, so no partly filled result is returned.
 */
#include "protectedresourcemetadata.h"

#include "authorizationservermetadata.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

Result<ProtectedResourceMetadata> ProtectedResourceMetadata::parse(const Json &document)
{
    if (auto checked = AuthorizationServerMetadata::checkEndpoints(document); !checked)
        return unexpected(std::move(checked).error());
    const Json *resource = jsonMember(document, "resource");
    if (!resource || !resource->is_string())
        return unexpected(Error(u"The protected resource metadata has no \"resource\" URL."_s));
    ProtectedResourceMetadata metadata;
    metadata.resource = QUrl(jsonToQString(*resource), QUrl::StrictMode);
    // The result nests two cases: an error for a list that cannot be read, and an empty optional
    // that becomes an empty server list below.
    auto servers = AuthorizationServerMetadata::stringList(document, "authorization_servers");
    if (!servers)
        return unexpected(std::move(servers).error());
    // One unacceptable entry rejects the whole document, even when other servers in the list would
    // pass.
    for (const QString &server : servers->value_or(QStringList()))
        if (!AuthorizationServerMetadata::isSafeUrl(server))
            return unexpected(Error(
                u"The protected resource metadata names an authorization server that is not a URL: "_s
                + server));
    metadata.authorizationServers = servers->value_or(QStringList());
    auto scopes = AuthorizationServerMetadata::stringList(document, "scopes_supported");
    if (!scopes)
        return unexpected(std::move(scopes).error());
    // Stays optional, unlike the servers, so that callers can tell a missing list from an empty
    // one.
    metadata.scopesSupported = *scopes;
    return metadata;
}

} // namespace Ostrakon::Core
