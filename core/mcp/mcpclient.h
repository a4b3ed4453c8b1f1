#pragma once

#include "core/error.h"
#include "core/json.h"
#include "core/mcp/mcptransport.h"
#include "core/mcp/protocolera.h"
#include "core/mcp/shape.h"
#include "base/deferred.h"
#include "base/version.h"

#include <QElapsedTimer>

#include <set>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace Ostrakon::Core {

class JsonSchemaValidator;

// The protocol engine of one connection: the handshake, numbered requests with time-outs,
// result checking, tool output validation, and what to do with what the server sends.
class McpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 60000;
    static constexpr char kProtocolVersion[] = "2025-11-25";
    static constexpr char kClientName[] = "ostrakon";
    static constexpr const char *kClientVersion = kVersion;
    static const QStringList &supportedProtocolVersions();

    using RequestHandler = std::function<Result<Json>(const Json &params)>;
    // Told of each notifications/progress of a request: its params (progress, total, message).
    using ProgressListener = std::function<void(const Json &progress)>;

    explicit McpClient(QObject *parent = nullptr, int requestTimeoutMs = kRequestTimeoutMs);
    ~McpClient() override;

    // Starts the transport and runs the handshake. The client takes the transport over. On
    // failure the transport is closed and the error returned.
    QCoro::Task<Result<>> connect(McpTransport *transport);
    // Closes the transport; pending requests fail with "Connection closed".
    QCoro::Task<> close();

    void setRequestHandler(const QString &method, RequestHandler handler);
    // The revision to speak, before connecting; the stateful one unless told otherwise.
    void setEra(std::unique_ptr<ProtocolEra> era) { m_era = std::move(era); }

    // From the handshake; null before it.
    const Json &serverCapabilities() const { return m_capabilities; }
    const Json &serverVersion() const { return m_serverInfo; }
    std::optional<QString> instructions() const { return m_instructions; }
    QString protocolVersion() const { return m_protocolVersion; }
    // The handshake as it went, for the connection's log; empty before it.
    const Handshake &handshake() const { return m_handshake; }
    McpTransport *transport() const { return m_transport; }

    // Sends a request and checks its result against `shape`. Firing `cancel` gives the request
    // up: the server is told (notifications/cancelled), the request fails with cancelledText()
    // and a late answer is dropped. With `onProgress` the request carries a progress token; each
    // progress notification for it is passed on and gives the request its full time again.
    QCoro::Task<Result<Json>> request(QString method, std::optional<Json> params,
        std::shared_ptr<const Shape> shape, std::optional<AbortSignal> cancel = std::nullopt,
        ProgressListener onProgress = {});
    QCoro::Task<Result<>> notify(QString method, std::optional<Json> params = std::nullopt);
    // Whether a request of `method` may be answered with a result that asks for input (the
    // stateless revision's multi round-trip requests), and whether `result` is one.
    static bool asksForInput(const QString &method);
    static bool isInputRequired(const Json &result);
    // Whether the connection speaks the stateless revision (known once connected).
    bool stateless() const { return m_era && m_era->stateless(); }
    // Reports what went wrong outside any request (to the connection's log).
    void reportError(const Error &error);

    QCoro::Task<Result<Json>> listTools(Json params);
    QCoro::Task<Result<Json>> callTool(Json params,
        std::optional<AbortSignal> cancel = std::nullopt,
        ProgressListener onProgress = {}); // {name, arguments}
    static QString cancelledText();
    // "Request timed out after 60 seconds", naming the time a request is allowed.
    static QString timedOutText(int timeoutMs);
    QCoro::Task<Result<Json>> listResources(Json params);
    QCoro::Task<Result<Json>> listResourceTemplates(Json params);
    QCoro::Task<Result<Json>> readResource(Json params); // {uri}
    QCoro::Task<Result<Json>> subscribeResource(Json params); // {uri}
    QCoro::Task<Result<Json>> unsubscribeResource(Json params); // {uri}
    QCoro::Task<Result<Json>> listPrompts(Json params);
    QCoro::Task<Result<Json>> getPrompt(Json params); // {name, arguments}
    QCoro::Task<Result<Json>> complete(Json params);
    QCoro::Task<Result<Json>> setLoggingLevel(Json params); // {level}
    QCoro::Task<Result<Json>> ping();

    // The stateless revision's one notification stream of the connection ("subscriptions/
    // listen"), opened afresh with what the server offers and the resources subscribed to, the
    // old one ended. Succeeds once the server acknowledged it (or when there is nothing to
    // listen for).
    QCoro::Task<Result<Json>> listen();
    QStringList listenedResources() const { return m_listenedUris; }
    // A stream that breaks is opened again after 1, 2, then 4 seconds; one that had lasted a
    // minute starts the count afresh.
    static constexpr int kListenReopenDelayMs = 1000;
    static constexpr int kMaxListenReopens = 3;
    static constexpr qint64 kListenSteadyMs = 60000;

    // Why the output schema of `tool` (from the last tools/list) cannot be used, when it
    // cannot: that tool's results are then passed on unchecked.
    std::optional<QString> outputSchemaProblem(const QString &tool) const;
    // The id the next request will carry.
    qint64 nextRequestId() const { return m_nextId; }

signals:
    // A notification the client does not handle itself, for the log. Passed by reference so
    // that the receiver may take it over rather than copy it.
    void notificationReceived(Ostrakon::Core::Json &notification);
    // Something went wrong that no request is waiting to hear of.
    void errorOccurred(const Ostrakon::Core::Error &error);
    // The transport closed; pending requests fail right after.
    void closed();
    // The server had ended the session (HTTP 404) and a new one was started: the handshake
    // of the new session.
    void sessionRestarted(const Ostrakon::Core::Handshake &handshake);
    // For the connection's log, which records every message as it went over the wire:
    // a request ended (answered, failed, given up), with its params as sent;
    void requestSettled(qint64 id, const QString &method,
        const std::shared_ptr<const Ostrakon::Core::Json> &sent,
        const Ostrakon::Core::Result<Ostrakon::Core::Json> &outcome);
    // a message that is no such request (a notification, the notification stream's request)
    // was sent;
    void messageSent(const Ostrakon::Core::Json &message);
    // the server asked something and was answered.
    void serverRequestAnswered(
        const Ostrakon::Core::Json &request, const Ostrakon::Core::Json &response);

private:
    struct Pending {
        Deferred<Result<Json>> done;
        qint64 deadline = 0; // on the monotonic clock, in milliseconds
        std::optional<AbortSignal>
            exchange; // ends the transport's exchange of a request given up on
        bool cancellable = true; // initialize may not be cancelled
        ProgressListener onProgress; // set when the request carries a progress token
        QString method;
        std::shared_ptr<const Json> sent; // the params as sent, for the log
    };

    QCoro::Task<Result<Json>> sendRequest(QString method, std::optional<Json> params,
        std::shared_ptr<const Shape> shape, std::optional<AbortSignal> cancel,
        ProgressListener onProgress, bool mayRestart);
    // Starts a new session once the server forgot `expiredSession`; true when there is one.
    QCoro::Task<bool> restartSession(QString expiredSession);
    std::optional<Deferred<bool>> m_restarting;

    void handleMessage(Json message);
    void handleResponse(Json message);
    void handleRequest(const Json &message);
    void handleNotification(Json &message);
    void handleTransportClosed();
    void settle(qint64 id, Result<Json> outcome, bool endExchange = false);
    QCoro::Task<> transmit(qint64 id, QCoro::Task<Result<>> sending);
    void handleMessageLost(const std::optional<Json> &id, const Error &error);
    void expireRequests();
    void handleProgress(Json &message);
    void cancelRequest(qint64 id);
    void abandon(qint64 id);
    // Tells the server a request was given up (the stateless revision over HTTP drops it).
    void sendCancellation(qint64 id, const QString &reason);
    void scheduleExpiry();
    QCoro::Task<> sendDetached(Json message, QString failurePrefix);
    Result<> refreshOutputValidators(const Json &toolsResult);

    struct Listen {
        qint64 id = -1;
        std::optional<AbortSignal> exchange;
        Deferred<Result<Json>> acknowledged;
        qint64 openedAt = 0; // on the monotonic clock, in milliseconds
    };
    Json listenFilter() const;
    void endListen(const Error &why, bool tellServer);
    // The stream broke without the server ending it: opened again after a pause, a few times.
    void listenBroke(const Error &why);
    QCoro::Task<> reopenListen();
    QCoro::Task<> transmitListen(qint64 id, Json message, std::optional<AbortSignal> exchange);

    std::optional<Listen> m_listen;
    int m_listenReopens = 0; // in a row, each after a stream that broke soon
    QStringList m_listenedUris;
    std::unique_ptr<ProtocolEra> m_era;
    Handshake m_handshake;
    int m_timeoutMs;
    QPointer<McpTransport> m_transport;
    bool m_connectCalled = false;
    qint64 m_nextId = 0;
    // One timer serves every request. It is set for the earliest deadline; progress only ever
    // moves a deadline later, so it may fire early (and is set again) but never late.
    std::map<qint64, Pending> m_pending;
    QTimer *m_expiryTimer;
    QElapsedTimer m_clock;
    QHash<QString, RequestHandler> m_handlers;

    Json m_capabilities;
    Json m_serverInfo;
    std::optional<QString> m_instructions;
    QString m_protocolVersion;

    std::map<std::string, std::shared_ptr<JsonSchemaValidator>> m_outputValidators;
    std::map<std::string, QString> m_uncheckedOutputSchemas; // tool name → why not
    std::map<std::string, std::shared_ptr<JsonSchemaValidator>> m_validatorsById;
    QSet<QString> m_taskRequiredTools;
    std::set<qint64> m_abandoned; // ids given up on whose late answers are dropped quietly
    std::set<std::string> m_strayProgressTokens; // progress for no request, noted once each
    static constexpr size_t kAbandonedKept = 256;
    static constexpr size_t kUnknownAnswerPreviewBytes = 64 * 1024;
};

} // namespace Ostrakon::Core
