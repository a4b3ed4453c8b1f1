/*
 * Sends JSON-RPC requests to a server over a transport and turns whatever comes back (answers,
 * send failures, timeouts, cancellations) into results for the waiting coroutines. A request files
 * an entry in m_pending under a fresh id, hands its message to the transport and awaits the
 * entry's Deferred; handleMessage() sorts incoming messages, and settle() takes the matching entry
 * out and resolves it. connect() has to come first: it attaches the transport and runs the
 * handshake, whose capabilities later shape the notification stream kept in m_listen. Signal
 * handlers and resumed callers may delete the client, so the coroutines and many handlers hold a
 * QPointer to it and test that before they touch members again.
 */
#include "mcpclient.h"

#include "base/detachedtask.h"
#include "core/mcp/jsonrpcmessage.h"
#include "core/mcp/jsonschemavalidator.h"
#include "core/mcp/protocolera.h"
#include "core/mcp/mcperror.h"
#include "core/mcp/resultshapes.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// The id of a response as a number, the way the reference implementations compare ids.
std::optional<qint64> responseId(const Json &id)
{
    // A server may send the id back as text: "7" or " 7 " finds request 7, while "abc" gives
    // nullopt and so matches no request.
    if (id.is_string()) {
        bool ok = false;
        const qint64 value
            = QString::fromStdString(id.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return value;
        return std::nullopt;
    }
    return jsonInt64(id);
}

// {"jsonrpc":"2.0","id":…,"method":…}, built member by member: the library's initializer
// lists build and destroy a temporary array for every member, which costs more than the
// rest of sending a small request.
Json envelope(std::optional<qint64> id, const QString &method)
{
    Json message(Json::value_t::object);
    auto &members = message.get_ref<Json::object_t &>();
    // Room for jsonrpc, id, method and the params that callers add afterwards.
    members.reserve(4);
    members.emplace("jsonrpc", Json("2.0"));
    // In JSON-RPC a message without an id is a notification and gets no answer, which is why
    // notify() passes nullopt here.
    if (id)
        members.emplace("id", Json(*id));
    members.emplace("method", Json(toStdString(method)));
    return message;
}

// Returns a copy, so a request handler holds nothing that points into the message. A member that
// is found is not checked to be an object.
Json objectOrEmpty(const Json &value, const char *name)
{
    const Json *member = jsonMember(value, name);
    return member ? *member : Json::object();
}

} // namespace

// Ordered from newest to oldest. The list is built on the first call and shared by reference
// afterwards.
const QStringList &McpClient::supportedProtocolVersions()
{
    static const QStringList versions
        = {u"2025-11-25"_s, u"2025-06-18"_s, u"2025-03-26"_s, u"2024-11-05"_s, u"2024-10-07"_s};
    return versions;
}

// One single-shot timer serves all requests: scheduleExpiry() arms it for the earliest deadline,
// and expireRequests() arms it again for those still waiting.
McpClient::McpClient(QObject *parent, int requestTimeoutMs)
    : QObject(parent)
    , m_era(std::make_unique<StatefulEra>())
    , m_timeoutMs(requestTimeoutMs)
    , m_expiryTimer(new QTimer(this))
{
    // Deadlines are milliseconds on this clock, so it has to run before the first request computes
    // one.
    m_clock.start();
    m_expiryTimer->setSingleShot(true);
    // Qt's coarse timers may be off by 5%, which for a timeout of 60 s would be 3 s.
    m_expiryTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_expiryTimer, &QTimer::timeout, this, &McpClient::expireRequests);
    // A server's ping is answered through the same table as other requests, so a later
    // setRequestHandler() for "ping" replaces this answer.
    setRequestHandler(u"ping"_s, [](const Json &) -> Result<Json> { return Json::object(); });
}

McpClient::~McpClient()
{
    // Waiting requests must finish; their coroutines touch nothing of ours afterwards.
    if (m_listen)
        m_listen->acknowledged.resolve(
            unexpected(mcpError(ErrorCode::ConnectionClosed, u"Connection closed"_s)));
    // The entries move to a local map first, so nothing a resumed waiter does can change the map
    // being walked.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[id, entry] : pending)
        entry.done.resolve(
            unexpected(mcpError(ErrorCode::ConnectionClosed, u"Connection closed"_s)));
}

// One handler per method: a second call for the same method replaces the first. Handlers answer
// synchronously, with a result or an error.
void McpClient::setRequestHandler(const QString &method, RequestHandler handler)
{
    m_handlers.insert(method, std::move(handler));
}

// Usable once per client: the flag is set before the first wait and stays set, so a second call is
// refused even while the first is under way or after it failed. The client becomes the transport's
// parent and deletes it along with itself.
QCoro::Task<Result<>> McpClient::connect(McpTransport *transport)
{
    if (m_connectCalled)
        co_return unexpected(
            Error(u"This client is already connected. Each connection needs its own client."_s));
    m_connectCalled = true;
    m_transport = transport;
    transport->setParent(this);

    QPointer<McpClient> self(this);
    // Connected before start(), so that messages, errors or a close during the start and the
    // handshake already reach the client.
    QObject::connect(transport, &McpTransport::messageReceived, this,
        [this](Json &message) { handleMessage(std::move(message)); });
    QObject::connect(transport, &McpTransport::errorOccurred, this, &McpClient::reportError);
    QObject::connect(transport, &McpTransport::closed, this, &McpClient::handleTransportClosed);
    QObject::connect(transport, &McpTransport::messageLost, this, &McpClient::handleMessageLost);

    // Closes the transport, then passes the error on. The lambda is a coroutine that refers to its
    // own captures, so it must be awaited while this frame is alive, as both uses do.
    auto fail = [&](Error error) -> QCoro::Task<Result<>> {
        if (self)
            co_await close();
        co_return unexpected(std::move(error));
    };

    if (auto started = co_await transport->start(); !started) {
        co_return co_await fail(std::move(started).error());
    }
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));

    auto handshake = co_await m_era->handshake(*this);
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));
    if (!handshake)
        co_return co_await fail(std::move(handshake).error());
    // The single members are copied before the whole handshake is moved into m_handshake; the
    // other way round they would read a moved-from value. begin() runs last, when all of them are
    // filled.
    m_capabilities = handshake->capabilities;
    m_serverInfo = handshake->serverInfo;
    m_instructions = handshake->instructions;
    m_protocolVersion = handshake->protocolVersion;
    m_handshake = std::move(*handshake);
    m_era->begin(*this);
    co_return {};
}

// Asks the transport to close and does no more: requests still waiting are failed in
// handleTransportClosed(), once the transport reports that it closed. Without a transport this
// finishes at once, so a repeated call after that does nothing.
QCoro::Task<> McpClient::close()
{
    if (McpTransport *transport = m_transport)
        co_await transport->close();
}

QString McpClient::cancelledText()
{
    return u"Cancelled."_s;
}

// Whole seconds are printed without a fraction: 60000 gives "60 seconds", 1000 "1 second", 1500
// "1.5 seconds".
QString McpClient::timedOutText(int timeoutMs)
{
    const QString amount = timeoutMs % 1000 == 0 ? QString::number(timeoutMs / 1000)
                                                 : QString::number(timeoutMs / 1000.0, 'g', 6);
    return u"Request timed out after "_s + amount
        + (timeoutMs == 1000 ? u" second"_s : u" seconds"_s);
}

// Passes mayRestart as true, so a request that fails because its session expired may be sent a
// second time. The task is handed on as it is, without a coroutine of its own.
QCoro::Task<Result<Json>> McpClient::request(QString method, std::optional<Json> params,
    std::shared_ptr<const Shape> shape, std::optional<AbortSignal> cancel,
    ProgressListener onProgress)
{
    return sendRequest(std::move(method), std::move(params), std::move(shape), std::move(cancel),
        std::move(onProgress), true);
}

// Carries one request from envelope to checked result. The arguments are taken by value because
// the coroutine outlives the call. With mayRestart false, as in the second attempt, an expired
// session is simply an error, so a server that keeps losing sessions cannot cause endless
// resending.
QCoro::Task<Result<Json>> McpClient::sendRequest(QString method, std::optional<Json> params,
    std::shared_ptr<const Shape> shape, std::optional<AbortSignal> cancel,
    ProgressListener onProgress, bool mayRestart)
{
    if (!m_transport)
        co_return unexpected(Error(u"Not connected"_s));
    QPointer<McpClient> self(this);
    // A request sent in a session may have to be sent again, should the server have forgotten
    // the session meanwhile: with the params it was sent with (kept for the log anyway).
    const std::optional<QString> sentInSession
        = mayRestart && method != u"initialize" ? m_transport->sessionId() : std::nullopt;
    // params and onProgress are moved away below, so what a second attempt needs is noted first.
    const bool hasParams = params.has_value();
    ProgressListener sentProgress;
    if (sentInSession)
        sentProgress = onProgress;

    // The counter is shared with listen(), so an id names either one request or one stream and is
    // not given out again by this client.
    const qint64 id = m_nextId++;
    Json message = envelope(id, method);
    if (params)
        message["params"] = std::move(*params);
    // The token equals the request's id, so handleProgress() can look it up in m_pending directly:
    // progress for token 7 belongs to request 7.
    if (onProgress)
        paramsMeta(message)["progressToken"] = id; // unique among the requests under way
    // Runs before the params are copied below, so whatever it adds to them is also in the copy
    // that the log and a second attempt use.
    m_era->decorate(message);

    Deferred<Result<Json>> done;
    std::optional<AbortSignal> exchange;
    // Only some transports can end a single exchange. For the others the signal stays empty and
    // settle() has nothing to abort.
    if (m_transport->endsExchanges())
        exchange.emplace();
    // Copied before the message is moved into the transport. The pending entry and this coroutine
    // share the one copy.
    const Json *wireParams = jsonMember(message, "params");
    const auto sent = std::make_shared<const Json>(wireParams ? *wireParams : Json::object());
    // The entry must be in the map before transmit() runs: a send that fails at once calls
    // settle(id), which ignores ids it does not find, and the failure would be lost. "initialize"
    // is marked as not cancellable, so neither a cancel nor a timeout sends a cancellation for it.
    m_pending.emplace(id,
        Pending {done, m_clock.elapsed() + m_timeoutMs, exchange, method != u"initialize",
            std::move(onProgress), method, sent});
    // A running timer needs no change: while m_timeoutMs stays the same, it was armed for a
    // deadline no later than this one.
    if (!m_expiryTimer->isActive())
        scheduleExpiry();

    // The answer is awaited, not the send: a transport whose send waits for the server (an
    // HTTP POST) must not keep the request from timing out. A send that is done at once (the
    // pipe to a local server) settles within this call.
    transmit(id, m_transport->sendRequest(std::move(message), exchange));

    int listener = -1;
    // The listener holds the id and a guarded pointer, since the caller's signal may live longer
    // than the client. If the request is settled by then, cancelRequest() finds no entry and does
    // nothing.
    if (cancel) {
        listener = cancel->addListener([self, id] {
            if (self)
                self->cancelRequest(id);
        });
    }
    Result<Json> response = co_await done;
    // Removed before a possible second attempt, which registers a listener of its own.
    if (cancel)
        cancel->removeListener(listener);
    if (!response && self && sentInSession
        && response.error().symbolicCode == McpTransport::sessionExpiredCode()) {
        // A server that restarted, or ended the session, says 404: a new session is started
        // (once for all the requests that learn it together) and the request sent once more.
        if (co_await restartSession(*sentInSession) && self) {
            // The kept copy is {} when the request had no params; hasParams stops the second
            // attempt from inventing them.
            std::optional<Json> again;
            if (hasParams)
                again = *sent; // a progress token in it is the new request's once sent
            co_return co_await sendRequest(std::move(method), std::move(again), std::move(shape),
                std::move(cancel), std::move(sentProgress), false);
        }
        // If the client lives but no new session could be started, the original session error goes
        // to the caller below.
        if (!self)
            co_return unexpected(Error(u"Connection closed"_s));
    }
    if (!response) {
        // An error with a code goes through the era's explain() before the caller sees it; one
        // without a code is returned unchanged.
        if (m_era && response.error().code)
            co_return unexpected(m_era->explain(std::move(response).error()));
        co_return response;
    }
    QStringList problems;
    if (m_era && m_era->stateless() && response->is_object()) {
        // Results of the stateless revision say what they are; absent means complete.
        if (const Json *type = jsonMember(*response, "resultType")) {
            const std::string kind = type->is_string() ? type->get<std::string>() : std::string();
            // Such a result is judged by its own shape instead of the caller's, and the caller
            // tells it apart with isInputRequired(). For other methods "input_required" falls
            // through to the refusal below.
            if (kind == "input_required" && asksForInput(method)) {
                std::optional<Json> checked
                    = ResultShapes::inputRequired()->check(std::move(*response), problems);
                if (!checked)
                    co_return unexpected(Error(
                        u"Invalid result for "_s + method + u": "_s + problems.join(u"; "_s)));
                co_return std::move(*checked);
            }
            // A resultType that is not a string leaves kind empty and is refused here as well.
            if (kind != "complete")
                co_return unexpected(
                    Error(u"The server answered "_s + method + u" with a result of type "_s
                        + toJsonString(*type) + u", which this client cannot use."_s));
        }
    }
    // The response is moved into the check, so from here on only the checked value may be used.
    std::optional<Json> checked = shape->check(std::move(*response), problems);
    if (!checked)
        co_return unexpected(
            Error(u"Invalid result for "_s + method + u": "_s + problems.join(u"; "_s)));
    co_return std::move(*checked);
}

// Brings requests that lost the same session together. Say 5 and 6 were both sent in session A: 5
// starts the restart, 6 finds m_restarting and waits for its outcome, and 7, which learns of the
// loss after session B began, sees that B differs from A and returns true at once.
QCoro::Task<bool> McpClient::restartSession(QString expiredSession)
{
    QPointer<McpClient> self(this);
    // Another request already started the new session.
    if (m_transport && m_transport->sessionId() && *m_transport->sessionId() != expiredSession)
        co_return true;
    if (m_restarting) {
        const Deferred<bool> restarting = *m_restarting;
        co_return co_await restarting;
    }
    // Copies of a Deferred share one state, so resolving this local one also wakes those who wait
    // on a copy of m_restarting.
    const Deferred<bool> restarting;
    m_restarting = restarting;
    auto restarted = co_await m_era->restart(*this);
    if (!self)
        co_return false;
    // Reset before the waiters are woken: one that meets another expired session must start a new
    // restart, not wait on this finished one.
    m_restarting.reset();
    if (restarted) {
        m_capabilities = restarted->capabilities;
        m_serverInfo = restarted->serverInfo;
        m_instructions = restarted->instructions;
        m_protocolVersion = restarted->protocolVersion;
        m_handshake = *restarted;
        emit sessionRestarted(m_handshake);
    } else {
        reportError(Error(u"The server ended the session, and a new one could not be started: "_s
            + restarted.error().message));
    }
    // From here on only locals are used, since a handler of the signals above may have deleted the
    // client.
    const bool ok = restarted.hasValue();
    restarting.resolve(ok);
    co_return ok;
}

// The methods for which sendRequest() accepts a result that asks the caller for more input before
// the work is done.
bool McpClient::asksForInput(const QString &method)
{
    return method == u"tools/call" || method == u"prompts/get" || method == u"resources/read";
}

// callTool() uses this to skip the output schema, because such a result is not yet the tool's
// output. A missing or non-string resultType counts as no.
bool McpClient::isInputRequired(const Json &result)
{
    const Json *type = jsonMember(result, "resultType");
    return type && type->is_string() && type->get_ref<const std::string &>() == "input_required";
}

QCoro::Task<Result<>> McpClient::notify(QString method, std::optional<Json> params)
{
    if (!m_transport)
        co_return unexpected(Error(u"Not connected"_s));
    Json message = envelope(std::nullopt, method);
    if (params)
        message["params"] = std::move(*params);
    m_era->decorate(message);
    emit messageSent(message);
    // A handler of messageSent may have closed the connection, which clears m_transport.
    if (!m_transport)
        co_return unexpected(Error(u"Not connected"_s));
    co_return co_await m_transport->send(std::move(message));
}

// Started by sendRequest() and not awaited there. A successful send changes nothing, as the answer
// comes through handleMessage(); a failed one, or an exception, settles the request so that its
// caller does not wait for the timeout.
QCoro::Task<> McpClient::transmit(qint64 id, QCoro::Task<Result<>> sending)
{
    QPointer<McpClient> self(this);
    Result<> sent;
    try {
        sent = co_await std::move(sending);
    } catch (const std::exception &error) {
        sent = unexpected(
            Error(u"Failed to send the request: "_s + QString::fromUtf8(error.what())));
    }
    // If the request was answered or given up on meanwhile, settle() finds no entry and this late
    // failure is dropped.
    if (!sent && self)
        settle(id, unexpected(std::move(sent).error()));
}

// Ends one waiting request. An id that is no longer pending is ignored, so a second answer or a
// timeout that comes after the answer has no effect. Timeouts and cancellations pass endExchange
// as true to stop a transport that is still working on the exchange.
void McpClient::settle(qint64 id, Result<Json> outcome, bool endExchange)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending entry = std::move(it->second);
    // Erased before anything is aborted or emitted, so a nested call for the same id finds nothing
    // to settle twice.
    m_pending.erase(it);
    // The timer keeps running when nothing is pending: stopping and starting it for every
    // request costs more than one needless wake-up a minute.
    if (endExchange)
        if (entry.exchange)
            entry.exchange->abort();
    QPointer<McpClient> self(this);
    // The signal goes out before the waiter is resolved, while outcome still holds its value;
    // resolve() then moves it away.
    emit requestSettled(id, entry.method, entry.sent, outcome);
    if (!self)
        return;
    entry.done.resolve(std::move(outcome));
}

// A loss on the notification stream goes to listenBroke(), which may open the stream again; any
// other is reported and fails a request. A readable id that is not pending leads to the report
// alone, not to a guess at another request.
void McpClient::handleMessageLost(const std::optional<Json> &id, const Error &error)
{
    std::optional<qint64> target;
    if (id)
        target = responseId(*id);
    if (target && m_listen && m_listen->id == *target) {
        listenBroke(error);
        return;
    }
    reportError(error);
    // The lost message was most likely the answer to a request: fail that one now rather than
    // let it time out later with the wrong cause. Without a readable id, the oldest request is
    // the best guess.
    if (!m_pending.empty() && !target)
        target = m_pending.begin()->first;
    if (target)
        settle(*target, unexpected(error));
}

// With deadlines at 61000 and 75000 and the clock at 20000, the timer is set to 41000 ms. A
// deadline already past gives 0, which fires on the next turn of the event loop. With nothing
// pending the timer stays as it is until a new request arms it.
void McpClient::scheduleExpiry()
{
    if (m_pending.empty())
        return;
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto &[id, entry] : m_pending)
        earliest = std::min(earliest, entry.deadline);
    const qint64 wait = earliest - m_clock.elapsed();
    m_expiryTimer->start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
}

// Progress moves a deadline but not the timer, so the timer may fire early: a deadline moved from
// 60000 to 85000 is not due at 60000, and the timer is armed again for the remaining 25000 ms.
void McpClient::expireRequests()
{
    QPointer<McpClient> self(this);
    const qint64 now = m_clock.elapsed();
    std::vector<qint64> due;
    // The ids are collected first, because settling erases entries and runs handlers that may
    // change m_pending during the walk.
    for (const auto &[id, entry] : m_pending)
        if (entry.deadline <= now)
            due.push_back(id);
    const Error timeout = mcpError(
        ErrorCode::RequestTimeout, timedOutText(m_timeoutMs), Json {{"timeout", m_timeoutMs}});
    for (const qint64 id : due) {
        if (!self)
            return;
        // Looked up again, since handlers run for an earlier id may have settled this one.
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            continue;
        const bool cancellable = it->second.cancellable;
        // The server is told first, then the id is remembered so that a late answer is dropped
        // quietly, and only then is the caller failed.
        if (cancellable)
            sendCancellation(id, timeout.message);
        if (!self)
            return;
        if (cancellable)
            abandon(id);
        settle(id, unexpected(timeout), true);
    }
    // The timer is single-shot, so it must be armed again for the requests left over, unless a
    // request sent by a handler has already done so.
    if (self && !m_expiryTimer->isActive())
        scheduleExpiry();
}

// Finds the request by its token. Only whole numbers are looked up, because the tokens given out
// are request ids; other tokens are treated as strays.
void McpClient::handleProgress(Json &message)
{
    const Json &params = jsonObjectMember(message, "params");
    const Json *token = jsonMember(params, "progressToken");
    const auto it = token && token->is_number_integer() ? m_pending.find(token->get<qint64>())
                                                        : m_pending.end();
    if (it == m_pending.end() || !it->second.onProgress) {
        // Late progress of a request that ended, or progress of a token the server made up: no
        // fault of ours, noted once per token (a request given up on may hear of many more).
        const std::string key = token ? token->dump() : std::string();
        // Progress without a token is kept under an empty key, so it too is noted once. The set is
        // bounded, so a token that was dropped from it can be noted again.
        if (m_strayProgressTokens.insert(key).second) {
            while (m_strayProgressTokens.size() > kAbandonedKept)
                m_strayProgressTokens.erase(m_strayProgressTokens.begin());
            emit notificationReceived(message);
        }
        return;
    }
    const Json *progress = jsonMember(params, "progress");
    const Json *total = jsonMember(params, "total");
    const Json *text = jsonMember(params, "message");
    // progress is required and must be a number; total and message may be absent. A malformed
    // notification returns here, before the deadline is extended.
    if (!progress || !progress->is_number() || (total && !total->is_number())
        || (text && !text->is_string())) {
        reportError(
            Error(u"Received a malformed progress notification: "_s + toJsonString(message)));
        return;
    }
    // Progress is a sign of life: the request gets its whole allowance again.
    it->second.deadline = m_clock.elapsed() + m_timeoutMs;
    // Copied because the listener may cancel the request, which erases the entry and would destroy
    // the function while it runs.
    const ProgressListener listener = it->second.onProgress;
    // The request's view shows its progress; the log is spared what can come by the thousand.
    try {
        listener(params);
    } catch (const std::exception &error) {
        reportError(
            Error(u"Uncaught error in progress handler: "_s + QString::fromUtf8(error.what())));
    }
}

// Does nothing for a request that is already settled or for "initialize". Otherwise it takes the
// same steps as a timeout: tell the server, remember the id, fail the caller.
void McpClient::cancelRequest(qint64 id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end() || !it->second.cancellable)
        return;
    QPointer<McpClient> self(this);
    sendCancellation(id, u"Cancelled by the user"_s);
    if (self) {
        abandon(id);
        settle(id, unexpected(Error(cancelledText())), true);
    }
}

// An empty reason is left out of the message, as when a stream ends. The send is not awaited, so a
// failure is only reported and does not hold up the caller.
void McpClient::sendCancellation(qint64 id, const QString &reason)
{
    if (!m_transport)
        return;
    Json params = {{"requestId", id}};
    if (!reason.isEmpty())
        params["reason"] = toStdString(reason);
    Json cancellation = {
        {"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", std::move(params)}};
    m_era->decorate(cancellation);
    QPointer<McpClient> self(this);
    emit messageSent(cancellation);
    if (self)
        sendDetached(std::move(cancellation), u"Failed to send cancellation: "_s);
}

// If request 12 timed out, its late answer is dropped by handleResponse(), which also forgets the
// id: a second answer to 12 would be reported as unknown.
void McpClient::abandon(qint64 id)
{
    m_abandoned.insert(id);
    // Most such requests are never answered: remember only the latest ones.
    while (m_abandoned.size() > kAbandonedKept)
        m_abandoned.erase(m_abandoned.begin());
}

// For messages whose outcome no caller waits for: failures and exceptions end up in errorOccurred.
// Message and prefix are taken by value, since the send may go on after the caller's locals are
// gone.
QCoro::Task<> McpClient::sendDetached(Json message, QString failurePrefix)
{
    if (!m_transport)
        co_return;
    QPointer<McpClient> self(this);
    Result<> sent;
    try {
        sent = co_await m_transport->send(std::move(message));
    } catch (const std::exception &error) {
        sent = unexpected(Error(QString::fromUtf8(error.what())));
    }
    if (!sent && self)
        reportError(Error(failurePrefix + sent.error().message));
}

void McpClient::reportError(const Error &error)
{
    emit errorOccurred(error);
}

// The method member decides first: {"id":3,"result":{}} is a response, a method with an id is a
// request from the server, a method alone is a notification. Anything else, including JSON that is
// not an object, is reported as unknown.
void McpClient::handleMessage(Json message)
{
    const bool hasMethod = message.contains("method");
    if (!hasMethod && (message.contains("result") || message.contains("error")))
        handleResponse(std::move(message));
    else if (hasMethod && message.contains("id"))
        handleRequest(message);
    else if (hasMethod)
        handleNotification(message);
    else
        reportError(Error(u"Unknown message type: "_s + toJsonString(message)));
}

// The order of the checks matters: ids given up on and the stream's id are not in m_pending, so
// they must be dealt with before the test for unknown ids.
void McpClient::handleResponse(Json message)
{
    const Json *idMember = jsonMember(message, "id");
    const std::optional<qint64> id = idMember ? responseId(*idMember) : std::nullopt;
    // A request given up on (cancelled, timed out) may still be answered: that is no fault.
    if (id && m_abandoned.erase(*id))
        return;
    if (id && m_listen && m_listen->id == *id) {
        // The server ended the notification stream: gracefully with a result, else with an
        // error that says why.
        const Json *error = jsonMember(message, "error");
        Error why(u"The server ended the notification stream."_s);
        if (error) {
            const Json *text = jsonMember(*error, "message");
            why = m_era->explain(mcpError(jsonInt(error->value("code", Json(0))).value_or(0),
                text ? jsonToQString(*text) : QString()));
            // Once the stream was acknowledged, listen() has returned and nobody waits for this
            // error, so it is reported here. Before that, listen() hands it to its caller.
            if (m_listen->acknowledged.isResolved())
                reportError(Error(u"The notification stream failed: "_s + why.message));
        }
        // The server ended the stream itself, so no cancellation is sent, and unlike in
        // listenBroke() no reopening is planned.
        endListen(why, false);
        return;
    }
    if (!id || !m_pending.contains(*id)) {
        // Nobody waits for it: the log gets the start of it, not tens of megabytes.
        std::string text = toJsonText(message);
        if (text.size() > kUnknownAnswerPreviewBytes) {
            const size_t whole = text.size();
            text.resize(kUnknownAnswerPreviewBytes);
            // If the cut leaves two bytes of a three-byte character, E2 82, the loop drops 82 and
            // the test after it drops E2. A last character that is complete but not ASCII goes as
            // well.
            while (!text.empty() && (text.back() & 0xC0) == 0x80)
                text.pop_back(); // not in the middle of a character
            if (!text.empty() && (text.back() & 0x80))
                text.pop_back();
            text += "… (" + std::to_string(whole) + " bytes in all)";
        }
        reportError(Error(u"Received a response for an unknown message ID: "_s
            + QString::fromUtf8(text.data(), qsizetype(text.size()))));
        return;
    }
    // A result wins over an error if both are there. The cast is sound because message is this
    // function's own non-const value, and it lets a large result be moved instead of copied.
    if (Json *result = const_cast<Json *>(jsonMember(message, "result"))) {
        Json value = std::move(*result);
        clearJson(message);
        settle(*id, std::move(value));
        return;
    }
    const Json &error = jsonObjectMember(message, "error");
    std::optional<Json> data;
    if (const Json *member = jsonMember(error, "data"))
        data = *member;
    // A code that is not a whole number within range is reported as an internal error.
    const Json *code = jsonMember(error, "code");
    // A missing code becomes 0, whereas one that is present but unusable becomes InternalError.
    const int number = code ? jsonInt(*code).value_or(ErrorCode::InternalError) : 0;
    const Json *text = jsonMember(error, "message");
    settle(*id, unexpected(mcpError(number, text ? jsonToQString(*text) : QString(), data)));
}

// Answers a request from the server through the handler table. The id goes back just as it came,
// text or number, because the server matches the answer by it.
void McpClient::handleRequest(const Json &message)
{
    const Json *methodMember = jsonMember(message, "method");
    const QString method = methodMember ? jsonToQString(*methodMember) : QString();
    const Json *idMember = jsonMember(message, "id");
    Json response = {{"jsonrpc", "2.0"}, {"id", idMember ? *idMember : Json()}};
    QPointer<McpClient> self(this);
    // Announces the answer before sending it, since the send moves the response away; for the same
    // reason it may be called only once per request.
    const auto answer = [&](const QString &failurePrefix) {
        emit serverRequestAnswered(message, response);
        if (self)
            sendDetached(std::move(response), failurePrefix);
    };
    const auto handler = m_handlers.constFind(method);
    if (handler == m_handlers.constEnd()) {
        response["error"] = {{"code", ErrorCode::MethodNotFound}, {"message", "Method not found"}};
        answer(u"Failed to send an error response: "_s);
        return;
    }
    // Starts out as a failure, so a handler that throws still gives the server an answer. The
    // exception's own text goes to errorOccurred, not to the server.
    Result<Json> outcome = unexpected(mcpError(ErrorCode::InternalError, u"Internal error"_s));
    try {
        outcome = (*handler)(objectOrEmpty(message, "params"));
    } catch (const std::exception &error) {
        reportError(
            Error(u"Uncaught error in request handler: "_s + QString::fromUtf8(error.what())));
    }
    if (!self)
        return;
    if (outcome) {
        response["result"] = std::move(*outcome);
        answer(u"Failed to send response: "_s);
    } else {
        const Error &error = outcome.error();
        // An error without a code is sent as InternalError and one without text as "Internal
        // error"; data is added only when there is some.
        response["error"] = {{"code", error.code.value_or(ErrorCode::InternalError)},
            {"message",
                error.message.isEmpty() ? std::string("Internal error")
                                        : toStdString(error.message)}};
        if (error.data)
            response["error"]["data"] = *error.data;
        answer(u"Failed to send an error response: "_s);
    }
}

void McpClient::handleNotification(Json &message)
{
    const Json *methodMember = jsonMember(message, "method");
    const std::string method = methodMember && methodMember->is_string()
        ? methodMember->get<std::string>()
        : std::string();
    if (method == "notifications/cancelled")
        return; // our handlers answer at once; there is nothing left to abort
    if (method == "notifications/subscriptions/acknowledged" && m_listen) {
        const Json &params = jsonObjectMember(message, "params");
        const Json *subscription = jsonMember(
            jsonObjectMember(params, "_meta"), "io.modelcontextprotocol/subscriptionId");
        // The acknowledgement names its stream, so a late one for a stream that was replaced
        // meanwhile does not count for the new one. The id may come as text, hence responseId().
        // The message still goes on to notificationReceived below.
        if (subscription && responseId(*subscription) == m_listen->id)
            m_listen->acknowledged.resolve(params);
    }
    if (method == "notifications/progress") {
        handleProgress(message);
        return;
    }
    try {
        emit notificationReceived(message);
    } catch (const std::exception &error) {
        reportError(
            Error(u"Uncaught error in notification handler: "_s + QString::fromUtf8(error.what())));
    }
}

// m_transport is cleared first, so code run by the signal or by a resolved waiter gets "Not
// connected" if it tries to send. closed() goes out before the waiting requests are failed.
void McpClient::handleTransportClosed()
{
    QPointer<McpClient> self(this);
    m_transport.clear();
    endListen(mcpError(ErrorCode::ConnectionClosed, u"Connection closed"_s), false);
    emit closed();
    if (!self)
        return;
    // The loop works on a local map alone, because a resumed waiter may delete the client.
    auto pending = std::move(m_pending);
    m_pending.clear();
    m_expiryTimer->stop();
    for (auto &[id, entry] : pending) {
        entry.done.resolve(
            unexpected(mcpError(ErrorCode::ConnectionClosed, u"Connection closed"_s)));
    }
}

// Besides returning the list, this prepares callTool(): the output validators and the set of tools
// it must refuse are taken from the latest successful list.
QCoro::Task<Result<Json>> McpClient::listTools(Json params)
{
    QPointer<McpClient> self(this);
    auto result = co_await request(u"tools/list"_s, std::move(params), ResultShapes::listTools());
    if (result && self) {
        if (auto refreshed = refreshOutputValidators(*result); !refreshed)
            co_return unexpected(std::move(refreshed).error());
    }
    co_return result;
}

Result<> McpClient::refreshOutputValidators(const Json &toolsResult)
{
    std::map<std::string, std::shared_ptr<JsonSchemaValidator>> validators;
    std::map<std::string, QString> unchecked;
    QSet<QString> taskRequired;
    // at() relies on the shape check that request() has already made on this result.
    for (const Json &tool : toolsResult.at("tools")) {
        const std::string &name = tool.at("name").get_ref<const std::string &>();
        const auto execution = tool.find("execution");
        if (execution != tool.end() && execution->value("taskSupport", std::string()) == "required")
            taskRequired.insert(QString::fromStdString(name));
        const auto schema = tool.find("outputSchema");
        if (schema == tool.end())
            continue;
        const auto id = schema->find("$id");
        const bool cacheable = id != schema->end() && id->is_string();
        // The $id alone is the key: a schema whose $id was compiled before is reused without
        // compiling or comparing it again. A schema without one is compiled on every refresh.
        if (cacheable) {
            if (auto cached = m_validatorsById.find(id->get<std::string>());
                cached != m_validatorsById.end()) {
                validators[name] = cached->second;
                continue;
            }
        }
        auto compiled = JsonSchemaValidator::compile(*schema);
        if (!compiled) {
            // One schema that cannot be used must not cost the server's other tools: this
            // tool's results go through unchecked, and the views say so.
            unchecked[name] = compiled.error().message;
            continue;
        }
        if (cacheable)
            m_validatorsById[id->get<std::string>()] = *compiled;
        validators[name] = *compiled;
    }
    // The tables are built aside and replaced together, so a tool that is no longer listed also
    // loses its validator.
    m_outputValidators = std::move(validators);
    m_uncheckedOutputSchemas = std::move(unchecked);
    m_taskRequiredTools = std::move(taskRequired);
    return {};
}

// nullopt means there is nothing to report: the schema compiled, the tool has none, or the tool is
// not in the latest list.
std::optional<QString> McpClient::outputSchemaProblem(const QString &tool) const
{
    const auto it = m_uncheckedOutputSchemas.find(tool.toStdString());
    return it == m_uncheckedOutputSchemas.end() ? std::nullopt : std::optional(it->second);
}

// The name is read before params is moved into the request. Tools that require task-based
// execution are refused here without asking the server.
QCoro::Task<Result<Json>> McpClient::callTool(
    Json params, std::optional<AbortSignal> cancel, ProgressListener onProgress)
{
    // Whatever the caller sent goes to the server, which answers a malformed call itself.
    const Json *nameMember = jsonMember(params, "name");
    const std::string name
        = nameMember && nameMember->is_string() ? nameMember->get<std::string>() : std::string();
    const QString toolName = QString::fromStdString(name);
    if (m_taskRequiredTools.contains(toolName))
        co_return unexpected(mcpError(ErrorCode::InvalidRequest,
            u"Tool \""_s + toolName
                + u"\" requires task-based execution, which this client does not support"_s));
    // A shared pointer is kept across the wait, because a listTools() in the meantime may replace
    // the table it came from.
    std::shared_ptr<JsonSchemaValidator> validator;
    if (auto it = m_outputValidators.find(name); it != m_outputValidators.end())
        validator = it->second;

    auto result = co_await request(u"tools/call"_s, std::move(params), ResultShapes::callTool(),
        std::move(cancel), std::move(onProgress));
    if (!result || !validator || isInputRequired(*result))
        co_return result;

    const auto structured = result->find("structuredContent");
    const Json *isErrorMember = jsonMember(*result, "isError");
    const bool isError = isErrorMember && isErrorMember->is_boolean() && isErrorMember->get<bool>();
    // A tool that reports an error may leave out structured content. If it sends some anyway, that
    // is still checked against the schema.
    if (structured == result->end()) {
        if (!isError)
            co_return unexpected(mcpError(ErrorCode::InvalidRequest,
                u"Tool "_s + toolName
                    + u" has an output schema but did not return structured content"_s));
        co_return result;
    }
    // Two ways to fail: the outer result says the check could not be carried out, the list inside
    // names the mismatches. An empty list means the content fits.
    auto problems = validator->validate(*structured);
    if (!problems)
        co_return unexpected(mcpError(ErrorCode::InvalidParams,
            u"Failed to validate structured content: "_s + problems.error().message));
    if (!problems->isEmpty())
        co_return unexpected(mcpError(ErrorCode::InvalidParams,
            u"Structured content does not match the tool's output schema: "_s
                + problems->join(u", "_s)));
    co_return result;
}

QCoro::Task<Result<Json>> McpClient::listResources(Json params)
{
    return request(u"resources/list"_s, std::move(params), ResultShapes::listResources());
}

QCoro::Task<Result<Json>> McpClient::listResourceTemplates(Json params)
{
    return request(
        u"resources/templates/list"_s, std::move(params), ResultShapes::listResourceTemplates());
}

QCoro::Task<Result<Json>> McpClient::readResource(Json params)
{
    return request(u"resources/read"_s, std::move(params), ResultShapes::readResource());
}

// In the stateless case the subscription is an entry in m_listenedUris plus a stream opened anew
// with the longer list. A uri already listed succeeds without touching the stream.
QCoro::Task<Result<Json>> McpClient::subscribeResource(Json params)
{
    if (!stateless())
        co_return co_await request(
            u"resources/subscribe"_s, std::move(params), ResultShapes::empty());
    // The stateless revision subscribes by listening for the resource.
    const QString uri = jsonStringMember(params, "uri");
    if (m_listenedUris.contains(uri))
        co_return Json::object();
    QPointer<McpClient> self(this);
    // Added before listen(), which builds its filter from this list, and taken out again if the
    // stream cannot be opened.
    m_listenedUris << uri;
    auto listening = co_await listen();
    if (!listening && self)
        m_listenedUris.removeAll(uri);
    if (!listening)
        co_return unexpected(std::move(listening).error());
    co_return Json::object();
}

QCoro::Task<Result<Json>> McpClient::unsubscribeResource(Json params)
{
    if (!stateless())
        co_return co_await request(
            u"resources/unsubscribe"_s, std::move(params), ResultShapes::empty());
    // A uri that was not listened for counts as done, and the running stream is left alone.
    if (!m_listenedUris.removeAll(jsonStringMember(params, "uri")))
        co_return Json::object();
    // When the last uri is gone and the server offers no list changes, the filter is empty:
    // listen() then ends the old stream and opens none.
    auto listening = co_await listen();
    if (!listening)
        co_return unexpected(std::move(listening).error());
    co_return Json::object();
}

// Kinds that are not offered are left out rather than set to false, so an empty object means there
// is nothing to listen for. With tools offering listChanged and one uri "a" the filter is
// {"toolsListChanged":true,"resourceSubscriptions":["a"]}.
Json McpClient::listenFilter() const
{
    Json filter = Json::object();
    const auto offers = [this](const char *kind) {
        const Json *capability = jsonMember(m_capabilities, kind);
        const Json *changes = capability ? jsonMember(*capability, "listChanged") : nullptr;
        return changes && changes->is_boolean() && changes->get<bool>();
    };
    if (offers("tools"))
        filter["toolsListChanged"] = true;
    if (offers("prompts"))
        filter["promptsListChanged"] = true;
    if (offers("resources"))
        filter["resourcesListChanged"] = true;
    if (!m_listenedUris.isEmpty()) {
        Json uris = Json::array();
        for (const QString &uri : m_listenedUris)
            uris.push_back(toStdString(uri));
        filter["resourceSubscriptions"] = std::move(uris);
    }
    return filter;
}

// tellServer is true when this side gives the stream up (replaced, or not acknowledged in time)
// and false when the server or the transport ended it.
void McpClient::endListen(const Error &why, bool tellServer)
{
    if (!m_listen)
        return;
    Listen ending = std::move(*m_listen);
    // Cleared before anything is sent or resolved, so code that runs meanwhile sees no open
    // stream.
    m_listen.reset();
    if (tellServer)
        sendCancellation(ending.id, {}); // over HTTP ending the stream says it
    if (tellServer)
        abandon(ending.id); // its closing answer may still come
    if (ending.exchange)
        ending.exchange->abort();
    ending.acknowledged.resolve(unexpected(why));
}

// Needs an open m_listen, which its caller has tested. Whether the stream was acknowledged and how
// long it lasted are read first, because endListen() clears it.
void McpClient::listenBroke(const Error &why)
{
    const bool wasOpen = m_listen->acknowledged.isResolved();
    const qint64 lasted = m_clock.elapsed() - m_listen->openedAt;
    endListen(why, false);
    if (!wasOpen) {
        reportError(why); // listen() fails with it too
        return;
    }
    // A stream that held long enough starts the count afresh, so the limit applies to breaks in
    // quick succession.
    if (lasted >= kListenSteadyMs)
        m_listenReopens = 0;
    if (m_listenReopens >= kMaxListenReopens) {
        reportError(Error(
            u"The notification stream broke again, so notifications stop until you reconnect."_s));
        return;
    }
    // The wait doubles with each attempt: a base of 1000 ms would give 1, 2, then 4 s. The shift
    // uses the count before it is raised.
    const int delayMs = kListenReopenDelayMs << m_listenReopens++;
    reportError(
        Error(u"The notification stream broke; it is opened again in %1 s."_s.arg(delayMs / 1000)));
    // With the client as context object, the call does not happen if the client is deleted during
    // the wait.
    QTimer::singleShot(delayMs, this, [this] {
        // Unless the connection closed or a newer stream took its place meanwhile.
        if (m_transport && !m_listen)
            runDetached(reopenListen(), u"reopening the notification stream"_s);
    });
}

// No caller waits for this attempt, so its failure is reported here and not retried. After a close
// nothing is reported, since m_transport is then cleared.
QCoro::Task<> McpClient::reopenListen()
{
    QPointer<McpClient> self(this);
    auto opened = co_await listen();
    if (!opened && self && m_transport)
        reportError(Error(
            u"The notification stream could not be opened again, so notifications stop until you reconnect: "_s
            + opened.error().message));
}

// Opens a stream for the current filter and returns once the server acknowledges it; the stream
// itself stays open in m_listen. An earlier stream is ended first, even when there turns out to be
// nothing left to listen for.
QCoro::Task<Result<Json>> McpClient::listen()
{
    if (!m_transport)
        co_return unexpected(Error(u"Not connected"_s));
    QPointer<McpClient> self(this);
    endListen(Error(u"The notification stream was replaced."_s), true);
    const Json filter = listenFilter();
    if (filter.empty())
        co_return Json::object(); // nothing to listen for

    const qint64 id = m_nextId++;
    Json message = envelope(id, u"subscriptions/listen"_s);
    message["params"] = {{"notifications", filter}};
    m_era->decorate(message);
    Listen opening;
    opening.id = id;
    opening.openedAt = m_clock.elapsed();
    if (m_transport->endsExchanges())
        opening.exchange.emplace();
    // Copies for this coroutine, since opening is moved into m_listen, which may be cleared or
    // replaced during the wait.
    const Deferred<Result<Json>> acknowledged = opening.acknowledged;
    const std::optional<AbortSignal> exchange = opening.exchange;
    // Set before the message goes out, so that an acknowledgement or a failure arriving at once
    // finds its stream.
    m_listen = std::move(opening);
    emit messageSent(message);
    if (!self || !m_transport)
        co_return unexpected(Error(u"Not connected"_s));
    transmitListen(id, std::move(message), exchange);

    // The stream is not in m_pending, so the shared expiry timer does not cover it. This timer
    // lives in the coroutine frame and ends with it, so it cannot fire after listen() returns.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [acknowledged] {
        acknowledged.resolve(unexpected(Error(
            u"The server did not acknowledge the notification stream (subscriptions/listen) in time."_s)));
    });
    timer.start(m_timeoutMs);
    Result<Json> acked = co_await acknowledged;
    // Other failures clear m_listen before they resolve the wait, so a stream still current here
    // was not acknowledged in time, and the server is told that it is given up.
    if (!acked && self && m_listen && m_listen->id == id)
        endListen(acked.error(), true);
    co_return acked;
}

// The counterpart of transmit() for the stream. QCoro tasks start running at the call, so
// m_transport is still the one listen() has just tested.
QCoro::Task<> McpClient::transmitListen(
    qint64 id, Json message, std::optional<AbortSignal> exchange)
{
    QPointer<McpClient> self(this);
    Result<> sent;
    try {
        sent = co_await m_transport->sendRequest(std::move(message), exchange);
    } catch (const std::exception &error) {
        sent = unexpected(Error(QString::fromUtf8(error.what())));
    }
    // The id is compared so that a late failure of a replaced stream does not end its successor.
    if (!sent && self && m_listen && m_listen->id == id)
        endListen(Error(u"The notification stream could not be opened: "_s + sent.error().message),
            false);
}

QCoro::Task<Result<Json>> McpClient::listPrompts(Json params)
{
    return request(u"prompts/list"_s, std::move(params), ResultShapes::listPrompts());
}

QCoro::Task<Result<Json>> McpClient::getPrompt(Json params)
{
    return request(u"prompts/get"_s, std::move(params), ResultShapes::getPrompt());
}

QCoro::Task<Result<Json>> McpClient::complete(Json params)
{
    return request(u"completion/complete"_s, std::move(params), ResultShapes::complete());
}

// When keepLogLevel() takes the level, no message is sent and the caller gets the same empty
// object a server would return. A missing or non-text level goes to the server, which judges it.
QCoro::Task<Result<Json>> McpClient::setLoggingLevel(Json params)
{
    // The stateless revision has no such request: the level rides on every later request.
    if (const Json *level = jsonMember(params, "level");
        level && level->is_string() && m_era && m_era->keepLogLevel(jsonToQString(*level)))
        co_return Json::object();
    co_return co_await request(u"logging/setLevel"_s, std::move(params), ResultShapes::empty());
}

// The two results differ in shape, so a caller should rely on success or failure and not on the
// content.
QCoro::Task<Result<Json>> McpClient::ping()
{
    // The stateless revision has no "ping": a discovery round trip stands in for it.
    if (m_protocolVersion == QLatin1StringView(StatelessEra::kVersion))
        return request(u"server/discover"_s, Json::object(), ResultShapes::discover());
    return request(u"ping"_s, std::nullopt, ResultShapes::empty());
}

} // namespace Ostrakon::Core
