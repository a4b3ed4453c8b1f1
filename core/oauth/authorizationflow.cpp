/*
 * Signs a client in to a protected server with OAuth authorization codes and PKCE. One pass finds
 * the authorization server, makes sure a client is registered there, then exchanges a code,
 * refreshes tokens or sends the user to the browser. The browser route takes two runs: the first
 * ends in Redirect, the second is started with the code that came back. What must survive between
 * them (registration, verifier, discovery, tokens) lives in the provider, so the second run needs
 * the same provider state. Every HTTP exchange goes through fetch, and OAuth error kinds decide
 * whether run makes a second pass.
 */
#include "authorizationflow.h"

#include "core/jsonparser.h"
#include "core/oauth/loopbackoauthprovider.h"
#include "core/oauth/oauthcredentials.h"
#include "core/oauth/oautherror.h"
#include "core/oauth/pkce.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// An empty path counts as "/", so a URL written with or without the final slash is treated alike
// wherever paths are compared or joined.
QString pathOf(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? u"/"_s : path;
}

// Strips every trailing slash, so "/" becomes an empty string and "/a//" becomes "/a".
QString withoutTrailingSlash(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// Scheme, host and any explicit port are all that remain. User info is removed too, so credentials
// written into a URL are not carried over to the URLs built from it.
QString originText(const QUrl &url)
{
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
        | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An omitted port is replaced by the scheme's default before comparing, so https without a
    // port equals https with port 443, but not with port 8443.
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The text is appended as it stands and parsed strictly, so it must begin with "/" and already be
// percent-encoded. Any path the base had is lost.
QUrl atOrigin(const QUrl &base, const QString &pathAndQuery)
{
    return QUrl(originText(base) + pathAndQuery, QUrl::StrictMode);
}

// Blank text counts as absent, which lets a caller fall through to its next source instead of
// sending an empty parameter.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// Serves both the token request body and the authorization URL's query. Names and values are
// encoded separately, so an "&" or "=" inside a value cannot split a pair; a scope of "a b"
// becomes "scope=a%20b".
QByteArray formEncode(const QList<QPair<QString, QString>> &pairs)
{
    QByteArray body;
    for (const auto &[name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Codes, verifiers and tokens never travel unencrypted over a network: plain http is for
// this computer only.
std::optional<Error> insecureEndpoint(const QUrl &endpoint, const QString &what)
{
    if (endpoint.scheme().compare(u"http"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = endpoint.host().toLower();
    // A host that is a name rather than an IP literal gives a null address, which is not loopback;
    // that is why the localhost names are compared separately.
    const QHostAddress address(host);
    if (host == u"localhost" || host.endsWith(u".localhost") || address.isLoopback())
        return std::nullopt;
    return Error(u"The authorization server's "_s + what + u" endpoint "_s
        + endpoint.toString(QUrl::RemoveUserInfo)
        + u" uses plain http:// on another computer, so the sign-in was stopped: codes and tokens would cross the network unencrypted. The server must use https://."_s);
}

Result<Json> parseDocument(const QByteArray &body)
{
    return JsonParser::parse(std::string_view(body.constData(), size_t(body.size())));
}

} // namespace

// The fragment is dropped once here, so no later use of the server URL, as a base or in a message,
// has to deal with it.
AuthorizationFlow::AuthorizationFlow(
    std::shared_ptr<LoopbackOAuthProvider> provider, Request request)
    : m_provider(std::move(provider)), m_request(std::move(request))
{
    m_request.serverUrl = m_request.serverUrl.adjusted(QUrl::RemoveFragment);
}

QCoro::Task<Result<AuthResult>> AuthorizationFlow::run(
    std::shared_ptr<LoopbackOAuthProvider> provider, Request request)
{
    // Read before the request is moved into the flow, after which its code could no longer be
    // relied on.
    const bool exchanging = request.code.has_value();
    AuthorizationFlow flow(provider, std::move(request));
    auto outcome = co_await flow.inner();
    // A failed code exchange is not repeated: with the client forgotten, a second pass that still
    // carries the code would only stop for want of client information.
    if (outcome || exchanging)
        co_return outcome;
    // Running again with what the server just rejected would fail the same way: forget it.
    const QString kind = OAuthError::kindOf(outcome.error());
    // Without a stored client the second pass registers a new one. Its outcome is returned
    // whatever it is, so there is at most one retry.
    if (kind == u"invalid_client" || kind == u"unauthorized_client") {
        provider->forgetClient();
        co_return co_await flow.inner();
    }
    // With the tokens gone the second pass finds no refresh token and goes on to the browser.
    if (kind == u"invalid_grant") {
        provider->forgetTokens();
        co_return co_await flow.inner();
    }
    co_return outcome;
}

// The resource may be the server URL itself or a parent path on the same origin. Both paths get a
// closing slash so that only whole segments match: "/mcp" covers "/mcp/v1", since "/mcp/v1/"
// starts with "/mcp/", but not "/mcpx".
bool AuthorizationFlow::resourceMatches(const QUrl &resource, const QUrl &serverUrl)
{
    if (!sameOrigin(resource, serverUrl))
        return false;
    return withTrailingSlash(pathOf(serverUrl)).startsWith(withTrailingSlash(pathOf(resource)));
}

// Lists the metadata URLs in the order they are tried; the flag marks OpenID documents, which are
// parsed differently. For a server at "/tenant" the well-known part goes before the path in the
// first two ("/.well-known/openid-configuration/tenant") and after it in the last
// ("/tenant/.well-known/openid-configuration").
QList<QPair<QUrl, bool>> AuthorizationFlow::metadataCandidates(const QUrl &authorizationServer)
{
    const QString path = pathOf(authorizationServer);
    if (path == u"/")
        return {
            {atOrigin(authorizationServer, u"/.well-known/oauth-authorization-server"_s), false},
            {atOrigin(authorizationServer, u"/.well-known/openid-configuration"_s), true}};
    const QString p = withoutTrailingSlash(path);
    return {
        {atOrigin(authorizationServer, u"/.well-known/oauth-authorization-server"_s + p), false},
        {atOrigin(authorizationServer, u"/.well-known/openid-configuration"_s + p), true},
        {atOrigin(authorizationServer, p + u"/.well-known/openid-configuration"_s), true}};
}

// Picks how the client identifies itself at the token endpoint. The method in its registration
// wins if the server lists it or lists nothing. Otherwise a client with a secret prefers basic,
// then post: with a secret and a list of post and none, the result is post.
QString AuthorizationFlow::authMethod(const Json &client, const QStringList &supported)
{
    const QString own = jsonStringMember(client, "token_endpoint_auth_method");
    const bool hasSecret = !jsonStringMember(client, "client_secret").isEmpty();
    const QString basic = u"client_secret_basic"_s;
    const QString post = u"client_secret_post"_s;
    const QString none = u"none"_s;
    if ((own == basic || own == post || own == none)
        && (supported.isEmpty() || supported.contains(own)))
        return own;
    if (supported.isEmpty())
        return hasSecret ? basic : none;
    if (hasSecret && supported.contains(basic))
        return basic;
    if (hasSecret && supported.contains(post))
        return post;
    if (supported.contains(none))
        return none;
    // Reached when the server lists only methods this client cannot use. The request is still
    // made, in the plainest form the client has, and the server gives the verdict.
    return hasSecret ? post : none;
}

// The arguments are taken by value because the coroutine suspends while the request runs, and
// references to a caller's temporaries could dangle by then.
QCoro::Task<Result<AuthorizationFlow::Response>> AuthorizationFlow::fetch(
    QByteArray method, QUrl url, Platform::HttpHeaders headers, QByteArray body)
{
    Platform::HttpClient *http = m_provider->httpClient();
    if (!http)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    // The connection's own headers belong to its server: another origin never sees them.
    if (sameOrigin(url, m_request.serverUrl)) {
        // Headers set by the flow win over the connection's own of the same name, compared without
        // case, so no header is sent twice with different values.
        for (const auto &[name, value] : m_request.extraHeaders) {
            bool present = false;
            for (const auto &header : headers)
                present = present || header.first.compare(name, Qt::CaseInsensitive) == 0;
            if (!present)
                headers.append({name, value});
        }
    }
    Platform::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    auto fetched = co_await http->fetch(std::move(request), m_request.cancel);
    if (!fetched)
        co_return unexpected(Error(fetched.error()));
    Response response;
    response.status = fetched->status;
    if (const auto reader = fetched->body) {
        for (;;) {
            auto chunk = co_await reader->read();
            if (!chunk)
                co_return unexpected(Error(chunk.error()));
            // An empty chunk value marks the end of the body, whereas a failed read was already
            // returned as an error above.
            if (!*chunk)
                break;
            response.body += **chunk;
            // Checked after every chunk, so an endless answer is cut off while it arrives rather
            // than after it has filled memory.
            if (response.body.size() > kMaxDocumentBytes) {
                reader->cancel();
                co_return unexpected(Error(u"The answer from "_s + url.toString()
                    + u" is larger than 1 MB, more than an authorization server sends."_s));
            }
        }
    }
    co_return response;
}

// Returns nothing on any failure, so a caller cannot tell a missing document from an unreadable
// one. A URL given in the request is the only one tried; otherwise the well-known URL is built
// from the server's path and query, where "/mcp" gives
// "/.well-known/oauth-protected-resource/mcp".
QCoro::Task<std::optional<ProtectedResourceMetadata>> AuthorizationFlow::discoverResource()
{
    const QUrl &serverUrl = m_request.serverUrl;
    const bool given = m_request.resourceMetadataUrl.has_value();
    const QString wellKnown = u"/.well-known/oauth-protected-resource"_s;
    QUrl url;
    if (given) {
        url = *m_request.resourceMetadataUrl;
    } else {
        const QString path = pathOf(serverUrl);
        url = atOrigin(
            serverUrl, wellKnown + (path == u"/" ? QString() : withoutTrailingSlash(path)));
        if (serverUrl.hasQuery())
            url.setQuery(serverUrl.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    const Platform::HttpHeaders headers {{"MCP-Protocol-Version", kProtocolVersion}};
    auto response = co_await fetch(QByteArray("GET"), url, headers);
    // A 4xx at the path-specific location leads to one more try at the origin's root. Network
    // failures and 5xx answers do not, nor does a server at "/", whose first URL was already the
    // root one.
    if (!given && response && response->status >= 400 && response->status < 500
        && pathOf(serverUrl) != u"/")
        response = co_await fetch(QByteArray("GET"), atOrigin(serverUrl, wellKnown), headers);
    // Servers without this metadata are common; the authorization goes on without it.
    if (!response || response->status < 200 || response->status >= 300)
        co_return std::nullopt;
    const auto document = parseDocument(response->body);
    if (!document)
        co_return std::nullopt;
    auto metadata = ProtectedResourceMetadata::parse(*document);
    if (!metadata)
        co_return std::nullopt;
    co_return std::move(*metadata);
}

// There are three outcomes: metadata, an error, or success without metadata when every candidate
// answered 4xx. In the last case the callers fall back to fixed paths at the server's origin.
QCoro::Task<Result<std::optional<AuthorizationServerMetadata>>> AuthorizationFlow::discoverServer(
    QUrl server)
{
    const Platform::HttpHeaders headers {
        {"MCP-Protocol-Version", kProtocolVersion}, {"Accept", "application/json"}};
    for (const auto &[url, openId] : metadataCandidates(server)) {
        auto response = co_await fetch(QByteArray("GET"), url, headers);
        if (!response)
            co_return unexpected(std::move(response).error());
        // Only a 4xx means "not here, try the next". A 5xx, a network failure or a bad document
        // ends the search, since a later candidate could hide a server that is merely failing.
        if (response->status >= 400 && response->status < 500)
            continue;
        const QString kind = openId ? u"OpenID provider"_s : u"OAuth"_s;
        if (response->status < 200 || response->status >= 300)
            co_return unexpected(Error(u"HTTP "_s + QString::number(response->status)
                + u" trying to load "_s + kind + u" metadata from "_s + url.toString()));
        const auto document = parseDocument(response->body);
        if (!document)
            co_return unexpected(Error(u"The "_s + kind + u" metadata from "_s + url.toString()
                + u" is not JSON: "_s + document.error().message));
        auto metadata = AuthorizationServerMetadata::parse(*document, openId);
        if (!metadata)
            co_return unexpected(Error(u"The "_s + kind + u" metadata from "_s + url.toString()
                + u" cannot be used: "_s + metadata.error().message));
        // RFC 8414 3.3: metadata that names another issuer than the one it was looked up for
        // may come from anyone; none of its endpoints is used.
        const QString identifier = server.toString(QUrl::FullyEncoded);
        // Only trailing slashes are forgiven; any other difference, even in letter case, counts as
        // another issuer.
        if (withoutTrailingSlash(metadata->issuer) != withoutTrailingSlash(identifier))
            co_return unexpected(Error(u"The "_s + kind + u" metadata from "_s + url.toString()
                + u" names the issuer "_s + metadata->issuer + u", not "_s + identifier
                + u" where it was looked up, so it was not used and the sign-in was stopped."_s));
        co_return std::optional<AuthorizationServerMetadata>(std::move(*metadata));
    }
    co_return std::optional<AuthorizationServerMetadata>();
}

QCoro::Task<Result<OAuthDiscovery>> AuthorizationFlow::discover()
{
    const QUrl &serverUrl = m_request.serverUrl;
    OAuthDiscovery found;
    found.resourceMetadata = co_await discoverResource();
    // Without resource metadata the protected server's own origin is taken as the authorization
    // server. When the metadata lists several servers, the first is used.
    found.server = atOrigin(serverUrl, u"/"_s);
    if (found.resourceMetadata && !found.resourceMetadata->authorizationServers.isEmpty())
        found.server = QUrl(found.resourceMetadata->authorizationServers.first(), QUrl::StrictMode);
    auto metadata = co_await discoverServer(found.server);
    if (!metadata)
        co_return unexpected(std::move(metadata).error());
    found.metadata = std::move(*metadata);
    if (const auto &resource = found.resourceMetadata) {
        // The resource is stored for later requests only if it covers the server being connected
        // to; otherwise tokens would be requested for something else.
        if (!resourceMatches(resource->resource, serverUrl))
            co_return unexpected(Error(u"Protected resource "_s + resource->resource.toString()
                + u" does not match expected "_s + serverUrl.toString() + u" (or origin)"_s));
        found.resource = resource->resource.toString(QUrl::FullyEncoded);
    }
    co_return found;
}

QCoro::Task<Result<Json>> AuthorizationFlow::post(
    QUrl endpoint, Platform::HttpHeaders headers, QByteArray body, QString what)
{
    auto response = co_await fetch(QByteArray("POST"), endpoint, headers, std::move(body));
    if (!response)
        co_return unexpected(std::move(response).error());
    // An error status is turned into an OAuth error here, so that run and inner can read its kind
    // from it.
    if (response->status < 200 || response->status >= 300)
        co_return unexpected(OAuthError::fromResponse(response->status, response->body));
    auto document = parseDocument(response->body);
    if (!document)
        co_return unexpected(Error(u"The authorization server's "_s + what
            + u" response is not JSON: "_s + document.error().message));
    co_return std::move(*document);
}

QCoro::Task<Result<Json>> AuthorizationFlow::registerClient(
    const std::optional<AuthorizationServerMetadata> &metadata, const QUrl &server,
    const std::optional<QString> &scope)
{
    // The fixed path is only for servers without metadata. Metadata that names no registration
    // endpoint means the server does not register clients, and guessing a path would be wrong.
    QUrl endpoint = atOrigin(server, u"/register"_s);
    if (metadata) {
        if (!metadata->registrationEndpoint)
            co_return unexpected(
                Error(u"Incompatible auth server: does not support dynamic client registration"_s));
        endpoint = *metadata->registrationEndpoint;
    }
    if (auto insecure = insecureEndpoint(endpoint, u"registration"_s))
        co_return unexpected(std::move(*insecure));
    Json body = m_provider->clientMetadata();
    if (scope)
        body["scope"] = toStdString(*scope);
    Platform::HttpHeaders headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    auto document = co_await post(endpoint, headers, toJsonBytes(body), u"registration"_s);
    if (!document)
        co_return unexpected(std::move(document).error());
    co_return OAuthCredentials::clientInformation(*document);
}

// Shared by the code exchange and the refresh; the form arrives with the grant's own fields, and
// the resource and client identification are added here.
QCoro::Task<Result<Json>> AuthorizationFlow::requestTokens(QList<QPair<QString, QString>> form,
    const Json &client, const std::optional<AuthorizationServerMetadata> &metadata,
    const QUrl &server, const std::optional<QString> &resource)
{
    if (resource)
        form.append({u"resource"_s, *resource});
    Platform::HttpHeaders headers {
        {"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    const QString method = authMethod(client,
        metadata ? metadata->tokenEndpointAuthMethodsSupported.value_or(QStringList())
                 : QStringList());
    const QString clientId = jsonStringMember(client, "client_id");
    const QString secret = jsonStringMember(client, "client_secret");
    // With basic authentication the client's id and secret travel in the header and stay out of
    // the form. The other methods put the id in the form, as the server has no other way to know
    // the client.
    if (method == u"client_secret_basic") {
        if (secret.isEmpty())
            co_return unexpected(
                Error(u"client_secret_basic authentication requires a client_secret"_s));
        headers.append(
            {"Authorization", "Basic " + (clientId + u':' + secret).toUtf8().toBase64()});
    } else if (method == u"client_secret_post") {
        form.append({u"client_id"_s, clientId});
        if (!secret.isEmpty())
            form.append({u"client_secret"_s, secret});
    } else {
        form.append({u"client_id"_s, clientId});
    }
    const QUrl endpoint = metadata ? metadata->tokenEndpoint : atOrigin(server, u"/token"_s);
    // Checked before posting, because the form already holds the code and verifier or the refresh
    // token.
    if (auto insecure = insecureEndpoint(endpoint, u"token"_s))
        co_return unexpected(std::move(*insecure));
    auto document = co_await post(endpoint, headers, formEncode(form), u"token"_s);
    if (!document)
        co_return unexpected(std::move(document).error());
    co_return OAuthCredentials::tokenSet(*document);
}

QCoro::Task<Result<AuthResult>> AuthorizationFlow::inner()
{
    const std::shared_ptr<LoopbackOAuthProvider> provider = m_provider;
    const QUrl serverUrl = m_request.serverUrl;

    // A code is exchanged with the very server that issued it: what the authorization request
    // was built from is used again, not looked up afresh (without the challenge's hints).
    OAuthDiscovery discovery;
    if (const auto used = provider->discovery(); m_request.code && used) {
        discovery = *used;
    } else {
        auto found = co_await discover();
        if (!found)
            co_return unexpected(std::move(found).error());
        discovery = std::move(*found);
    }
    // These references point into the local discovery, which must therefore not be reassigned for
    // the rest of the pass.
    const std::optional<ProtectedResourceMetadata> &resourceMetadata = discovery.resourceMetadata;
    const QUrl server = discovery.server;
    const std::optional<AuthorizationServerMetadata> &metadata = discovery.metadata;
    const std::optional<QString> &resource = discovery.resource;
    const QString issuer = server.toString(QUrl::FullyEncoded);

    // A registration belongs to the authorization server that made it: a server that moved
    // to another one is registered with anew, and the tokens of the old one are dropped.
    if (const auto held = provider->clientInformation()) {
        const QString registeredAt = jsonStringMember(*held, OAuthCredentials::kIssuerMember);
        // A registration without a recorded issuer cannot be compared and is kept.
        if (!registeredAt.isEmpty()
            && withoutTrailingSlash(registeredAt) != withoutTrailingSlash(issuer)) {
            // A code cannot be moved to another server, so this is an error instead of a new
            // registration.
            if (m_request.code)
                co_return unexpected(Error(u"The sign-in was begun with "_s + registeredAt
                    + u", but the server now names "_s + issuer + u". Sign in again."_s));
            provider->forgetClientOfOtherIssuer();
        }
    }

    // The scope comes from the first source that has one: the request, then the resource's
    // supported scopes joined by spaces, then the provider.
    std::optional<QString> scope = nonEmpty(m_request.scope);
    if (!scope && resourceMetadata && resourceMetadata->scopesSupported
        && !resourceMetadata->scopesSupported->isEmpty())
        scope = resourceMetadata->scopesSupported->join(u' ');
    if (!scope)
        scope = nonEmpty(provider->scope());

    // Read again instead of reusing the earlier value, since the client may just have been
    // forgotten.
    std::optional<Json> client = provider->clientInformation();
    if (!client) {
        if (m_request.code)
            co_return unexpected(Error(
                u"Existing OAuth client information is required when exchanging an authorization code"_s));
        auto registered = co_await registerClient(metadata, server, scope);
        if (!registered)
            co_return unexpected(std::move(registered).error());
        (*registered)[OAuthCredentials::kIssuerMember] = toStdString(issuer);
        // The issuer was added before saving so that a later run can notice when the server has
        // moved.
        provider->saveClientInformation(*registered);
        client = std::move(*registered);
    }

    if (m_request.code) {
        // The verifier must be the one whose challenge went into the authorization URL, so it
        // comes from the provider and is never made anew here.
        auto verifier = provider->codeVerifier();
        if (!verifier)
            co_return unexpected(std::move(verifier).error());
        QList<QPair<QString, QString>> form;
        form.append({u"grant_type"_s, u"authorization_code"_s});
        form.append({u"code"_s, *m_request.code});
        form.append({u"code_verifier"_s, *verifier});
        form.append({u"redirect_uri"_s, provider->redirectUrl()});
        auto tokens = co_await requestTokens(form, *client, metadata, server, resource);
        if (!tokens)
            co_return unexpected(std::move(tokens).error());
        provider->saveTokens(std::move(*tokens));
        co_return AuthResult::Authorized;
    }

    const std::optional<Json> held = provider->tokens();
    const QString refreshToken = held ? jsonStringMember(*held, "refresh_token") : QString();
    if (!m_request.skipRefresh && !refreshToken.isEmpty()) {
        QList<QPair<QString, QString>> form;
        form.append({u"grant_type"_s, u"refresh_token"_s});
        form.append({u"refresh_token"_s, refreshToken});
        auto refreshed = co_await requestTokens(form, *client, metadata, server, resource);
        if (refreshed) {
            // A server may leave out the refresh token when the old one stays valid. Without
            // copying it over, saving the answer would lose it and the next expiry would need the
            // browser.
            if (!refreshed->contains("refresh_token"))
                (*refreshed)["refresh_token"] = toStdString(refreshToken);
            provider->saveTokens(std::move(*refreshed));
            co_return AuthResult::Authorized;
        }
        const QString kind = OAuthError::kindOf(refreshed.error());
        // A definite OAuth refusal is returned, so that run can react to invalid_grant or
        // invalid_client. An error without a kind, or server_error, falls through to the browser.
        if (!kind.isEmpty() && kind != u"server_error")
            co_return unexpected(std::move(refreshed).error());
        // A failing server or network: the user may still authorize in the browser.
    }

    // A registration made for another loopback port would have the browser sent to a redirect
    // address the server refuses; register this one when the server lets us.
    const Json *uris = jsonMember(*client, "redirect_uris");
    const Json redirectUrl = toJson(provider->redirectUrl());
    // The match is on the exact string, so a different port counts as a different address. If the
    // registration lists no addresses, or the metadata offers no registration endpoint, the
    // existing client is used as it is.
    if (uris && uris->is_array()
        && std::find(uris->begin(), uris->end(), redirectUrl) == uris->end()
        && (!metadata || metadata->registrationEndpoint)) {
        auto registered = co_await registerClient(metadata, server, scope);
        if (!registered)
            co_return unexpected(std::move(registered).error());
        (*registered)[OAuthCredentials::kIssuerMember] = toStdString(issuer);
        provider->saveClientInformation(*registered);
        client = std::move(*registered);
    }

    QUrl endpoint = atOrigin(server, u"/authorize"_s);
    if (metadata) {
        if (!metadata->responseTypesSupported.contains(u"code"_s))
            co_return unexpected(
                Error(u"Incompatible auth server: does not support response type code"_s));
        // A server that does not state its challenge methods is given the benefit of the doubt;
        // only a list without S256 stops the sign-in.
        if (metadata->codeChallengeMethodsSupported
            && !metadata->codeChallengeMethodsSupported->contains(u"S256"_s))
            co_return unexpected(
                Error(u"Incompatible auth server: does not support code challenge method S256"_s));
        endpoint = metadata->authorizationEndpoint;
    }
    if (auto insecure = insecureEndpoint(endpoint, u"authorization"_s))
        co_return unexpected(std::move(*insecure));
    const QString verifier = Pkce::makeVerifier();
    QList<QPair<QString, QString>> query {{u"response_type"_s, u"code"_s},
        {u"client_id"_s, jsonStringMember(*client, "client_id")},
        {u"code_challenge"_s, Pkce::challenge(verifier)}, {u"code_challenge_method"_s, u"S256"_s},
        {u"redirect_uri"_s, provider->redirectUrl()}, {u"state"_s, provider->state()}};
    if (scope) {
        query.append({u"scope"_s, *scope});
        if (scope->contains(u"offline_access"))
            query.append({u"prompt"_s, u"consent"_s});
    }
    if (resource)
        query.append({u"resource"_s, *resource});
    // A query already in the endpoint is kept in front: "tenant=a" becomes
    // "tenant=a&response_type=code" and so on.
    QString queryText = endpoint.query(QUrl::FullyEncoded);
    if (!queryText.isEmpty())
        queryText += u'&';
    queryText += QString::fromLatin1(formEncode(query));
    endpoint.setQuery(queryText, QUrl::StrictMode);
    // The provider gets the verifier, discovery and expected issuer before the browser opens,
    // because the answer may arrive at once and the exchange reads them from there.
    provider->saveCodeVerifier(verifier);
    provider->setDiscovery(discovery);
    provider->setExpectedIssuer(metadata ? std::optional<QString>(metadata->issuer) : std::nullopt,
        metadata && metadata->issParameterSupported);
    provider->redirectToAuthorization(endpoint);
    co_return AuthResult::Redirect;
}

} // namespace Ostrakon::Core
