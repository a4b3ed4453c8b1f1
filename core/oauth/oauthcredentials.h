#pragma once

#include "core/error.h"
#include "core/json.h"

namespace Ostrakon::Core {

// The token set and the client registration as the authorization server sends them, reduced
// to the members the program keeps.
class OAuthCredentials
{
public:
    // `access_token` and `token_type` are required; other members are dropped.
    static Result<Json> tokenSet(const Json &document);
    // `client_id` is required; members other than the RFC 7591 ones are dropped.
    static Result<Json> clientInformation(const Json &document);

    // The member the program adds to a registration: the issuer of the authorization server
    // that made it, which alone accepts it.
    static constexpr const char *kIssuerMember = "ostrakon_issuer";

    // The granted scopes of a token set, or of a client registration, split at spaces.
    static QStringList scopes(const Json &document);
};

} // namespace Ostrakon::Core
