#pragma once

#include "core/oauth/authorizationservermetadata.h"
#include "core/oauth/protectedresourcemetadata.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Ostrakon::Core {

// What an authorization found out about the server it signs in to: the protected resource's
// metadata, the authorization server it names (its issuer identifier) and that server's
// metadata, and the resource indicator to send.
struct OAuthDiscovery {
    std::optional<ProtectedResourceMetadata> resourceMetadata;
    QUrl server;
    std::optional<AuthorizationServerMetadata> metadata;
    std::optional<QString> resource;
};

} // namespace Ostrakon::Core
