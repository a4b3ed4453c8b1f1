#pragma once

#include "core/error.h"
#include "core/json.h"
#include "core/store/connectionconfig.h"

namespace Ostrakon::Core {

// The saved form of a config. Without credentials, the bearer token and the OAuth record are
// left out, and the environment and the headers keep their names with empty values.
Json configToJson(const ConnectionConfig &config, bool withCredentials);
Result<ConnectionConfig> configFromJson(const Json &json);

// The secret parts of a config, as one record for the credential store; null when it has none.
Json credentialsOf(const ConnectionConfig &config);
void mergeCredentials(ConnectionConfig &config, const Json &credentials);
// The saved form with the given credentials written back in plain, as an older document held them.
Json withPlainCredentials(Json record, const Json &credentials);

Json runtimeToJson(const ConnectionRuntime &runtime);

} // namespace Ostrakon::Core
