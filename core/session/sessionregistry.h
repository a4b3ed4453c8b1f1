#pragma once

#include "base/abortsignal.h"
#include "core/error.h"
#include "core/json.h"
#include "core/session/connectionsession.h"
#include "core/store/connectionconfig.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

#include "platform/platformservices.h"

namespace Ostrakon::Core {

class McpTransport;
class OAuthConnector;
class OAuthProvider;

struct ConnectResult {
    QString connectionId;
    ServerIdentity serverInfo;
    Json capabilities;
    std::optional<QString> instructions;
    QString protocolVersion;
    QStringList supportedVersions;
    std::optional<StoredAuthorization> oauth;
};

// The one owner of live connections: opens them, keeps them under their connection id,
// dispatches requests to them and records every exchange in their logs.
class SessionRegistry : public QObject
{
    Q_OBJECT
public:
    explicit SessionRegistry(Platform::PlatformServices services, QObject *parent = nullptr,
        int requestTimeoutMs = 60000);
    ~SessionRegistry() override;

    // Builds the transport, connects, runs the handshake and registers the session.
    // `provider` authorizes HTTP connections that use OAuth.
    QCoro::Task<Result<ConnectionSession *>> openSession(
        ConnectionConfig config, OAuthProvider *provider = nullptr);
    // HTTP configs that use OAuth sign in first: with the saved tokens, else in the browser,
    // of which `onAuthorizing` is told the address just before it opens. Firing `cancel` while
    // the browser is open ends the attempt with the symbolic code CANCELLED.
    QCoro::Task<Result<ConnectResult>> openConnection(ConnectionConfig config,
        std::function<void(const QString &url)> onAuthorizing = {},
        std::optional<AbortSignal> cancel = std::nullopt);
    QCoro::Task<> closeConnection(QString connectionId);
    // Fails with an McpRequestError; unknown ids carry the code NO_CONNECTION.
    // Firing `cancel` gives a tool call up, `onProgress` hears of its progress (see
    // McpClient::request).
    QCoro::Task<Result<Json>> sendRequest(QString connectionId, QString method,
        std::optional<Json> params = std::nullopt, std::optional<AbortSignal> cancel = std::nullopt,
        McpClient::ProgressListener onProgress = {});
    // The same, with the result shared with the log rather than copied (results can be large).
    QCoro::Task<Result<SharedJson>> sendRequestShared(QString connectionId, QString method,
        std::optional<Json> params = std::nullopt, std::optional<AbortSignal> cancel = std::nullopt,
        McpClient::ProgressListener onProgress = {});

    ConnectionSession *session(const QString &connectionId) const;
    QStringList connectionIds() const;

    // Replays the session's log to `listener`, then keeps it told of new entries while
    // `context` lives. Returns the connection to disconnect, or an invalid one when there is no
    // such session. A listener that throws is not told of that entry again, and the others are.
    using EventListener = std::function<void(const SharedEventEntry &entry)>;
    QMetaObject::Connection subscribeSessionEvents(
        const QString &connectionId, QObject *context, EventListener listener);

    // Answers one request a server asked for in a result (an elicitation or a model turn), for
    // the connection `connectionId`: the response to send back, or an error to give the
    // original request up. Without one, such results are returned as they are.
    using InputResolver = std::function<QCoro::Task<Result<Json>>(
        QString connectionId, QString key, Json inputRequest)>;
    void setInputResolver(InputResolver resolver) { m_inputResolver = std::move(resolver); }
    static constexpr int kMaxInputRounds = 16;
    static constexpr int kMaxInputsPerRound = 16;

    // The browser and the loopback listener, for authorizing; null where no one can.
    Platform::UrlOpener *urlOpener() const { return m_urlOpener; }
    Platform::LoopbackListener *loopbackListener() const { return m_loopbackListener; }

    // The OAuth connects and the attempts that wait for the browser.
    OAuthConnector *oauthConnector() const { return m_oauth; }

    static Error requestError(const QString &message, const QString &code = {});
    static constexpr qsizetype kServerOutputLines = 20; // kept of a failed server's stderr
    static QString connectionNotFoundText();
    static QString connectionLostText();

signals:
    // A registered connection ended from the other side (the server exited, the stream
    // closed); `message` says so, for the user.
    void connectionLost(const QString &connectionId, const QString &message);
    // A live OAuth connection's tokens or registration changed (a refresh, a wider scope).
    void authorizationSaved(
        const QString &connectionId, const Ostrakon::Core::StoredAuthorization &oauth);
    // A live connection waits for the user to sign in again in the browser, and stops.
    void authorizationStarted(const QString &connectionId, const QString &url);
    void authorizationEnded(const QString &connectionId);

private:
    Result<McpTransport *> buildTransport(const ConnectionConfig &config, OAuthProvider *provider);
    static constexpr int kMaxRelistPages = 100;
    QCoro::Task<bool> relistTools(QString connectionId);
    static QCoro::Task<Result<Json>> dispatch(McpClient *client, QString method, Json params,
        std::optional<AbortSignal> cancel, McpClient::ProgressListener onProgress);
    QCoro::Task<Result<Json>> answerInputs(
        QString connectionId, const Json &inputRequests, std::optional<AbortSignal> cancel);
    InputResolver m_inputResolver;

    QPointer<Platform::ProcessRunner> m_processRunner;
    QPointer<Platform::HttpClient> m_httpClient;
    Platform::UrlOpener *m_urlOpener;
    Platform::LoopbackListener *m_loopbackListener;
    int m_requestTimeoutMs;
    OAuthConnector *m_oauth;
    std::map<QString, ConnectionSession *> m_sessions; // children of this registry
};

} // namespace Ostrakon::Core
