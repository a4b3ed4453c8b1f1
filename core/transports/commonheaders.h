#pragma once

#include "platform/httpclient.h"

#include <QString>

#include <optional>

namespace Ostrakon::Core {

class OAuthProvider;

// The headers every request of an HTTP transport carries, in this order, a later one
// replacing an earlier one of the same name: the provider's access token, the session id,
// the negotiated protocol version, then the configured headers.
Platform::HttpHeaders commonHeaders(const OAuthProvider *provider,
    const std::optional<QString> &sessionId, const std::optional<QString> &protocolVersion,
    const Platform::HttpHeaders &configured);

} // namespace Ostrakon::Core
