#pragma once

#include "base/abortsignal.h"
#include "core/error.h"
#include "core/oauth/authorizationservermetadata.h"
#include "core/oauth/oauthdiscovery.h"
#include "core/oauth/oauthprovider.h"
#include "core/oauth/protectedresourcemetadata.h"
#include "platform/httpclient.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace Ostrakon::Core {

class LoopbackOAuthProvider;

// One authorization of an MCP server: discovery of its protected resource metadata and its
// authorization server, dynamic client registration, then a code exchange, a refresh, or a new
// authorization request for the browser (PKCE, S256).
class AuthorizationFlow
{
public:
    struct Request {
        QUrl serverUrl;
        std::optional<QString> code; // exchanges this code when given
        std::optional<QString> scope;
        std::optional<QUrl> resourceMetadataUrl;
        // Sent along with the requests to the MCP server's own origin, never to another.
        Platform::HttpHeaders extraHeaders;
        bool skipRefresh = false; // straight to the browser
        AbortSignal cancel;
    };

    static constexpr const char *kProtocolVersion = "2025-11-25";
    static constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;

    // Authorized: the provider holds tokens. Redirect: it holds the URL the user must visit.
    // A registration or grant the server rejects is forgotten and the authorization run once
    // more, which then registers anew or goes to the browser.
    static QCoro::Task<Result<AuthResult>> run(
        std::shared_ptr<LoopbackOAuthProvider> provider, Request request);

    // Whether the protected resource `resource` covers `serverUrl` (same origin, path prefix).
    static bool resourceMatches(const QUrl &resource, const QUrl &serverUrl);
    // The metadata URLs tried for an authorization server, in order; true marks OpenID ones.
    static QList<QPair<QUrl, bool>> metadataCandidates(const QUrl &authorizationServer);
    // The client authentication of a token request, as RFC 6749 and 7591 let a client choose.
    static QString authMethod(const Json &clientInformation, const QStringList &supported);

private:
    struct Response {
        int status = 0;
        QByteArray body;
    };

    AuthorizationFlow(std::shared_ptr<LoopbackOAuthProvider> provider, Request request);

    QCoro::Task<Result<AuthResult>> inner();
    QCoro::Task<Result<Response>> fetch(
        QByteArray method, QUrl url, Platform::HttpHeaders headers, QByteArray body = {});
    // POSTs to an endpoint of the authorization server and reads its JSON answer; an error
    // status is read as an OAuth error. `what` names the answer in messages.
    QCoro::Task<Result<Json>> post(
        QUrl endpoint, Platform::HttpHeaders headers, QByteArray body, QString what);
    QCoro::Task<Result<OAuthDiscovery>> discover();
    QCoro::Task<std::optional<ProtectedResourceMetadata>> discoverResource();
    QCoro::Task<Result<std::optional<AuthorizationServerMetadata>>> discoverServer(QUrl server);
    QCoro::Task<Result<Json>> registerClient(
        const std::optional<AuthorizationServerMetadata> &metadata, const QUrl &server,
        const std::optional<QString> &scope);
    QCoro::Task<Result<Json>> requestTokens(QList<QPair<QString, QString>> form, const Json &client,
        const std::optional<AuthorizationServerMetadata> &metadata, const QUrl &server,
        const std::optional<QString> &resource);

    std::shared_ptr<LoopbackOAuthProvider> m_provider;
    Request m_request;
};

} // namespace Ostrakon::Core
