#pragma once

#include "base/deferred.h"
#include "core/json.h"
#include "core/oauth/oauthdiscovery.h"
#include "core/oauth/oauthprovider.h"
#include "core/store/connectionconfig.h"

#include <QPointer>

#include <functional>
#include <vector>
#include <memory>

namespace Ostrakon::Platform {
class HttpClient;
}

namespace Ostrakon::Core {

// The OAuth client of one connect attempt, and then of the connection it opened: what it
// registered, the tokens it holds, and the authorization request under way. It authorizes in
// the system browser through a redirect to a listener on the loopback interface.
class LoopbackOAuthProvider : public OAuthProvider,
                              public std::enable_shared_from_this<LoopbackOAuthProvider>
{
public:
    struct Settings {
        QString redirectUrl;
        std::optional<QString> scope;
        bool forceConsent = true;
        std::optional<StoredAuthorization> saved;
    };
    // Authorizes in the browser for a wider scope while the connection is live; given the
    // provider, the server URL, the resource metadata URL and the scope to ask for.
    using StepUp = std::function<QCoro::Task<Result<AuthResult>>(
        std::shared_ptr<LoopbackOAuthProvider>, QUrl, std::optional<QUrl>, QString)>;

    LoopbackOAuthProvider(Platform::HttpClient *http, Settings settings);

    static QString clientName();
    Platform::HttpClient *httpClient() const { return m_http; }

    QString redirectUrl() const { return m_redirectUrl; }
    void setRedirectUrl(const QString &url) { m_redirectUrl = url; }
    // The `state` of the pending authorization request: 256 bits from the cryptographic source.
    QString state() const { return m_state; }
    void renewState();
    std::optional<QString> scope() const { return m_scope; }
    bool forceConsent() const { return m_forceConsent; }
    Json clientMetadata() const;

    std::optional<Json> clientInformation() const { return m_clientInformation; }
    void saveClientInformation(Json information);
    std::optional<Json> tokens() const { return m_tokens; }
    void saveTokens(Json tokens);
    // Forgets a registration the server no longer accepts, and the tokens issued to it.
    void forgetClient();
    // The server now names another authorization server than the one the registration was
    // made with: it is forgotten, and a live connection signs in again in the browser.
    void forgetClientOfOtherIssuer()
    {
        forgetClient();
        m_issuerChanged = true;
    }
    void forgetTokens();
    StoredAuthorization stored() const { return {m_clientInformation, m_tokens}; }

    void saveCodeVerifier(const QString &verifier) { m_codeVerifier = verifier; }
    Result<QString> codeVerifier() const;

    // Remembers the URL the user must visit; asks for consent when so configured. Opens nothing.
    void redirectToAuthorization(QUrl url);
    std::optional<QUrl> authorizationUrl() const { return m_authorizationUrl; }
    // The issuer the redirect must name (RFC 9207), from the metadata of the last request.
    void setExpectedIssuer(std::optional<QString> issuer, bool required);
    std::optional<QString> expectedIssuer() const { return m_expectedIssuer; }
    // What the last authorization request was built from, for exchanging its code.
    void setDiscovery(OAuthDiscovery discovery) { m_discovery = std::move(discovery); }
    const std::optional<OAuthDiscovery> &discovery() const { return m_discovery; }
    bool issuerRequired() const { return m_issuerRequired; }

    // Told whenever the registration or the tokens change.
    void setOnSaved(std::function<void(const StoredAuthorization &)> onSaved);
    void setStepUp(StepUp stepUp) { m_stepUp = std::move(stepUp); }

    std::optional<QString> accessToken() const override;
    QCoro::Task<Result<AuthResult>> authorize(QUrl serverUrl,
        std::optional<QUrl> resourceMetadataUrl, std::optional<QString> scope,
        Platform::HttpHeaders extraHeaders, AuthTrigger trigger) override;

private:
    void saved();

    QPointer<Platform::HttpClient> m_http;
    QString m_redirectUrl;
    QString m_state;
    std::optional<QString> m_scope;
    bool m_forceConsent = true;
    std::optional<Json> m_clientInformation;
    std::optional<Json> m_tokens;
    std::optional<QString> m_codeVerifier;
    std::optional<QUrl> m_authorizationUrl;
    std::optional<QString> m_expectedIssuer;
    std::optional<OAuthDiscovery> m_discovery;
    bool m_issuerChanged = false;
    bool m_issuerRequired = false;
    std::function<void(const StoredAuthorization &)> m_onSaved;
    StepUp m_stepUp;
    // One authorization at a time: requests that meet a 401 together (a POST and the event
    // stream) share its outcome, so that a refresh token the server rotates is used once.
    bool m_authorizing = false;
    std::vector<Deferred<Result<AuthResult>>> m_waiting;
};

} // namespace Ostrakon::Core
