#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace Ostrakon::Core {

// What the authorization flow uses of an authorization server's metadata (RFC 8414) or of an
// OpenID provider's configuration (OpenID Connect Discovery 1.0).
struct AuthorizationServerMetadata {
    QString issuer;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    std::optional<QUrl> registrationEndpoint;
    QStringList responseTypesSupported;
    std::optional<QStringList> codeChallengeMethodsSupported;
    std::optional<QStringList> tokenEndpointAuthMethodsSupported;
    bool issParameterSupported = false; // RFC 9207

    // Fails when a required member is missing or malformed, or any endpoint is not a URL or
    // uses a scheme that runs code ("javascript:", "data:", "vbscript:").
    static Result<AuthorizationServerMetadata> parse(const Json &document, bool openId);

    // Checks every member named like an endpoint or a URI; the message names the first bad one.
    static Result<> checkEndpoints(const Json &document);
    // An absolute URL that a browser would not run as code.
    static bool isSafeUrl(const QString &text);
    // A list of strings; absent reads as nullopt, anything else fails.
    static Result<std::optional<QStringList>> stringList(const Json &document, const char *name);
};

} // namespace Ostrakon::Core
