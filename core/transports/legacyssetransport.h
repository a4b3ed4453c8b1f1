#pragma once

#include "core/mcp/mcptransport.h"
#include "base/abortsignal.h"
#include "base/deferred.h"
#include "platform/httpclient.h"

#include <QPointer>
#include <QUrl>

#include <optional>

namespace Ostrakon::Core {

class OAuthProvider;

// MCP over the older HTTP with Server-Sent Events transport: a long-lived event stream that
// names, in its "endpoint" event, where to POST messages; answers arrive on the stream.
class LegacySseTransport : public McpTransport
{
    Q_OBJECT
public:
    // A server that opens the stream but never names its endpoint would otherwise keep the
    // connect waiting for ever (no request, and so no request time-out, exists yet).
    static constexpr int kEndpointTimeoutMs = 60000;
    static constexpr int kReconnectDelayMs = 3000;

    struct Options {
        QUrl url;
        Platform::HttpHeaders headers;
        OAuthProvider *provider = nullptr;
        int endpointTimeoutMs = kEndpointTimeoutMs;
        int reconnectDelayMs = kReconnectDelayMs;
    };

    LegacySseTransport(Platform::HttpClient *http, Options options, QObject *parent = nullptr);
    ~LegacySseTransport() override;

    QCoro::Task<Result<>> start() override;
    QCoro::Task<Result<>> send(Json message) override;
    bool endsExchanges() const override { return true; }
    QCoro::Task<Result<>> sendRequest(Json message, std::optional<AbortSignal> cancel) override;
    QCoro::Task<> close() override;
    void setProtocolVersion(const QString &version) override { m_protocolVersion = version; }

    std::optional<QUrl> endpoint() const { return m_endpoint; }

private:
    Platform::HttpHeaders commonHeaders() const;
    // Opens the stream; resolves once the endpoint is known (or the attempt failed).
    QCoro::Task<Result<>> openStream();
    QCoro::Task<> readStream(std::shared_ptr<Platform::HttpBody> body);
    QCoro::Task<> reopenLater();
    QCoro::Task<Result<>> post(Json message, bool afterAuthorization, AbortSignal cancel);

    QPointer<Platform::HttpClient> m_http;
    Options m_options;
    bool m_started = false;
    bool m_closed = false;
    bool m_ready = false; // start() has succeeded
    AbortSignal m_abort;
    std::optional<QUrl> m_endpoint;
    std::optional<QString> m_protocolVersion;
    std::optional<QUrl> m_resourceMetadataUrl;
    std::optional<QString> m_scope;
    std::optional<int> m_serverRetryMs;
    std::optional<Deferred<Result<>>> m_endpointArrived;
};

} // namespace Ostrakon::Core
