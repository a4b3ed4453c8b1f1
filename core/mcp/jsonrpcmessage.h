#pragma once

#include "core/error.h"
#include "core/json.h"

#include <string_view>

namespace Ostrakon::Core {

// The four shapes of a JSON-RPC 2.0 message, checked strictly: no members besides those of
// the shape.
enum class JsonRpcKind { Request, Notification, ResultResponse, ErrorResponse };

// The kind of a valid message, or an error that names every member that does not fit.
Result<JsonRpcKind> validateJsonRpcMessage(const Json &message);

// Parses one message from JSON text (which must be valid UTF-8) and validates it.
Result<Json> parseJsonRpcMessage(std::string_view text);

// The `_meta` object of a message's params, made (with the params) where it is missing or not
// an object.
Json &paramsMeta(Json &message);

} // namespace Ostrakon::Core
