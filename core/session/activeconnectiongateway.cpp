/*
 * Forwards a request to whichever connection is active when the call begins, and reports a lost
 * connection back to the source of that choice. The gateway owns neither the registry nor the
 * source; both, and the gateway itself, must outlive any request still awaited.
 */
#include "activeconnectiongateway.h"

#include "core/session/sessionregistry.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

ActiveConnectionGateway::ActiveConnectionGateway(
    SessionRegistry *registry, ActiveConnectionSource *source)
    : m_registry(registry), m_source(source)
{ }

std::optional<QString> ActiveConnectionGateway::connectionId() const
{
    return m_source->activeConnectionId();
}

QString ActiveConnectionGateway::notConnectedText()
{
    return u"Not connected to a server."_s;
}

QString ActiveConnectionGateway::connectionLostText()
{
    return u"The server connection was lost. Reconnect to continue."_s;
}

QCoro::Task<Result<Json>> ActiveConnectionGateway::request(QString method,
    std::optional<Json> params, std::optional<AbortSignal> cancel,
    McpClient::ProgressListener onProgress)
{
    const std::optional<QString> id = connectionId();
    // Fails here without reaching the registry, and without marking anything disconnected.
    if (!id)
        co_return unexpected(SessionRegistry::requestError(notConnectedText()));
    auto result = co_await m_registry->sendRequest(
        *id, method, std::move(params), std::move(cancel), std::move(onProgress));
    // `NO_CONNECTION` is the one code that changes the connection's state; other failures concern
    // the request alone. The caller receives the registry's error unchanged in either case.
    if (!result && result.error().symbolicCode == u"NO_CONNECTION")
        m_source->markDisconnected(connectionLostText());
    co_return result;
}

} // namespace Ostrakon::Core
