/*
 * Builds protocol errors and flattens an error into a JSON record, leaving out the fields it has
 * no value for.
 */
#include "mcperror.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

Error mcpError(int code, const QString &message, std::optional<Json> data)
{
    Error error(u"MCP error "_s + QString::number(code) + u": "_s + message, code);
    error.name = u"McpError"_s;
    error.data = std::move(data);
    return error;
}

Json errorToJson(const Error &error)
{
    Json record = Json::object();
    record["message"] = toJson(error.message);
    if (!error.name.isEmpty())
        record["name"] = toJson(error.name);
    // The numeric code wins over the symbolic one, so "code" holds either kind and never both.
    if (error.code)
        record["code"] = *error.code;
    else if (!error.symbolicCode.isEmpty())
        record["code"] = toJson(error.symbolicCode);
    if (error.data)
        record["data"] = *error.data;
    return record;
}

} // namespace Ostrakon::Core
