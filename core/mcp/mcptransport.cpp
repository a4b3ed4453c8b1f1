#include "mcptransport.h"

namespace Ostrakon::Core {

void McpTransport::emitMessage(Json message)
{
    if (auto callback = onmessage)
        callback(std::move(message));
}

void McpTransport::emitError(const Error &error)
{
    if (auto callback = onerror)
        callback(error);
}

void McpTransport::emitClose()
{
    if (auto callback = onclose)
        callback();
}

void McpTransport::emitMessageLost(const std::optional<Json> &id, const Error &error)
{
    if (auto callback = onmessagelost)
        callback(id, error);
    else
        emitError(error);
}

} // namespace Ostrakon::Core
