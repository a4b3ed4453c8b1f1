/*
 * Carries JSON-RPC messages out by HTTP POST and brings answers back as emitted messages, from a
 * JSON body or an event stream. post() runs an exchange, including authorization and sending
 * again; readEventStream() reads the stream that answers a POST or the standalone one opened by
 * GET, and reconnect() reopens a stream after a delay. Both kinds of successful answer pass
 * through deliver(), which screens tool lists first. The transport can be destroyed during a
 * co_await, so coroutines that use its members afterwards check a QPointer to it. close() lets
 * outgoing notifications finish and ends the session before m_abort stops the remaining work.
 */
#include "streamablehttptransport.h"

#include "core/jsonparser.h"
#include "core/mcp/jsonrpcmessage.h"
#include "core/oauth/oauthprovider.h"
#include "core/oauth/wwwauthenticate.h"
#include "core/transports/commonheaders.h"
#include "core/transports/paramheaders.h"
#include "core/transports/sseparser.h"
#include "base/detachedtask.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// A notification has a method but no id, an answer an id but no method. post() reads a successful
// body only for a request.
bool isRequest(const Json &message)
{
    return message.contains("method") && message.contains("id");
}

// An error counts as an answer too: it settles the request, so its stream is not resumed
// afterwards.
bool isResponse(const Json &message)
{
    return !message.contains("method") && message.contains("id")
        && (message.contains("result") || message.contains("error"));
}

// The protocol version a request of the stateless revision names in its "_meta"; such a
// request carries its own metadata and belongs to no session.
std::optional<QByteArray> statelessVersion(const Json &message)
{
    const Json *params = jsonMember(message, "params");
    const Json *meta = params ? jsonMember(*params, "_meta") : nullptr;
    const Json *version
        = meta ? jsonMember(*meta, "io.modelcontextprotocol/protocolVersion") : nullptr;
    // A version that is not a string counts as none, and the message is then handled as part of a
    // session.
    if (!version || !version->is_string())
        return std::nullopt;
    return QByteArray::fromStdString(version->get<std::string>());
}

void setStatelessHeaders(
    Platform::HttpHeaders &headers, const Json &message, const QByteArray &version)
{
    Platform::setHttpHeader(headers, "mcp-protocol-version", version);
    const std::string method = message.at("method").is_string()
        ? message.at("method").get<std::string>()
        : std::string();
    Platform::setHttpHeader(headers, "mcp-method", QByteArray::fromStdString(method));
    // Names the thing the call acts on: a "tools/call" for the tool "search" gets "mcp-name:
    // search", a "resources/read" gets its uri. Other methods get no such header.
    const char *nameMember = method == "resources/read"       ? "uri"
        : (method == "tools/call" || method == "prompts/get") ? "name"
                                                              : nullptr;
    if (!nameMember)
        return;
    const Json *params = jsonMember(message, "params");
    const Json *name = params ? jsonMember(*params, nameMember) : nullptr;
    if (name && name->is_string())
        Platform::setHttpHeader(headers, "mcp-name",
            mirroredHeaderValue(QByteArray::fromStdString(name->get<std::string>())));
}

// A JSON-RPC error in the body of a failed HTTP answer, as servers of the stateless revision
// send them (an unsupported version, a missing capability, headers that disagree).
std::optional<Json> jsonRpcErrorBody(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    auto parsed = JsonParser::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json *error = jsonMember(*parsed, "error");
    // The body of a failed answer can be anything, such as a proxy's HTML page. Without this exact
    // shape post() reports a plain HTTP error with the text instead.
    if (!error || !error->is_object() || !jsonMember(*error, "code")
        || !jsonInt64(error->at("code")) || !jsonMember(*error, "message")
        || !error->at("message").is_string())
        return std::nullopt;
    return std::move(*parsed);
}

// A session id is visible ASCII only: anything else would be echoed into the headers of
// every later request.
bool isValidSessionId(const QByteArray &id)
{
    // The blank (0x20) and DEL (0x7F) lie just outside the range. An empty id would pass, so the
    // callers leave empty ones out first.
    return std::all_of(id.cbegin(), id.cend(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// The response is held by reference, so the caller must keep it alive until this is done. A failed
// read gives an empty text, which still lets the caller report the HTTP status.
QCoro::Task<QString> bodyText(const Platform::HttpResponse &response)
{
    if (!response.body)
        co_return QString();
    auto text = co_await response.body->readAll(StreamableHttpTransport::kMaxMessageBytes);
    co_return text ? QString::fromUtf8(*text) : QString();
}

} // namespace

StreamableHttpTransport::StreamableHttpTransport(
    Platform::HttpClient *http, Options options, QObject *parent)
    : McpTransport(parent), m_http(http), m_options(std::move(options))
{ }

// m_closed is set before the abort because a coroutine resumed from within abort() would still
// find its QPointer set: that is cleared only in ~QObject. No DELETE is sent from here; ending the
// session is left to close().
StreamableHttpTransport::~StreamableHttpTransport()
{
    m_closed = true;
    m_abort.abort();
}

Error StreamableHttpTransport::httpError(int code, const QString &message)
{
    return Error(u"Streamable HTTP error: "_s + message, code);
}

Error StreamableHttpTransport::invalidSessionIdError()
{
    return Error(u"The server sent a session id (Mcp-Session-Id) with characters other than "
                 u"visible ASCII, so the connection was refused. Tell the server's developer."_s);
}

QString StreamableHttpTransport::brokenStreamText()
{
    return u"The server's response stream ended before it answered. Send the request again."_s;
}

// For failures that both the caller and the transport's listeners should hear of. Reporting comes
// first, since the error is moved into the result.
Result<> StreamableHttpTransport::fail(Error error)
{
    emitError(error);
    return unexpected(std::move(error));
}

Platform::HttpHeaders StreamableHttpTransport::commonHeaders() const
{
    return Core::commonHeaders(
        m_options.provider, m_sessionId, m_protocolVersion, m_options.headers);
}

// Sends nothing: the first traffic is the first message or the opening of the standalone stream.
// It only keeps a transport from being started twice.
QCoro::Task<Result<>> StreamableHttpTransport::start()
{
    if (m_started)
        co_return unexpected(Error(
            u"StreamableHttpTransport already started. Each connection needs its own transport."_s));
    m_started = true;
    co_return {};
}

QCoro::Task<Result<>> StreamableHttpTransport::send(Json message)
{
    // m_closing counts as well, so nothing new joins in while close() waits for the notifications
    // already on their way.
    if (m_closed || m_closing || !m_http)
        co_return unexpected(Error(u"Not connected"_s));
    co_return co_await post(std::move(message), AbortSignal());
}

QCoro::Task<Result<>> StreamableHttpTransport::sendRequest(
    Json message, std::optional<AbortSignal> cancel)
{
    if (m_closed || m_closing || !m_http)
        co_return unexpected(Error(u"Not connected"_s));
    co_return co_await post(std::move(message), cancel.value_or(AbortSignal()));
}

// Success means that the exchange went through, not that the answer is there: with an event stream
// this returns while the answer is still to come. After a successful authorization it calls itself
// to send the same message again, and m_justAuthorized and m_lastUpscopingHeader keep that from
// going round for ever.
QCoro::Task<Result<>> StreamableHttpTransport::post(Json message, AbortSignal cancel)
{
    QPointer<StreamableHttpTransport> self(this);
    const std::optional<QByteArray> stateless = statelessVersion(message);
    // What is no request (a cancellation, an answer to the server) is let through when the
    // transport closes right after sending it.
    std::optional<OutgoingGuard> outgoing;
    if (!isRequest(message))
        outgoing.emplace(this);
    // Over HTTP a request of the stateless revision is given up by closing its stream; there
    // is no cancellation message to send.
    if (stateless && !message.contains("id")
        && message.value("method", std::string()) == "notifications/cancelled")
        co_return {};
    // One signal for this exchange: it fires when the transport closes or the caller gives up.
    AbortSignal exchange;
    // The link to m_abort is shared so that readEventStream() can hold it after post() has
    // returned. The link to cancel may end with post(), because the reader listens to cancel
    // itself.
    auto closing = std::make_shared<AbortLink>(m_abort, exchange);
    const AbortLink givingUp(cancel, exchange);
    const auto cancelled = [&] { return unexpected(Error(Platform::HttpClient::cancelledText())); };
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = m_options.url;
    request.headers = commonHeaders();
    if (stateless) {
        setStatelessHeaders(request.headers, message, *stateless);
        const std::string method = message.value("method", std::string());
        // The id is kept as JSON text, so the number 1 and the string "1" stay different.
        // deliver() uses it to recognise the tool list when it arrives.
        if (method == "tools/list" && isRequest(message))
            m_toolListIds.insert(message.at("id").dump());
        if (method == "tools/call") {
            const Json &params = jsonObjectMember(message, "params");
            // The marks come from the last tool list seen, so a tool that has not been listed yet
            // is called without parameter headers.
            const auto marked = m_paramHeaders.constFind(jsonStringMember(params, "name"));
            if (marked != m_paramHeaders.cend())
                for (auto &[name, value] :
                    paramHeaderValues(*marked, jsonObjectMember(params, "arguments")))
                    Platform::setHttpHeader(request.headers, name, value);
        }
    }
    Platform::setHttpHeader(request.headers, "content-type", "application/json");
    Platform::setHttpHeader(request.headers, "accept", "application/json, text/event-stream");
    // The body is a serialized copy. The message itself must stay whole, since it may be sent
    // again after authorization and its id is needed later.
    request.body = toJsonBytes(message);

    // Noted before the fetch, because another exchange can set or reset m_sessionId during the
    // wait. The 404 case below depends on how this request was sent.
    const bool inSession = m_sessionId.has_value() && !stateless;
    auto fetched = co_await m_http->fetch(std::move(request), exchange);
    if (!self || cancel.aborted())
        co_return cancelled();
    if (!fetched) {
        Error error(fetched.error());
        // Nothing listens at the address any more, and no stream is left that could bring
        // the server back: the connection is lost, as when a local server exits.
        if (fetched.error() == refusedText() && !m_streamLive && !m_streamReconnecting
            && !m_closed) {
            // The error is reported before the close begins, so listeners learn the cause first.
            // While the standalone stream is being reconnected this is skipped, and reconnect()
            // decides when the connection is lost.
            const Result<> failed = fail(error);
            loseConnection(u"the server refused the connection"_s);
            co_return failed;
        }
        co_return fail(std::move(error));
    }
    Platform::HttpResponse response = std::move(*fetched);

    // Looked at before the status, so a failed answer can set the session id too. A stateless
    // exchange leaves the session alone.
    if (const QByteArray session = response.header("mcp-session-id");
        !session.isEmpty() && !stateless) {
        if (!isValidSessionId(session)) {
            if (response.body)
                response.body->cancel();
            co_return fail(invalidSessionIdError());
        }
        m_sessionId = QString::fromUtf8(session);
    }

    if (!response.ok()) {
        const QString text = co_await bodyText(response);
        if (!self || cancel.aborted())
            co_return cancelled();
        const QByteArray challenge = response.header("www-authenticate");
        if (response.status == 401 && m_options.provider) {
            // Set when a message is about to be sent again after authorization. A 401, an
            // authorization and another 401 end here, whereas a successful answer clears the flag
            // and allows a later 401 a new attempt.
            if (m_justAuthorized)
                co_return fail(
                    httpError(401, u"Server returned 401 after successful authentication"_s));
            const WwwAuthenticate parsed = WwwAuthenticate::parse(challenge);
            // Kept in members because openStandaloneStream() authorizes with the same values.
            m_resourceMetadataUrl = parsed.resourceMetadata;
            m_scope = parsed.scope;
            auto outcome = co_await m_options.provider->authorize(
                m_options.url, m_resourceMetadataUrl, m_scope, m_options.headers);
            if (!self)
                co_return unexpected(Error(Platform::HttpClient::cancelledText()));
            if (!outcome)
                co_return fail(std::move(outcome).error());
            if (*outcome != AuthResult::Authorized)
                co_return fail(Error(u"Unauthorized"_s));
            m_justAuthorized = true;
            co_return co_await post(std::move(message), cancel);
        }
        if (response.status == 403 && m_options.provider) {
            const WwwAuthenticate parsed = WwwAuthenticate::parse(challenge);
            if (parsed.error == u"insufficient_scope") {
                // The same challenge again means that the wider authorization did not help. A
                // different one gets its own attempt: after "a" was tried, a challenge for "b"
                // goes on to authorize, and "b" once more fails here.
                if (challenge == m_lastUpscopingHeader)
                    co_return fail(httpError(403, u"Server returned 403 after trying upscoping"_s));
                // Unlike with a 401, a challenge that names no scope or metadata leaves the
                // earlier values in place.
                if (parsed.scope)
                    m_scope = parsed.scope;
                if (parsed.resourceMetadata)
                    m_resourceMetadataUrl = parsed.resourceMetadata;
                m_lastUpscopingHeader = challenge;
                auto outcome = co_await m_options.provider->authorize(m_options.url,
                    m_resourceMetadataUrl, m_scope, {}, AuthTrigger::InsufficientScope);
                if (!self)
                    co_return unexpected(Error(Platform::HttpClient::cancelledText()));
                if (!outcome)
                    co_return fail(std::move(outcome).error());
                if (*outcome != AuthResult::Authorized)
                    co_return fail(Error(u"Unauthorized"_s));
                co_return co_await post(std::move(message), cancel);
            }
        }
        if (response.status == 404 && inSession && isRequest(message)) {
            // The server no longer knows the session: the client starts a new one and sends
            // the request again. Not reported here, since that may well succeed.
            m_sessionId.reset();
            Error expired = httpError(404, u"Error POSTing to endpoint: "_s + text);
            // The code lets the caller tell an ended session from any other 404. Notifications do
            // not come this way; their 404 is reported as an ordinary failure.
            expired.symbolicCode = sessionExpiredCode();
            co_return unexpected(std::move(expired));
        }
        if (stateless && isRequest(message)) {
            // The answer to this request, in the body of an HTTP error.
            if (auto error = jsonRpcErrorBody(text)) {
                (*error)["id"] = message.at("id");
                // The request's own id was put in, whatever the body held, so that the error can
                // be matched to the request. The result is a success because the request has been
                // answered.
                emitMessage(std::move(*error));
                co_return {};
            }
        }
        co_return fail(httpError(response.status, u"Error POSTing to endpoint: "_s + text));
    }

    // Any successful status, 202 included, ends a run of authorization attempts, so a later 401 or
    // 403 starts afresh.
    m_justAuthorized = false;
    m_lastUpscopingHeader.clear();

    if (response.status == 202) {
        if (response.body)
            response.body->cancel();
        co_return {};
    }

    // No answer is due to a notification or a response, so the body is dropped unread, whatever
    // its type.
    if (!isRequest(message)) {
        if (response.body)
            response.body->cancel();
        co_return {};
    }

    const QString contentType = QString::fromUtf8(response.header("content-type"));
    // The reader runs on its own and post() returns at once. From then on a failure no longer
    // shows in this result, so the reader gets the request's id to report it as lost.
    if (contentType.contains(u"text/event-stream"_s)) {
        // Answers arrive as events.
        runDetached(readEventStream(response.body, false, std::move(closing), cancel,
                        message.at("id"), !stateless),
            u"an event stream"_s);
        co_return {};
    }
    if (contentType.contains(u"application/json"_s)) {
        QByteArray text;
        if (response.body) {
            auto all = co_await response.body->readAll(m_options.maxMessageBytes);
            if (!self || cancel.aborted())
                co_return cancelled();
            if (!all)
                co_return fail(Error(all.error()));
            text = std::move(*all);
        }
        auto parsed = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
        if (!parsed)
            co_return fail(Error(u"Invalid JSON: "_s + parsed.error().message));
        std::vector<Json> messages;
        // A batch is unpacked so that its messages go out one by one; a single message becomes a
        // list of one and takes the same path.
        if (parsed->is_array()) {
            for (Json &item : *parsed)
                messages.push_back(std::move(item));
        } else {
            messages.push_back(std::move(*parsed));
        }
        // All are checked before any is delivered.
        for (const Json &item : messages) {
            if (auto valid = validateJsonRpcMessage(item); !valid)
                co_return fail(std::move(valid).error());
        }
        // Delivering a message can lead a listener to destroy the transport, so this is checked
        // before each one.
        for (Json &item : messages) {
            if (!self)
                break;
            deliver(std::move(item));
        }
        co_return {};
    }
    if (response.body)
        response.body->cancel();
    // The code is -1 because the HTTP status itself was a success.
    co_return fail(httpError(-1, u"Unexpected content type: "_s + contentType));
}

// Screening has to come before the emit, so that listeners see only tools that can be called. The
// id is erased by the first answer, an error too, so after a list request with id 5 only the first
// answer to "5" is screened.
void StreamableHttpTransport::deliver(Json message)
{
    if (!m_toolListIds.empty() && isResponse(message)
        && m_toolListIds.erase(message.at("id").dump()) > 0) {
        if (const auto result = message.find("result");
            result != message.end() && result->is_object())
            screenTools(*result);
    }
    emitMessage(std::move(message));
}

// Edits the list in place and brings m_paramHeaders up to date with it. A tool whose marks are
// gone loses its entry, so later calls stop sending headers for them.
void StreamableHttpTransport::screenTools(Json &result)
{
    const auto tools = result.find("tools");
    if (tools == result.end() || !tools->is_array())
        return;
    Json &list = *tools;
    for (auto tool = list.begin(); tool != list.end();) {
        const QString name = jsonStringMember(*tool, "name");
        const Json *schema = jsonMember(*tool, "inputSchema");
        ParamHeaders marked = schema ? paramHeaders(*schema) : ParamHeaders();
        if (marked.problem) {
            emitWarning(
                u"The tool \"%1\" is left out of the list: %2."_s.arg(name, *marked.problem));
            m_paramHeaders.remove(name);
            // erase() returns the element after the removed one, so the iterator is advanced only
            // for tools that stay.
            tool = list.erase(tool);
            continue;
        }
        if (marked.headers.empty())
            m_paramHeaders.remove(name);
        else
            m_paramHeaders.insert(name, std::move(marked.headers));
        ++tool;
    }
}

// Errors are returned, not reported: the callers word them.
QCoro::Task<Result<>> StreamableHttpTransport::openStandaloneStream(
    std::optional<QString> lastEventId)
{
    // Serves reconnect() too, where the last event id asks the server to go on after that event,
    // even if the stream began as the answer to a POST.
    QPointer<StreamableHttpTransport> self(this);
    if (m_closed || !m_http)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    Platform::HttpRequest request;
    request.method = "GET";
    request.url = m_options.url;
    request.headers = commonHeaders();
    Platform::setHttpHeader(request.headers, "Accept", "text/event-stream");
    if (lastEventId)
        Platform::setHttpHeader(request.headers, "last-event-id", lastEventId->toUtf8());

    auto fetched = co_await m_http->fetch(std::move(request), m_abort);
    if (!self)
        co_return unexpected(Error(Platform::HttpClient::cancelledText()));
    if (!fetched)
        co_return unexpected(Error(fetched.error()));
    Platform::HttpResponse response = std::move(*fetched);
    if (const QByteArray session = response.header("mcp-session-id"); !session.isEmpty()) {
        if (!isValidSessionId(session)) {
            if (response.body)
                response.body->cancel();
            co_return unexpected(invalidSessionIdError());
        }
        m_sessionId = QString::fromUtf8(session);
    }

    if (!response.ok()) {
        if (response.body)
            response.body->cancel();
        if (response.status == 401 && m_options.provider) {
            auto outcome = co_await m_options.provider->authorize(
                m_options.url, m_resourceMetadataUrl, m_scope, m_options.headers);
            if (!self)
                co_return unexpected(Error(Platform::HttpClient::cancelledText()));
            if (!outcome)
                co_return unexpected(std::move(outcome).error());
            if (*outcome != AuthResult::Authorized)
                co_return unexpected(Error(u"Unauthorized"_s));
            co_return co_await openStandaloneStream(std::nullopt);
        }
        // A success without a stream: m_streamLive stays false, and reconnect() takes it as done
        // and stops trying.
        if (response.status == 405)
            co_return {}; // the server offers no stream
        co_return unexpected(httpError(response.status,
            u"Failed to open SSE stream: "_s + QString::fromUtf8(response.statusText)));
    }
    // Set before the reader starts, because the reader clears it at the end. The other way round,
    // a stream that ended at once would stay marked as live.
    m_streamLive = true;
    runDetached(readEventStream(response.body, true), u"the standalone event stream"_s);
    co_return {};
}

// Reads one stream to its end, then decides what becomes of it. Take a session request whose
// stream breaks before the answer: if an event with id 7 had come, the stream is resumed from 7;
// if no id had come, the request is reported as lost. A stateless request is never resumed, and a
// stream that has brought an answer needs nothing more.
QCoro::Task<> StreamableHttpTransport::readEventStream(std::shared_ptr<Platform::HttpBody> body,
    bool standalone, std::shared_ptr<AbortLink> link, AbortSignal cancel,
    std::optional<Json> awaited, bool resumable)
{
    Q_UNUSED(link); // held for the life of the stream
    if (!body)
        co_return;
    QPointer<StreamableHttpTransport> self(this);
    SseParser parser;
    bool receivedResponse = false;
    // The wait the server asks for is kept in the transport, not the stream, so it applies to
    // every later reconnection.
    parser.onRetry = [this, self](int ms) {
        if (self)
            m_serverRetryMs = ms;
    };
    // The captured references point into this coroutine's frame, where the parser lives too, so
    // they stay valid for as long as it can call back.
    parser.onEvent = [&, self](const SseEvent &event) {
        if (!self)
            return;
        if (event.type != u"message")
            return;
        auto message = parseJsonRpcMessage(
            std::string_view(event.data.constData(), size_t(event.data.size())));
        // One bad event is reported and passed over; the stream goes on.
        if (!message) {
            emitError(message.error());
            return;
        }
        // Noted before the message is moved away, and before a listener gets the chance to destroy
        // the transport.
        if (isResponse(*message))
            receivedResponse = true;
        deliver(std::move(*message));
    };

    // Giving the request up ends its stream at once, not only once it next speaks.
    const int givingUp = cancel.addListener([weak = QPointer<Platform::HttpBody>(body.get())] {
        if (weak)
            weak->cancel();
    });
    const SseParser::StreamEnd end
        = co_await parser.consume(std::move(body), QPointer<QObject>(this));
    // The caller's signal may outlive this stream, so the listener is taken off again.
    cancel.removeListener(givingUp);
    if (standalone && self)
        m_streamLive = false;
    if (end.abandoned || cancel.aborted())
        co_return; // the request it answered was given up on
    const std::optional<QString> &broke = end.brokeWith;
    const bool sawEventId = !parser.lastEventId().isEmpty();
    if (m_closed)
        co_return;
    if (awaited && !resumable) {
        // The stateless revision resumes nothing: the request fails with the stream.
        if (!receivedResponse)
            emitMessageLost(awaited,
                Error(brokenStreamText() + (broke ? u" ("_s + *broke + u")"_s : QString())));
        co_return;
    }
    if (broke && awaited && !sawEventId && !receivedResponse) {
        // Broken before its answer, and nothing to resume it from: the request fails now
        // rather than when its time runs out.
        emitMessageLost(awaited, Error(u"SSE stream disconnected: "_s + *broke));
        co_return;
    }
    if (broke)
        emitError(Error(u"SSE stream disconnected: "_s + *broke));
    if (!self || m_closed)
        co_return;
    // m_streamReconnecting is set before the task starts, so that a POST refused in the meantime
    // does not declare the connection lost while attempts remain.
    if ((standalone || sawEventId) && !receivedResponse) {
        if (standalone)
            m_streamReconnecting = true;
        runDetached(
            reconnect(0, parser.lastEventId(), standalone), u"the event stream's reconnection"_s);
    }
}

QCoro::Task<> StreamableHttpTransport::reconnect(
    int attempt, QString lastEventId, bool standalone, bool lastRefused)
{
    QPointer<StreamableHttpTransport> self(this);
    // Attempts count from 0, so a maximum of 2 allows attempts 0 and 1, and the call with 2 gives
    // up.
    if (attempt >= m_options.maxReconnectAttempts) {
        if (standalone)
            m_streamReconnecting = false;
        emitError(Error(u"Maximum reconnection attempts ("_s
            + QString::number(m_options.maxReconnectAttempts) + u") exceeded."_s));
        // The server's own stream is gone because the server is.
        if (standalone && lastRefused && !m_closed)
            loseConnection(u"the server refused the connection"_s);
        co_return;
    }
    // A wait named by the server replaces the growing one altogether. Otherwise, with a first
    // delay of 1000 ms and a growth of 1.5, attempts 0, 1 and 2 wait 1000, 1500 and 2250 ms. The
    // limit is applied to the double, before the cast to int, so a huge power cannot overflow.
    const int delay = m_serverRetryMs.value_or(int(std::min<double>(
        m_options.initialReconnectDelayMs * std::pow(m_options.reconnectDelayGrowth, attempt),
        m_options.maxReconnectDelayMs)));
    // The delay ends early when the transport closes, and no further attempt is made.
    const bool elapsed = co_await abortableDelay(delay, m_abort);
    if (!elapsed || !self || m_closed)
        co_return;
    // Named first: g++ 12 destroys a conditional expression's temporary inside co_await twice.
    std::optional<QString> resumeFrom;
    if (!lastEventId.isEmpty())
        resumeFrom = lastEventId;
    auto opened = co_await openStandaloneStream(std::move(resumeFrom));
    if (!self || m_closed)
        co_return;
    if (!opened) {
        emitError(Error(u"Failed to reconnect SSE stream: "_s + opened.error().message));
        // A listener told of the error may have closed the transport just now, so this is asked
        // again.
        if (!m_closed)
            co_await reconnect(
                attempt + 1, lastEventId, standalone, opened.error().message == refusedText());
        co_return;
    }
    // Cleared only after the attempt has succeeded. If a stream was opened, m_streamLive was set
    // before this, so post() finds no gap between the two flags.
    if (standalone)
        m_streamReconnecting = false;
}

// Compared with the error text of a failed fetch, so it must match that text to the letter;
// otherwise a refused connection would count as an ordinary error.
QString StreamableHttpTransport::refusedText()
{
    return u"Connection refused"_s;
}

// The reason is stored before close() starts, so it is in place by the time the close is
// announced. Running detached lets the calling coroutine finish without waiting for the close.
void StreamableHttpTransport::loseConnection(const QString &reason)
{
    m_endReason = reason;
    runDetached(close(), u"closing a lost connection"_s);
}

// Counts the messages other than requests that post() has under way. A message sent again after
// authorization is counted once more by the inner call, so the count reaches zero only when the
// outer one is done.
StreamableHttpTransport::OutgoingGuard::OutgoingGuard(StreamableHttpTransport *transport)
    : m_transport(transport)
{
    ++transport->m_outgoing;
}

StreamableHttpTransport::OutgoingGuard::~OutgoingGuard()
{
    // Only the last one out wakes close(): with two under way, 2 to 1 does nothing and 1 to 0
    // fires. The transport may already be gone, hence the first check.
    if (m_transport && --m_transport->m_outgoing == 0)
        m_transport->m_outgoingDone.abort();
}

// A second call during the waits below skips them and goes straight to the end, where the abort
// stops what is still running.
QCoro::Task<> StreamableHttpTransport::close()
{
    QPointer<StreamableHttpTransport> self(this);
    if (!m_closed && !m_closing) {
        m_closing = true;
        // Notifications on their way (a cancellation above all) get a moment to arrive, and a
        // session is ended with DELETE; neither may hold the close up for long.
        if (m_outgoing > 0) {
            // A new signal is needed each time, since the old one has fired if the count ever fell
            // to zero before, and the wait would then end at once.
            m_outgoingDone = AbortSignal();
            co_await abortableDelay(m_options.closeGraceMs, m_outgoingDone);
        }
        // Checked again after the wait, when the transport may be gone or closed by another call.
        if (self && m_sessionId && m_http && !m_closed)
            co_await endSession();
    }
    if (!self)
        co_return;
    // Must come before the abort, so that coroutines woken by it see a closed transport and do not
    // report errors or reconnect.
    m_closed = true;
    m_abort.abort();
    emitClose();
}

// m_sessionId must still be set here, since commonHeaders() takes the session to end from it.
QCoro::Task<> StreamableHttpTransport::endSession()
{
    QPointer<StreamableHttpTransport> self(this);
    Platform::HttpRequest request;
    request.method = "DELETE";
    request.url = m_options.url;
    request.headers = commonHeaders();
    // Fires when the grace time runs out or when m_abort does, so neither a silent server nor a
    // second close() is held up by the DELETE.
    const AbortSignal giveUp;
    const AbortLink closing(m_abort, giveUp);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [giveUp] { giveUp.abort(); });
    timer.start(m_options.closeGraceMs);
    // Whatever the answer (405 means the server keeps sessions to itself), the session is over.
    auto fetched = co_await m_http->fetch(std::move(request), giveUp);
    if (self && fetched && fetched->body)
        fetched->body->cancel();
}

} // namespace Ostrakon::Core
