#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace Ostrakon::Core {

// What the authorization flow uses of a protected resource's metadata (RFC 9728).
struct ProtectedResourceMetadata {
    QUrl resource;
    QStringList authorizationServers;
    std::optional<QStringList> scopesSupported;

    static Result<ProtectedResourceMetadata> parse(const Json &document);
};

} // namespace Ostrakon::Core
