#pragma once

#include "base/abortsignal.h"
#include "core/error.h"
#include "core/oauth/oauthprovider.h"
#include "core/store/connectionconfig.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace Ostrakon::Platform {
class HttpClient;
class LoopbackListener;
class UrlOpener;
} // namespace Ostrakon::Platform

namespace Ostrakon::Core {

class ConnectionSession;
class LoopbackOAuthProvider;
class LoopbackRedirect;
class SessionRegistry;

// Connects to HTTP servers that use OAuth: first with the saved tokens, else through the
// system browser and a redirect to the loopback interface; and, on a live connection, asks the
// user again when the server demands a wider scope.
class OAuthConnector : public QObject
{
    Q_OBJECT
public:
    // An attempt that waits for the browser.
    struct PendingOAuthSession {
        std::shared_ptr<LoopbackOAuthProvider> provider;
        ConnectionConfig config;
        QString serverUrl;
        qint64 createdAt = 0;
    };
    static constexpr qint64 kPendingLifetimeMs = 15 * 60 * 1000;

    // What beginConnection came to: a session, or the URL the user must visit.
    struct Begun {
        ConnectionSession *session = nullptr;
        std::shared_ptr<LoopbackOAuthProvider> provider;
        QString authorizationUrl;
        QString sessionId;
    };

    OAuthConnector(SessionRegistry *registry, Platform::HttpClient *http,
        Platform::UrlOpener *urlOpener, Platform::LoopbackListener *listener);
    ~OAuthConnector() override;

    // The whole connect: `onAuthorizing` is told the URL when the browser is about to open;
    // firing `cancel` while it is open ends the attempt with code CANCELLED.
    QCoro::Task<Result<ConnectionSession *>> openConnection(ConnectionConfig config,
        std::function<void(const QString &url)> onAuthorizing, AbortSignal cancel,
        std::shared_ptr<LoopbackOAuthProvider> *providerOut);

    QCoro::Task<Result<Begun>> beginConnection(ConnectionConfig config, QString redirectUrl);
    QCoro::Task<Result<Begun>> completeAuthorization(QString sessionId, QString code);

    const std::map<QString, PendingOAuthSession> &pendingOAuthSessions() const { return m_pending; }

    static QString stateMismatchText();

signals:
    // A live connection's provider saved new tokens or a new registration.
    void authorizationSaved(
        const QString &connectionId, const Ostrakon::Core::StoredAuthorization &oauth);
    // A live connection waits for the user in the browser, and stops waiting.
    void authorizationStarted(const QString &connectionId, const QString &url);
    void authorizationEnded(const QString &connectionId);

private:
    void purge();
    void adopt(ConnectionSession *session, const std::shared_ptr<LoopbackOAuthProvider> &provider);
    // Opens the browser at `url` and waits for the redirect; checks that it answers this
    // request and names the issuer asked.
    QCoro::Task<Result<QString>> awaitCode(LoopbackRedirect &redirect,
        std::shared_ptr<LoopbackOAuthProvider> provider, QString url, AbortSignal cancel);
    QCoro::Task<Result<AuthResult>> stepUp(QString connectionId,
        std::shared_ptr<LoopbackOAuthProvider> provider, QUrl serverUrl,
        std::optional<QUrl> resourceMetadataUrl, QString scope, AbortSignal closed);

    QPointer<SessionRegistry> m_registry;
    QPointer<Platform::HttpClient> m_http;
    QPointer<Platform::UrlOpener> m_urlOpener;
    QPointer<Platform::LoopbackListener> m_listener;
    std::map<QString, PendingOAuthSession> m_pending;
};

} // namespace Ostrakon::Core
