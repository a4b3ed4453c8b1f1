/*
 * Carries JSON-RPC over two HTTP channels: a long-lived GET whose event stream brings the server's
 * messages, and one POST per outgoing message. start() opens the stream and waits until an
 * "endpoint" event has named the address for the POSTs; before that, sending fails as not
 * connected. A detached reader then emits messages and, when an established stream ends, schedules
 * a reopening. While m_endpointArrived is set, stream failures go to the waiting opener;
 * afterwards they are emitted as errors. Coroutines hold a QPointer to the transport and check it
 * after waiting, since it may be deleted meanwhile.
 */
#include "legacyssetransport.h"

#include "core/mcp/jsonrpcmessage.h"
#include "core/oauth/oauthprovider.h"
#include "core/oauth/wwwauthenticate.h"
#include "core/transports/commonheaders.h"
#include "core/transports/sseparser.h"
#include "base/detachedtask.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// The error carries no code, which reopenLater() takes as leave to try again.
Error sseError(const QString &text)
{
    return Error(u"SSE error: "_s + text);
}

} // namespace

LegacySseTransport::LegacySseTransport(Platform::HttpClient *http, Options options, QObject *parent)
    : McpTransport(parent), m_http(http), m_options(std::move(options))
{ }

LegacySseTransport::~LegacySseTransport()
{
    // The flag is set before the abort, so that whatever the abort wakes already finds the
    // transport closed. Resolving the deferred releases an openStream() that still waits for its
    // endpoint.
    m_closed = true;
    m_abort.abort();
    if (m_endpointArrived)
        m_endpointArrived->resolve(unexpected(Error(Platform::HttpClient::cancelledText())));
}

Platform::HttpHeaders LegacySseTransport::commonHeaders() const
{
    return Core::commonHeaders(
        m_options.provider, std::nullopt, m_protocolVersion, m_options.headers);
}

// Opens the stream at most twice: a first 401 leads to authorization and a second attempt, and a
// 401 on that one ends the start. Failures to open or authorize close the transport, and m_started
// stays set, so a new attempt needs a new object.
QCoro::Task<Result<>> LegacySseTransport::start()
{
    if (m_started)
        co_return unexpected(Error(
            u"LegacySseTransport already started. Each connection needs its own transport."_s));
    m_started = true;
    QPointer<LegacySseTransport> self(this);
    bool authorizedOnce = false;
    for (;;) {
        auto opened = co_await openStream();
        if (!self)
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        if (opened) {
            // From here on a stream that ends is reopened; until then its end makes start() fail.
            m_ready = true;
            co_return {};
        }
        // Without a provider a 401 is an ordinary refusal, although openStream() reports it with
        // the same code.
        if (opened.error().code != 401 || !m_options.provider) {
            co_await close(); // nothing is reopened in the background
            co_return unexpected(std::move(opened).error());
        }
        // The server wants authorization for the stream.
        if (authorizedOnce) {
            co_await close();
            co_return unexpected(
                sseError(u"Server returned 401 after successful authentication"_s));
        }
        auto outcome = co_await m_options.provider->authorize(
            m_options.url, m_resourceMetadataUrl, m_scope, m_options.headers);
        if (!self)
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        // authorize() can succeed without granting access yet; that outcome also fails the start,
        // as "Unauthorized", while a real error is passed on.
        if (!outcome || *outcome != AuthResult::Authorized) {
            co_await close();
            co_return unexpected(outcome ? Error(u"Unauthorized"_s) : std::move(outcome).error());
        }
        authorizedOnce = true;
    }
}

// Succeeds when the endpoint event has arrived, not when the 200 has. Both start() and
// reopenLater() come through here, so a reopened stream also has to announce its endpoint.
QCoro::Task<Result<>> LegacySseTransport::openStream()
{
    QPointer<LegacySseTransport> self(this);
    if (!m_http || m_closed)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    Platform::HttpRequest request;
    request.method = "GET";
    request.url = m_options.url;
    request.headers = commonHeaders();
    Platform::setHttpHeader(request.headers, "Accept", "text/event-stream");

    auto fetched = co_await m_http->fetch(std::move(request), m_abort);
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (!fetched)
        co_return unexpected(sseError(fetched.error()));
    Platform::HttpResponse response = std::move(*fetched);
    // The body is still unread on these paths, so it is cancelled rather than left streaming.
    const auto failWith = [&](Error error) -> Result<> {
        if (response.body)
            response.body->cancel();
        return unexpected(std::move(error));
    };
    if (response.status == 401 && m_options.provider) {
        const WwwAuthenticate challenge
            = WwwAuthenticate::parse(response.header("www-authenticate"));
        // Kept in members because start() passes them to authorize() after this coroutine has
        // returned.
        m_resourceMetadataUrl = challenge.resourceMetadata;
        m_scope = challenge.scope;
        co_return failWith(Error(u"Unauthorized"_s, 401));
    }
    // These answers end the stream for good, as they end an EventSource; they carry the status
    // so that nothing reopens it.
    if (response.status == 204)
        co_return failWith(
            Error(sseError(u"Server sent HTTP 204, not reconnecting"_s).message, 204));
    if (response.status != 200)
        co_return failWith(
            Error(sseError(u"Non-200 status code ("_s + QString::number(response.status) + u")"_s)
                      .message,
                response.status));
    // A prefix test, so that "text/event-stream; charset=utf-8" passes. The error carries code 200
    // here, which is still a code and therefore stops reopenLater().
    if (!response.header("content-type").startsWith("text/event-stream"))
        co_return failWith(
            Error(sseError(u"Invalid content type, expected \"text/event-stream\""_s).message,
                response.status));

    Deferred<Result<>> endpointArrived;
    // Must be set before the reader starts, because the reader resolves it through this member.
    m_endpointArrived = endpointArrived;
    QTimer timeout;
    timeout.setSingleShot(true);
    // The timer lives in this coroutine's frame and goes with it, so it cannot fire after the wait
    // is over.
    QObject::connect(&timeout, &QTimer::timeout, this, [endpointArrived, this] {
        endpointArrived.resolve(unexpected(sseError(u"no \"endpoint\" event arrived within "_s
            + QString::number(m_options.endpointTimeoutMs / 1000)
            + u" seconds; check that the URL is the server's SSE endpoint."_s)));
    });
    timeout.start(m_options.endpointTimeoutMs);
    runDetached(readStream(response.body), u"the SSE stream"_s);
    Result<> outcome = co_await endpointArrived;
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    // The opening is decided; from now on the reader emits its failures instead of handing them to
    // a waiter.
    m_endpointArrived.reset();
    // After a timeout or a rejected endpoint the detached reader may still be reading; cancelling
    // the body ends it.
    if (!outcome && response.body)
        response.body->cancel();
    co_return outcome;
}

// The body is taken as a shared pointer by value because this coroutine outlives the openStream()
// call that started it.
QCoro::Task<> LegacySseTransport::readStream(std::shared_ptr<Platform::HttpBody> body)
{
    QPointer<LegacySseTransport> self(this);
    SseParser parser;
    parser.onRetry = [this, self](int ms) {
        if (self)
            m_serverRetryMs = ms;
    };
    parser.onEvent = [this, self](const SseEvent &event) {
        if (!self)
            return;
        if (event.type == u"endpoint") {
            // The event may hold a relative address: "/messages?s=7" received on a stream at
            // "/sse" keeps the host and replaces path and query.
            const QUrl resolved = m_options.url.resolved(QUrl(QString::fromUtf8(event.data)));
            // Default ports are filled in, so an https address with ":443" and one without a port
            // compare equal.
            const auto origin = [](const QUrl &url) -> QString {
                return url.scheme() + u"://"_s + url.host() + u":"_s
                    + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
            };
            // POSTs carry the access token and the configured headers, so an endpoint on another
            // origin is refused and m_endpoint stays as it was.
            if (origin(resolved) != origin(m_options.url)) {
                const QString shown
                    = resolved.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                          .toString();
                if (m_endpointArrived)
                    m_endpointArrived->resolve(unexpected(
                        Error(u"Endpoint origin does not match connection origin: "_s + shown)));
                else
                    emitError(
                        Error(u"Endpoint origin does not match connection origin: "_s + shown));
                return;
            }
            m_endpoint = resolved;
            if (m_endpointArrived)
                m_endpointArrived->resolve(Result<>());
            return;
        }
        if (event.type != u"message")
            return;
        auto message = parseJsonRpcMessage(
            std::string_view(event.data.constData(), size_t(event.data.size())));
        if (!message) {
            emitError(message.error());
            return;
        }
        emitMessage(std::move(*message));
    };

    const SseParser::StreamEnd end
        = co_await parser.consume(std::move(body), QPointer<QObject>(this));
    // Returns before any member is touched, as the transport may no longer exist.
    if (end.abandoned)
        co_return;
    const std::optional<QString> &broke = end.brokeWith;
    if (m_closed)
        co_return;
    const Error ended = sseError(broke ? *broke : u"the event stream ended"_s);
    if (m_endpointArrived) {
        m_endpointArrived->resolve(unexpected(ended)); // start() fails; nothing reopens
        co_return;
    }
    emitError(ended);
    // Checked after emitError(), whose receivers may have closed or deleted the transport.
    if (self && m_ready && !m_closed)
        runDetached(reopenLater(), u"reopening the SSE stream"_s);
}

// Waits the server's last "retry" value, or else the configured delay, then opens the stream
// again. On success the new reader takes over and comes back here when its stream ends. Attempts
// are not counted and the delay does not grow.
QCoro::Task<> LegacySseTransport::reopenLater()
{
    QPointer<LegacySseTransport> self(this);
    const bool elapsed
        = co_await abortableDelay(m_serverRetryMs.value_or(m_options.reconnectDelayMs), m_abort);
    if (!elapsed || !self || m_closed)
        co_return;
    // A 401 is not answered with authorization here; its code ends the reopening like other
    // refusals.
    if (auto opened = co_await openStream(); !opened && self && !m_closed) {
        emitError(opened.error());
        // Only a stream that could not be reached is tried again; an answer that refuses it
        // (a status or content type it cannot use) ends it.
        if (!opened.error().code)
            co_await reopenLater();
    }
}

QCoro::Task<Result<>> LegacySseTransport::send(Json message)
{
    co_return co_await post(std::move(message), false, AbortSignal());
}

QCoro::Task<Result<>> LegacySseTransport::sendRequest(
    Json message, std::optional<AbortSignal> cancel)
{
    co_return co_await post(std::move(message), false, cancel.value_or(AbortSignal()));
}

// Success means that the server accepted the message; its reply arrives as an event on the stream.
// `afterAuthorization` marks the repeat after a 401, so that a second 401 fails instead of
// looping.
QCoro::Task<Result<>> LegacySseTransport::post(
    Json message, bool afterAuthorization, AbortSignal cancel)
{
    if (!m_endpoint || m_closed || !m_http)
        co_return unexpected(Error(u"Not connected"_s));
    QPointer<LegacySseTransport> self(this);
    // Aborted by whichever comes first, the transport closing or the caller giving up; the links
    // have to stay alive as long as the request runs.
    AbortSignal exchange;
    const AbortLink closing(m_abort, exchange);
    const AbortLink givingUp(cancel, exchange);
    const auto fail = [&](Error error) -> Result<> {
        if (self)
            emitError(error);
        return unexpected(std::move(error));
    };
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = *m_endpoint;
    request.headers = commonHeaders();
    Platform::setHttpHeader(request.headers, "content-type", "application/json");
    request.body = toJsonBytes(message);
    auto fetched = co_await m_http->fetch(std::move(request), exchange);
    // A caller's cancellation returns without passing through fail(), so no error is emitted for
    // it.
    if (!self || cancel.aborted())
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (!fetched)
        co_return fail(Error(fetched.error()));
    Platform::HttpResponse response = std::move(*fetched);
    QString text;
    if (response.body) {
        // Read before the status is examined, because the text goes into the error below. A body
        // that cannot be read counts as empty and does not fail the POST.
        auto body = co_await response.body->readAll(SseParser::kMaxEventBytes);
        if (!self || cancel.aborted())
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        text = body ? QString::fromUtf8(*body) : QString();
    }
    if (response.status == 401 && m_options.provider) {
        if (afterAuthorization)
            co_return fail(Error(u"Server returned 401 after successful authentication"_s, 401));
        const WwwAuthenticate challenge
            = WwwAuthenticate::parse(response.header("www-authenticate"));
        m_resourceMetadataUrl = challenge.resourceMetadata;
        m_scope = challenge.scope;
        auto outcome = co_await m_options.provider->authorize(
            m_options.url, m_resourceMetadataUrl, m_scope, m_options.headers);
        if (!self)
            co_return unexpected(Error(Platform::HttpClient::cancelledText()));
        if (!outcome)
            co_return fail(std::move(outcome).error());
        if (*outcome != AuthResult::Authorized)
            co_return fail(Error(u"Unauthorized"_s));
        // The message was serialised without being consumed, so it can be posted again, now with
        // headers built afresh from the provider.
        co_return co_await post(std::move(message), true, cancel);
    }
    if (!response.ok())
        co_return fail(Error(u"Error POSTing to endpoint (HTTP "_s
                + QString::number(response.status) + u"): "_s + text,
            response.status));
    co_return {};
}

// Final: nothing sets m_closed back, so later opens and posts fail. A start() still waiting for
// the endpoint is released with the cancelled error.
QCoro::Task<> LegacySseTransport::close()
{
    m_closed = true;
    m_abort.abort();
    if (m_endpointArrived)
        m_endpointArrived->resolve(unexpected(Error(Platform::HttpClient::cancelledText())));
    emitClose();
    co_return;
}

} // namespace Ostrakon::Core
