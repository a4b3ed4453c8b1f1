#pragma once

#include "core/error.h"
#include "platform/httpclient.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace Ostrakon::Core {

// What the HTTP transports need of an OAuth authorization: the current access token, and a
// way to run the authorization when the server asks for one.
// Where an authorization stands when it returns: tokens in place, or the user sent to the
// browser and the tokens not there yet.
enum class AuthResult { Authorized, Redirect };
// Why a transport asks: the server refused the request (401), or the token lacks a scope the
// request needs (403 with "insufficient_scope").
enum class AuthTrigger { Unauthorized, InsufficientScope };

class OAuthProvider
{
public:
    virtual ~OAuthProvider() = default;
    virtual std::optional<QString> accessToken() const = 0;
    // Resolves to Authorized when tokens are in place, to Redirect when they are not yet, or
    // to the error that stopped the authorization. `extraHeaders` go on the authorization's
    // requests to the server's own origin.
    virtual QCoro::Task<Result<AuthResult>> authorize(QUrl serverUrl,
        std::optional<QUrl> resourceMetadataUrl, std::optional<QString> scope,
        Platform::HttpHeaders extraHeaders, AuthTrigger trigger = AuthTrigger::Unauthorized)
        = 0;
};

} // namespace Ostrakon::Core
