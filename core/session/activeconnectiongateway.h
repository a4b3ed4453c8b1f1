#pragma once

#include "core/error.h"
#include "base/abortsignal.h"
#include "core/json.h"
#include "core/mcp/mcpclient.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace Ostrakon::Core {

class SessionRegistry;

// What the gateway needs of the connection store: the active config's live connection, and a
// way to mark that config disconnected.
class ActiveConnectionSource
{
public:
    virtual ~ActiveConnectionSource() = default;
    virtual std::optional<QString> activeConnectionId() const = 0;
    virtual void markDisconnected(const std::optional<QString> &message) = 0;
};

// The way views send requests: over the active config's live connection, whatever it is at
// the moment of the call.
class ActiveConnectionGateway
{
public:
    ActiveConnectionGateway(SessionRegistry *registry, ActiveConnectionSource *source);

    std::optional<QString> connectionId() const;
    // Firing `cancel` gives a tool call up: the server is told and the call fails with
    // McpClient::cancelledText(). `onProgress` hears of a tool call's progress.
    QCoro::Task<Result<Json>> request(QString method, std::optional<Json> params = std::nullopt,
        std::optional<AbortSignal> cancel = std::nullopt,
        McpClient::ProgressListener onProgress = {});

    static QString notConnectedText();
    static QString connectionLostText();

private:
    SessionRegistry *m_registry;
    ActiveConnectionSource *m_source;
};

} // namespace Ostrakon::Core
