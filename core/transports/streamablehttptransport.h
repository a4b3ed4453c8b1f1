#pragma once

#include "core/mcp/mcptransport.h"
#include "base/abortsignal.h"
#include "core/transports/paramheaders.h"
#include "platform/httpclient.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QHash>

#include <optional>
#include <set>

namespace Ostrakon::Core {

class OAuthProvider;

// MCP over Streamable HTTP: every message is POSTed to one endpoint; answers come as JSON or
// as an event stream; a standalone GET stream carries what the server sends on its own.
// Requests of the stateless revision (their "_meta" names the protocol version) mirror their
// method and name into headers, belong to no session, and are answered on their own stream,
// which is never resumed. Their tool calls also mirror the parameters the tool's schema marks
// with "x-mcp-header", as the tool list last said, and a listed tool whose marks are broken is
// left out of the list with a warning.
class StreamableHttpTransport : public McpTransport
{
    Q_OBJECT
public:
    // The same bound as a line of a local server and an event of a stream.
    static constexpr qsizetype kMaxMessageBytes = qsizetype(64) << 20;

    struct Options {
        QUrl url;
        Platform::HttpHeaders headers; // configured headers, sent with every request
        OAuthProvider *provider = nullptr;
        int initialReconnectDelayMs = 1000;
        double reconnectDelayGrowth = 1.5;
        int maxReconnectDelayMs = 30000;
        int maxReconnectAttempts = 2;
        qsizetype maxMessageBytes = kMaxMessageBytes; // of an answer sent as JSON
        int closeGraceMs = kCloseGraceMs;
    };
    // How long a close waits for notifications on their way, and then for the answer to the
    // DELETE that ends the session.
    static constexpr int kCloseGraceMs = 1000;

    StreamableHttpTransport(Platform::HttpClient *http, Options options, QObject *parent = nullptr);
    ~StreamableHttpTransport() override;

    QCoro::Task<Result<>> start() override;
    QCoro::Task<Result<>> send(Json message) override;
    bool endsExchanges() const override { return true; }
    QCoro::Task<Result<>> sendRequest(Json message, std::optional<AbortSignal> cancel) override;
    QCoro::Task<> close() override;
    QCoro::Task<Result<>> openServerStream() override { return openStandaloneStream(std::nullopt); }
    void setProtocolVersion(const QString &version) override { m_protocolVersion = version; }
    std::optional<QString> sessionId() const override { return m_sessionId; }
    QString endReason() const override { return m_endReason; }

    static Error httpError(int code, const QString &message);
    static QString brokenStreamText();
    static Error invalidSessionIdError();

private:
    Platform::HttpHeaders commonHeaders() const;
    QCoro::Task<Result<>> post(Json message, AbortSignal cancel);
    QCoro::Task<Result<>> openStandaloneStream(std::optional<QString> lastEventId);
    // `link` keeps the transport's close tied to the stream's own signal while it is read.
    QCoro::Task<> readEventStream(std::shared_ptr<Platform::HttpBody> body, bool standalone,
        std::shared_ptr<AbortLink> link = {}, AbortSignal cancel = {},
        std::optional<Json> awaited = std::nullopt, bool resumable = true);
    QCoro::Task<> reconnect(
        int attempt, QString lastEventId, bool standalone = true, bool lastRefused = false);
    // What the network says when nothing listens at the address.
    static QString refusedText();
    void loseConnection(const QString &reason);
    Result<> fail(Error error);
    QCoro::Task<> endSession();
    // Counts a message that is no request for as long as it is being sent.
    class OutgoingGuard
    {
    public:
        explicit OutgoingGuard(StreamableHttpTransport *transport);
        ~OutgoingGuard();

    private:
        QPointer<StreamableHttpTransport> m_transport;
    };
    // Hands a message from the server on, after reading the tools of a list this transport
    // asked for.
    void deliver(Json message);
    void screenTools(Json &result);

    QPointer<Platform::HttpClient> m_http;
    Options m_options;
    bool m_started = false;
    bool m_closed = false;
    bool m_closing = false;
    bool m_streamLive = false; // the server's own stream is open
    bool m_streamReconnecting = false; // it broke and is being opened again
    QString m_endReason; // why the connection was lost, when it was
    int m_outgoing = 0; // messages that are no requests, being sent
    AbortSignal m_outgoingDone; // fires when the last of them is sent
    AbortSignal m_abort;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_protocolVersion;
    bool m_justAuthorized = false;
    QByteArray m_lastUpscopingHeader;
    std::optional<QUrl> m_resourceMetadataUrl;
    std::optional<QString> m_scope;
    std::optional<int> m_serverRetryMs;
    std::set<std::string> m_toolListIds; // the ids of stateless tools/list requests unanswered
    QHash<QString, std::vector<ParamHeader>> m_paramHeaders; // by tool name
};

} // namespace Ostrakon::Core
