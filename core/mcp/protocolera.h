#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace Ostrakon::Core {

class McpClient;

// What the handshake established, and what it looked like, for the connection's log.
struct Handshake {
    QString protocolVersion;
    Json capabilities;
    Json serverInfo;
    std::optional<QString> instructions;
    QString method; // the request the handshake is logged as
    Json request; // its parameters
    Json response; // what the log shows of the answer
};

// A revision of the protocol as the client speaks it: how a connection begins, and what goes
// on every request. The client owns one and asks it at these points only.
class ProtocolEra
{
public:
    virtual ~ProtocolEra() = default;

    // Runs the handshake over the started transport of `client`.
    virtual QCoro::Task<Result<Handshake>> handshake(McpClient &client) = 0;
    // Called for every request and notification before it is sent.
    virtual void decorate(Json &message) const { Q_UNUSED(message); }
    // Called once the handshake succeeded and the client knows the server.
    virtual void begin(McpClient &client) { Q_UNUSED(client); }
};

// The stateful revision (2025-11-25 and earlier): "initialize", then "notifications/initialized",
// then the server may open its own stream.
class StatefulEra : public ProtocolEra
{
public:
    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void begin(McpClient &client) override;
};

// The stateless revision (2026-07-28): no handshake but "server/discover", and every request
// carries the protocol version, the client's capabilities and its identity in "_meta".
class StatelessEra : public ProtocolEra
{
public:
    static constexpr const char *kVersion = "2026-07-28";

    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void decorate(Json &message) const override;

    // The handshake from an answer to "server/discover", or the reason it cannot be one.
    static Result<Handshake> fromDiscover(McpClient &client, const Json &result);
    // The words for a failed "server/discover" of a server of this revision.
    static Error explained(Error error);
};

// Either revision, whichever the server speaks: "server/discover" first, as the stateless
// revision asks; an answer, or an error only a server of that revision gives, means stateless;
// any other error, or no answer within kProbeMs, means the stateful revision and its
// "initialize".
class DetectingEra : public ProtocolEra
{
public:
    static constexpr int kProbeMs = 3000;

    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void decorate(Json &message) const override;
    void begin(McpClient &client) override;

private:
    StatelessEra m_stateless;
    StatefulEra m_stateful;
    const ProtocolEra *m_chosen = &m_stateless; // the probe speaks the stateless revision
};

} // namespace Ostrakon::Core
