#pragma once

#include "core/error.h"

namespace Ostrakon::Core {

// Error codes of JSON-RPC and MCP that the client raises or answers with.
namespace ErrorCode {
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int ConnectionClosed = -32000;
inline constexpr int RequestTimeout = -32001;
inline constexpr int UrlElicitationRequired = -32042;
} // namespace ErrorCode

// A protocol error: its text is "MCP error <code>: <message>", code and data kept.
Error mcpError(int code, const QString &message, std::optional<Json> data = std::nullopt);

// The error as a JSON record for logs: message, name, code and data where present.
Json errorToJson(const Error &error);

} // namespace Ostrakon::Core
