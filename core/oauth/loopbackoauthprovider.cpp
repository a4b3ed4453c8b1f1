/*
 * Holds one connection's OAuth state in memory and lets callers that need authorization at the
 * same moment share a single run. After construction, changes to the registration or the tokens
 * end in saved(), which hands both together to the listener. authorize() runs AuthorizationFlow
 * with this provider as its store, or the step-up function when the user has to sign in through
 * the browser on a live connection.
 */
#include "loopbackoauthprovider.h"

#include "core/oauth/authorizationflow.h"
#include "core/oauth/oauthcredentials.h"
#include "core/oauth/pkce.h"
#include "platform/httpclient.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

LoopbackOAuthProvider::LoopbackOAuthProvider(Platform::HttpClient *http, Settings settings)
    : m_http(http)
    , m_redirectUrl(std::move(settings.redirectUrl))
    , m_state(Pkce::randomToken())
    , m_scope(std::move(settings.scope))
    , m_forceConsent(settings.forceConsent)
{
    // Assigned directly, not through the save methods: these values come from storage, and no
    // listener can be set yet.
    if (settings.saved) {
        m_clientInformation = settings.saved->clientInformation;
        m_tokens = settings.saved->tokens;
    }
}

QString LoopbackOAuthProvider::clientName()
{
    return u"Ostrakon"_s;
}

void LoopbackOAuthProvider::renewState()
{
    m_state = Pkce::randomToken();
}

Json LoopbackOAuthProvider::clientMetadata() const
{
    Json metadata = Json::object();
    metadata["client_name"] = toStdString(clientName());
    metadata["redirect_uris"] = Json::array({toStdString(m_redirectUrl)});
    metadata["grant_types"] = Json::array({"authorization_code", "refresh_token"});
    metadata["response_types"] = Json::array({"code"});
    // Registers a public client, one without a secret; the PKCE verifier ties the code exchange to
    // this client instead.
    metadata["token_endpoint_auth_method"] = "none";
    // A loopback redirect is what native applications use; OpenID providers want to be told.
    metadata["application_type"] = "native";
    if (m_scope && !m_scope->trimmed().isEmpty())
        metadata["scope"] = toStdString(m_scope->trimmed());
    return metadata;
}

void LoopbackOAuthProvider::saveClientInformation(Json information)
{
    m_clientInformation = std::move(information);
    saved();
}

void LoopbackOAuthProvider::saveTokens(Json tokens)
{
    m_tokens = std::move(tokens);
    saved();
}

void LoopbackOAuthProvider::forgetClient()
{
    // Both are cleared before the one report, so the listener never sees tokens left behind
    // without their registration.
    m_clientInformation.reset();
    m_tokens.reset();
    saved();
}

void LoopbackOAuthProvider::forgetTokens()
{
    m_tokens.reset();
    saved();
}

void LoopbackOAuthProvider::saved()
{
    if (m_onSaved)
        m_onSaved(stored());
}

void LoopbackOAuthProvider::setOnSaved(std::function<void(const StoredAuthorization &)> onSaved)
{
    m_onSaved = std::move(onSaved);
}

Result<QString> LoopbackOAuthProvider::codeVerifier() const
{
    // The verifier is not part of stored(), so a provider built from saved credentials has none
    // until saveCodeVerifier() is called.
    if (!m_codeVerifier)
        return unexpected(Error(u"No PKCE code verifier saved for this OAuth session"_s));
    return *m_codeVerifier;
}

void LoopbackOAuthProvider::redirectToAuthorization(QUrl url)
{
    // The query is kept as encoded: decoding and encoding again could change what it says.
    const QString query = url.query(QUrl::FullyEncoded);
    bool hasPrompt = false;
    for (const QString &pair : query.split(u'&'))
        hasPrompt = hasPrompt || pair == u"prompt" || pair.startsWith(u"prompt=");
    // A prompt already in the URL wins. Otherwise "a=1" becomes "a=1&prompt=consent", and an empty
    // query becomes "prompt=consent" without a leading "&".
    if (m_forceConsent && !hasPrompt)
        url.setQuery(
            query + (query.isEmpty() ? QString() : u"&"_s) + u"prompt=consent"_s, QUrl::StrictMode);
    m_authorizationUrl = url;
}

void LoopbackOAuthProvider::setExpectedIssuer(std::optional<QString> issuer, bool required)
{
    m_expectedIssuer = std::move(issuer);
    // Stays false when no issuer is known, since there would be nothing to compare the redirect's
    // issuer with.
    m_issuerRequired = required && m_expectedIssuer;
}

std::optional<QString> LoopbackOAuthProvider::accessToken() const
{
    if (!m_tokens)
        return std::nullopt;
    const Json *token = jsonMember(*m_tokens, "access_token");
    if (!token || !token->is_string())
        return std::nullopt;
    return jsonToQString(*token);
}

QCoro::Task<Result<AuthResult>> LoopbackOAuthProvider::authorize(QUrl serverUrl,
    std::optional<QUrl> resourceMetadataUrl, std::optional<QString> scope,
    Platform::HttpHeaders extraHeaders, AuthTrigger trigger)
{
    // Held for the whole authorization: the connection may close meanwhile.
    const std::shared_ptr<LoopbackOAuthProvider> self = shared_from_this();
    if (trigger == AuthTrigger::InsufficientScope && m_stepUp) {
        // A refresh cannot widen a token's scope: ask the user for the scopes held and the
        // ones the server now demands.
        QStringList scopes = m_tokens ? OAuthCredentials::scopes(*m_tokens) : QStringList();
        if (scopes.isEmpty() && m_scope)
            scopes = m_scope->split(u' ', Qt::SkipEmptyParts);
        // Adds only what is missing and keeps the order: "read" held and "read write" demanded
        // gives "read write".
        for (const QString &wanted : scope.value_or(QString()).split(u' ', Qt::SkipEmptyParts))
            if (!scopes.contains(wanted))
                scopes << wanted;
        // The local copy keeps the function and its captures alive while its coroutine is
        // suspended, even if setStepUp() replaces the member meanwhile.
        const StepUp stepUp = m_stepUp;
        co_return co_await stepUp(self, serverUrl, resourceMetadataUrl, scopes.join(u' '));
    }
    // A second caller queues here and gets the first one's outcome; its own scope and headers are
    // not used.
    if (m_authorizing) {
        Deferred<Result<AuthResult>> turn;
        m_waiting.push_back(turn);
        co_return co_await turn;
    }
    AuthorizationFlow::Request request;
    request.serverUrl = serverUrl;
    request.scope = scope;
    request.resourceMetadataUrl = resourceMetadataUrl;
    request.extraHeaders = std::move(extraHeaders);
    m_authorizing = true;
    Result<AuthResult> outcome = unexpected(Error(u"The authorization did not finish."_s));
    try {
        outcome = co_await AuthorizationFlow::run(self, std::move(request));
        // A live connection whose server moved to another authorization server signs in
        // there in the browser; tokens that merely ran out are no reason to open it.
        if (outcome && *outcome == AuthResult::Redirect && m_stepUp
            && std::exchange(m_issuerChanged, false)) {
            // The flag is tested last in the condition, so it is cleared only when this step-up
            // really runs.
            const StepUp stepUp = m_stepUp;
            outcome = co_await stepUp(
                self, serverUrl, resourceMetadataUrl, scope.value_or(m_scope.value_or(QString())));
        }
    } catch (const std::exception &error) {
        // An exception that escaped would leave m_authorizing set and the queued callers waiting
        // forever; they receive this error instead.
        outcome
            = unexpected(Error(u"The authorization failed: "_s + QString::fromUtf8(error.what())));
    }
    // Cleared before the waiters are resolved, so one that resumes and authorizes again starts a
    // new run. Swapping the list out first keeps such a call from changing the vector being
    // walked.
    m_authorizing = false;
    for (const Deferred<Result<AuthResult>> &waiting : std::exchange(m_waiting, {}))
        waiting.resolve(outcome);
    co_return outcome;
}

} // namespace Ostrakon::Core
