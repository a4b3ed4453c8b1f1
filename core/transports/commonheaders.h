#pragma once

#include "host/services/httpclient.h"

#include <QString>

#include <optional>

namespace Ostrakon::Core {

class OAuthProvider;

// The headers every request of an HTTP transport carries, in this order, a later one
// replacing an earlier one of the same name: the provider's access token, the session id,
// the negotiated protocol version, then the configured headers.
Host::HttpHeaders commonHeaders(const OAuthProvider *provider, const std::optional<QString> &sessionId,
                                const std::optional<QString> &protocolVersion, const Host::HttpHeaders &configured);

} // namespace Ostrakon::Core
