/*
 * Signs in to OAuth servers and hands the opened session its provider. openConnection runs the
 * whole course: it starts the loopback listener, tries the saved tokens through beginConnection,
 * and only if that yields a URL waits in awaitCode and redeems the code in completeAuthorization.
 * Between those two steps the attempt lives in m_pending under its own id. adopt then ties
 * provider and session together, and stepUp repeats the browser round on a live connection. The
 * coroutines look at a QPointer to the connector after waiting, before they touch its members
 * again.
 */
#include "oauthconnector.h"

#include "core/oauth/authorizationflow.h"
#include "core/oauth/loopbackoauthprovider.h"
#include "core/oauth/loopbackredirect.h"
#include "core/session/connectionsession.h"
#include "core/session/sessionregistry.h"
#include "platform/httpclient.h"
#include "platform/urlopener.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// The redirect address the saved registration was made for, so the listener can take it again.
QString registeredRedirect(const ConnectionConfig &config)
{
    // An empty result stands for having no earlier address to ask the listener for.
    if (!config.http.oauth || !config.http.oauth->clientInformation)
        return {};
    const Json *uris = jsonMember(*config.http.oauth->clientInformation, "redirect_uris");
    if (!uris || !uris->is_array() || uris->empty())
        return {};
    return jsonToQString(uris->front());
}

} // namespace

OAuthConnector::OAuthConnector(SessionRegistry *registry, Platform::HttpClient *http,
    Platform::UrlOpener *urlOpener, Platform::LoopbackListener *listener)
    : QObject(registry)
    , m_registry(registry)
    , m_http(http)
    , m_urlOpener(urlOpener)
    , m_listener(listener)
{ }

OAuthConnector::~OAuthConnector() = default;

QString OAuthConnector::stateMismatchText()
{
    return u"The browser returned to Ostrakon from a sign-in it did not start (the state does not match), so the code was not used. Try connecting again."_s;
}

void OAuthConnector::purge()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Runs only when a new attempt begins. An entry exactly 900000 ms old stays; one a millisecond
    // older goes.
    std::erase_if(m_pending,
        [now](const auto &entry) { return now - entry.second.createdAt > kPendingLifetimeMs; });
}

// Tries to open the session at once. If that fails but the provider now holds an authorization
// URL, the attempt is parked under sessionId for completeAuthorization and the result carries the
// URL instead of a session.
QCoro::Task<Result<OAuthConnector::Begun>> OAuthConnector::beginConnection(
    ConnectionConfig config, QString redirectUrl)
{
    purge();
    const QString sessionId = newConnectionId(u"oauth"_s);
    LoopbackOAuthProvider::Settings settings;
    settings.redirectUrl = redirectUrl;
    settings.scope = config.http.scope;
    // Consent is forced unless the config says otherwise.
    settings.forceConsent = config.http.forceConsent.value_or(true);
    settings.saved = config.http.oauth;
    auto provider = std::make_shared<LoopbackOAuthProvider>(m_http, std::move(settings));

    QPointer<OAuthConnector> self(this);
    if (!m_registry)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    auto session = co_await m_registry->openSession(config, provider.get());
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (session) {
        adopt(*session, provider);
        co_return Begun {*session, provider, {}, {}};
    }
    // Without a URL there is nothing the user could do in a browser, so the error of the failed
    // open is the answer.
    if (!provider->authorizationUrl())
        co_return unexpected(std::move(session).error());
    const QString url = provider->authorizationUrl()->toString(QUrl::FullyEncoded);
    m_pending[sessionId] = PendingOAuthSession {
        provider, config, config.http.url.trimmed(), QDateTime::currentMSecsSinceEpoch()};
    co_return Begun {nullptr, provider, url, sessionId};
}

QCoro::Task<Result<OAuthConnector::Begun>> OAuthConnector::completeAuthorization(
    QString sessionId, QString code)
{
    const auto it = m_pending.find(sessionId);
    if (it == m_pending.end())
        co_return unexpected(Error(u"OAuth session not found or expired. Try connecting again."_s));
    // Copied, because another attempt may purge or erase entries while this one is suspended,
    // which would leave the iterator dangling. The entry is erased by its key below for the same
    // reason.
    const PendingOAuthSession pending = it->second;
    QPointer<OAuthConnector> self(this);
    AuthorizationFlow::Request request;
    request.serverUrl = QUrl(pending.serverUrl, QUrl::StrictMode);
    request.code = code;
    request.scope = pending.config.http.scope;
    auto outcome = co_await AuthorizationFlow::run(pending.provider, std::move(request));
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    // The code is spent either way.
    m_pending.erase(sessionId);
    if (!outcome)
        co_return unexpected(std::move(outcome).error());
    if (*outcome != AuthResult::Authorized)
        co_return unexpected(Error(u"Authorization did not complete"_s));
    if (!m_registry)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    auto session = co_await m_registry->openSession(pending.config, pending.provider.get());
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (!session)
        co_return unexpected(std::move(session).error());
    adopt(*session, pending.provider);
    co_return Begun {*session, pending.provider, {}, {}};
}

QCoro::Task<Result<QString>> OAuthConnector::awaitCode(LoopbackRedirect &redirect,
    std::shared_ptr<LoopbackOAuthProvider> provider, QString url, AbortSignal cancel)
{
    if (!m_urlOpener)
        co_return unexpected(Error(u"Open this address in a browser to sign in: "_s + url));
    if (auto opened = m_urlOpener->open(url); !opened)
        co_return unexpected(Error(opened.error()));
    auto callback = co_await redirect.wait(cancel);
    // Called before the result is looked at, so the redirect is finished after a failed or
    // cancelled wait as well.
    redirect.done();
    if (!callback)
        co_return unexpected(std::move(callback).error());
    // The state ties the answer to this request; it is compared before the code is handed on, so a
    // code from another sign-in is never redeemed.
    if (callback->state != provider->state())
        co_return unexpected(Error(stateMismatchText()));
    // RFC 9207: a code the browser brings from another authorization server is not used.
    const auto expected = provider->expectedIssuer();
    // Compared only when both sides name an issuer; an answer without one is judged by the next
    // check.
    if (expected && callback->issuer && *callback->issuer != *expected)
        co_return unexpected(Error(u"The sign-in answer names the authorization server "_s
            + *callback->issuer + u", not "_s + *expected
            + u" where the sign-in began, so its code was not used. Try connecting again."_s));
    if (provider->issuerRequired() && !callback->issuer)
        co_return unexpected(
            Error(u"The sign-in answer does not name its authorization server, which "_s + *expected
                + u" promises to do, so its code was not used. Try connecting again."_s));
    co_return callback->code;
}

QCoro::Task<Result<ConnectionSession *>> OAuthConnector::openConnection(ConnectionConfig config,
    std::function<void(const QString &url)> onAuthorizing, AbortSignal cancel,
    std::shared_ptr<LoopbackOAuthProvider> *providerOut)
{
    QPointer<OAuthConnector> self(this);
    // Lives in the coroutine frame until the end, so the listener is there from before the URL is
    // made until the code has come back. It starts first because beginConnection needs the real
    // redirect address.
    LoopbackRedirect redirect(m_listener);
    auto redirectUrl = redirect.start(registeredRedirect(config));
    if (!redirectUrl)
        co_return unexpected(std::move(redirectUrl).error());
    auto begun = co_await beginConnection(config, *redirectUrl);
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (!begun)
        co_return unexpected(std::move(begun).error());
    // With a session in hand the saved authorization was enough and no browser is opened.
    if (!begun->session) {
        if (onAuthorizing)
            onAuthorizing(begun->authorizationUrl);
        auto code = co_await awaitCode(redirect, begun->provider, begun->authorizationUrl, cancel);
        if (!self)
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        if (!code)
            co_return unexpected(std::move(code).error());
        begun = co_await completeAuthorization(begun->sessionId, *code);
        if (!self)
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        if (!begun)
            co_return unexpected(std::move(begun).error());
    }
    // Written only on success; after an error the caller's pointer is as it was.
    if (providerOut)
        *providerOut = begun->provider;
    co_return begun->session;
}

// The session takes shared ownership of the provider. The callbacks stored in the provider capture
// only the connector, the id and the signal: capturing the provider itself would make it keep
// itself alive.
void OAuthConnector::adopt(
    ConnectionSession *session, const std::shared_ptr<LoopbackOAuthProvider> &provider)
{
    session->authorization = provider;
    const QString connectionId = session->id;
    QPointer<OAuthConnector> self(this);
    provider->setOnSaved([self, connectionId](const StoredAuthorization &stored) {
        if (self)
            emit self->authorizationSaved(connectionId, stored);
    });
    // A copy of the signal lets a step-up hear of the close without holding on to the session.
    const AbortSignal closed = session->closed;
    provider->setStepUp(
        [self, connectionId, closed](std::shared_ptr<LoopbackOAuthProvider> provider,
            QUrl serverUrl, std::optional<QUrl> metadata,
            QString scope) -> QCoro::Task<Result<AuthResult>> {
            // The outer lambda is no coroutine, it only returns a task, so no suspended code reads
            // its captures. The inner one gets the error as a parameter because parameters are
            // moved into the coroutine frame, while the lambda object is a temporary.
            if (!self)
                return [](Error error) -> QCoro::Task<Result<AuthResult>> {
                    co_return unexpected(std::move(error));
                }(Error(Platform::HttpClient::cancelledText()));
            return self->stepUp(connectionId, std::move(provider), std::move(serverUrl),
                std::move(metadata), std::move(scope), closed);
        });
}

QCoro::Task<Result<AuthResult>> OAuthConnector::stepUp(QString connectionId,
    std::shared_ptr<LoopbackOAuthProvider> provider, QUrl serverUrl,
    std::optional<QUrl> resourceMetadataUrl, QString scope, AbortSignal closed)
{
    QPointer<OAuthConnector> self(this);
    LoopbackRedirect redirect(m_listener);
    // Asks for the address used before, but goes by the one the listener really got, which is set
    // on the provider before the flow runs.
    auto redirectUrl = redirect.start(provider->redirectUrl());
    if (!redirectUrl)
        co_return unexpected(std::move(redirectUrl).error());
    provider->setRedirectUrl(*redirectUrl);
    // With a new state, a late answer to an earlier sign-in fails the check in awaitCode.
    provider->renewState();

    AuthorizationFlow::Request request;
    request.serverUrl = serverUrl;
    request.scope = scope;
    request.resourceMetadataUrl = resourceMetadataUrl;
    // In OAuth a refresh cannot widen the scope beyond what was first granted, so the user has to
    // be asked.
    request.skipRefresh = true;
    request.cancel = closed;
    auto prepared = co_await AuthorizationFlow::run(provider, std::move(request));
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    // Neither an error nor a finished authorization needs the browser.
    if (!prepared || *prepared == AuthResult::Authorized)
        co_return prepared;

    const QString url = provider->authorizationUrl()->toString(QUrl::FullyEncoded);
    // Paired with authorizationEnded, which follows whether or not a code came; only the end of
    // the connector itself leaves it out.
    emit authorizationStarted(connectionId, url);
    auto code = co_await awaitCode(redirect, provider, url, closed);
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    emit authorizationEnded(connectionId);
    if (!code)
        co_return unexpected(std::move(code).error());

    // The second run redeems the code for the same server and scope as the first.
    AuthorizationFlow::Request exchange;
    exchange.serverUrl = serverUrl;
    exchange.code = *code;
    exchange.scope = scope;
    exchange.cancel = closed;
    co_return co_await AuthorizationFlow::run(provider, std::move(exchange));
}

} // namespace Ostrakon::Core
