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
    QStringList supportedVersions; // what the server says it speaks (stateless revision)
    QString method; // the request the handshake is logged as
    Json request; // its parameters
    Json response; // what the log shows of the answer
};

// The revision a protocol version belongs to, for people: "2026-07-28 (stateless)",
// "2025-11-25 (stateful)"; empty for no version.
QString describeRevision(const QString &version);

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
    // Runs the handshake again for a new session, where the revision has sessions.
    virtual QCoro::Task<Result<Handshake>> restart(McpClient &client)
    {
        Q_UNUSED(client);
        co_return unexpected(Error(QStringLiteral("This protocol revision has no sessions.")));
    }
    // The words for an error the server answered a request with.
    virtual Error explain(Error error) const { return error; }
    // Whether requests carry their own metadata and results may ask for input.
    virtual bool stateless() const { return false; }
    // Takes the server's log level into the metadata of later requests, where the revision
    // has no request for it; false where it has one.
    virtual bool keepLogLevel(const QString &level)
    {
        Q_UNUSED(level);
        return false;
    }
};

// The stateful revision (2025-11-25 and earlier): "initialize", then "notifications/initialized",
// then the server may open its own stream.
class StatefulEra : public ProtocolEra
{
public:
    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void begin(McpClient &client) override;
    QCoro::Task<Result<Handshake>> restart(McpClient &client) override { return handshake(client); }
};

// The stateless revision (2026-07-28): no handshake but "server/discover", and every request
// carries the protocol version, the client's capabilities and its identity in "_meta".
class StatelessEra : public ProtocolEra
{
public:
    static constexpr const char *kVersion = "2026-07-28";
    // The server's HTTP headers and body disagree (a mirrored value is missing or differs).
    static constexpr int kHeaderMismatch = -32020;
    static constexpr int kUnsupportedVersion = -32022;

    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void decorate(Json &message) const override;
    Error explain(Error error) const override { return explained(std::move(error)); }
    bool stateless() const override { return true; }
    void begin(McpClient &client) override;
    bool keepLogLevel(const QString &level) override
    {
        m_logLevel = level;
        return true;
    }

    // What the client can do for a server that asks: answer forms and links (the user) and
    // model turns (the user in the model's place), and list its roots (none).
    static Json clientCapabilities();
    // Whether an error code is one only a server of this revision gives.
    static bool isStatelessError(int code);
    // The versions an unsupported-version error says the server speaks.
    static QStringList supportedVersionsOf(const Error &error);

    // The handshake from an answer to "server/discover", or the reason it cannot be one.
    static Result<Handshake> fromDiscover(McpClient &client, const Json &result);
    // The words for a failed "server/discover" of a server of this revision.
    static Error explained(Error error);

private:
    QString m_logLevel; // none chosen: the server's own
};

// Either revision, whichever the server speaks: "server/discover" first, as the stateless
// revision asks; an answer, or an error only a server of that revision gives, means stateless;
// any other error, or no answer within kProbeMs, means the stateful revision and its
// "initialize". A server known to speak the stateful revision is sent "initialize" first, and
// probed only when that fails.
class DetectingEra : public ProtocolEra
{
public:
    static constexpr int kProbeMs = 3000;
    enum class Start { Probe, Stateful };

    explicit DetectingEra(Start start = Start::Probe) : m_start(start) { }

    QCoro::Task<Result<Handshake>> handshake(McpClient &client) override;
    void decorate(Json &message) const override;
    void begin(McpClient &client) override;
    Error explain(Error error) const override { return m_chosen->explain(std::move(error)); }
    bool stateless() const override { return m_chosen->stateless(); }
    QCoro::Task<Result<Handshake>> restart(McpClient &client) override
    {
        return m_stateful.restart(client);
    }
    bool keepLogLevel(const QString &level) override
    {
        return m_chosen == &m_stateless && m_stateless.keepLogLevel(level);
    }

private:
    QCoro::Task<Result<Handshake>> probe(McpClient &client, bool fallBack, bool retried = false);
    static bool answeredOrSilent(const Error &error);

    Start m_start;
    StatelessEra m_stateless;
    StatefulEra m_stateful;
    const ProtocolEra *m_chosen = &m_stateless; // the probe speaks the stateless revision
};

} // namespace Ostrakon::Core
