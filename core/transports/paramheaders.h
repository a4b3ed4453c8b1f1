#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ostrakon::Core {

// A tool parameter that the stateless revision mirrors into an HTTP header: the schema marks it
// with "x-mcp-header": NAME and every call then carries "Mcp-Param-NAME: value" beside the
// arguments, so that proxies can route on it without reading the body.
struct ParamHeader {
    QByteArray name; // as the schema gives it, without the "Mcp-Param-" prefix
    std::vector<std::string> path; // the chain of "properties" keys that leads to it
};

// The parameters a tool's input schema marks for mirroring, or why the marks make the tool
// unusable over HTTP: an empty name, a name that is no HTTP token, two names equal but for
// case, a mark on a parameter that is not a string, an integer or a boolean, or a mark
// anywhere but on a property reached from the root through "properties" alone.
struct ParamHeaders {
    std::vector<ParamHeader> headers;
    std::optional<QString> problem;
};
ParamHeaders paramHeaders(const Json &inputSchema);

// The headers for one call: each marked parameter the arguments hold (absent or null ones are
// left out), as text ("true"/"false", integers in decimal) encoded by mirroredHeaderValue.
std::vector<std::pair<QByteArray, QByteArray>> paramHeaderValues(
    const std::vector<ParamHeader> &headers, const Json &arguments);

// A header value that mirrors a body value: as it is when it is plain visible ASCII without
// surrounding blanks, else base64 between "=?base64?" and "?=" (as is a plain value that looks
// like such an envelope).
QByteArray mirroredHeaderValue(const QByteArray &value);

} // namespace Ostrakon::Core
