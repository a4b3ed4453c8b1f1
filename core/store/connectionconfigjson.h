#pragma once

#include "core/error.h"
#include "core/json.h"
#include "core/store/connectionconfig.h"

namespace Ostrakon::Core {

// The saved form of a config. Without credentials, the bearer token and the OAuth record are
// left out and the environment keeps its names with empty values.
Json configToJson(const ConnectionConfig &config, bool withCredentials);
Result<ConnectionConfig> configFromJson(const Json &json);

// The secret parts of a config, as one record for the credential store; null when it has none.
Json credentialsOf(const ConnectionConfig &config);
void mergeCredentials(ConnectionConfig &config, const Json &credentials);

Json runtimeToJson(const ConnectionRuntime &runtime);

} // namespace Ostrakon::Core
