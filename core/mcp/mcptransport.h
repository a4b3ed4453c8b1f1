#pragma once

#include "core/error.h"
#include "core/json.h"
#include "base/abortsignal.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace Ostrakon::Core {

// What every transport offers the MCP client: start it once, send messages, close it, and
// signals for what arrives (connected before start()).
class McpTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~McpTransport() override = default;

    virtual QCoro::Task<Result<>> start() = 0;
    virtual QCoro::Task<Result<>> send(Json message) = 0;
    // Whether a request's exchange can be ended early (an HTTP POST and its answer can; a
    // line written to a pipe is gone at once).
    virtual bool endsExchanges() const { return false; }
    // Sends a request whose exchange ends when `cancel` fires; a transport whose sends finish
    // at once sends it like any message.
    virtual QCoro::Task<Result<>> sendRequest(Json message, std::optional<AbortSignal> cancel)
    {
        Q_UNUSED(cancel);
        return send(std::move(message));
    }
    // Never fails; calls onclose.
    virtual QCoro::Task<> close() = 0;

    // Opens the stream on which the server sends on its own, where the transport has one.
    // Fails when it could not be opened; a server that offers none is no failure.
    virtual QCoro::Task<Result<>> openServerStream() { co_return {}; }
    // Told once the handshake has agreed on a protocol version.
    virtual void setProtocolVersion(const QString &version) { Q_UNUSED(version); }
    // What ended the connection from the other side, for the user ("exit status 1"); empty
    // when nothing is known.
    virtual QString endReason() const { return {}; }
    // A server-assigned session that lets a client skip the handshake; none by default.
    virtual std::optional<QString> sessionId() const { return std::nullopt; }
    // The symbolic code of a request that failed because the server no longer knows the
    // session: the client starts a new one and sends the request again.
    static QString sessionExpiredCode() { return QStringLiteral("SESSION_EXPIRED"); }

signals:
    // A message from the server. Passed by reference so that a receiver may take it over
    // (move from it) instead of copying what may be tens of megabytes: receivers connected
    // after the one that does see what it left.
    void messageReceived(Ostrakon::Core::Json &message);
    void errorOccurred(const Ostrakon::Core::Error &error);
    void closed();
    // A message was lost because it broke a bound of the transport; `id` is the JSON-RPC id it
    // carried, when it could be read. Reported as an error when nobody listens for it.
    void messageLost(
        const std::optional<Ostrakon::Core::Json> &id, const Ostrakon::Core::Error &error);
    // Text the server wrote to its standard error (local servers only).
    void stderrReceived(const QString &text);
    // Something the server sent that the transport set aside, for the connection's log.
    void warningIssued(const QString &text);

protected:
    void emitMessage(Json message);
    void emitError(const Error &error);
    void emitClose();
    void emitMessageLost(const std::optional<Json> &id, const Error &error);
    void emitWarning(const QString &text);
};

} // namespace Ostrakon::Core
