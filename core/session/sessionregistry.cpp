/*
 * Opens connections to MCP servers, keeps the live ones by id and sends requests over them, with a
 * log on each session. A connect hands OAuth over HTTP to the connector and the rest to
 * openSession, which builds client and transport, wires their signals to the log and registers the
 * session after the handshake. A request finds its session by id, goes through dispatch to the
 * matching client operation and is repeated while the server asks for input. Sessions and the
 * registry itself may be destroyed while a coroutine waits, hence the QPointers that are tested
 * after a co_await.
 */
#include "sessionregistry.h"

#include "core/oauth/loopbackoauthprovider.h"
#include "core/session/oauthconnector.h"

#include "core/mcp/mcpclient.h"
#include "core/mcp/mcperror.h"
#include "core/mcp/protocolera.h"
#include "core/mcp/resultshapes.h"
#include "core/transports/hoststdiotransport.h"
#include "core/transports/legacyssetransport.h"
#include "core/transports/streamablehttptransport.h"
#include "core/transports/splitcommandargs.h"
#include "platform/httpclient.h"
#include "platform/processrunner.h"

#include <QUrl>

#include <set>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// A missing member reads as null, so nameAndArguments writes "name" even when the caller left it
// out.
Json member(const Json &params, const char *name)
{
    const auto it = params.find(name);
    return it != params.end() ? *it : Json();
}

// The params reduced to one member, as the client operation takes it.
Json withOnly(const Json &params, const char *name)
{
    Json out = Json::object();
    // An absent member stays absent here; it does not turn into null.
    if (const auto it = params.find(name); it != params.end())
        out[name] = *it;
    return out;
}

// Arguments that are missing or null become an empty object: {"name":"add","arguments":null} goes
// out as {"name":"add","arguments":{}}. Other members are dropped, and dispatch adds back the two
// that belong to a multi round-trip request.
Json nameAndArguments(const Json &params)
{
    Json out = Json::object();
    out["name"] = member(params, "name");
    const auto arguments = params.find("arguments");
    out["arguments"]
        = arguments != params.end() && !arguments->is_null() ? *arguments : Json::object();
    return out;
}

} // namespace

SessionRegistry::SessionRegistry(
    Platform::PlatformServices services, QObject *parent, int requestTimeoutMs)
    : QObject(parent)
    , m_processRunner(services.processRunner)
    , m_httpClient(services.httpClient)
    , m_urlOpener(services.urlOpener)
    , m_loopbackListener(services.loopbackListener)
    , m_requestTimeoutMs(requestTimeoutMs)
    , m_oauth(new OAuthConnector(
          this, services.httpClient, services.urlOpener, services.loopbackListener))
{
    // The connector's signals are passed on as the registry's own, so a listener needs to know
    // only the registry.
    connect(
        m_oauth, &OAuthConnector::authorizationSaved, this, &SessionRegistry::authorizationSaved);
    connect(m_oauth, &OAuthConnector::authorizationStarted, this,
        &SessionRegistry::authorizationStarted);
    connect(
        m_oauth, &OAuthConnector::authorizationEnded, this, &SessionRegistry::authorizationEnded);
}

SessionRegistry::~SessionRegistry() = default;

Error SessionRegistry::requestError(const QString &message, const QString &code)
{
    Error error(message);
    error.name = u"McpRequestError"_s;
    error.symbolicCode = code;
    return error;
}

QString SessionRegistry::connectionLostText()
{
    return u"The server connection was lost. Reconnect to continue."_s;
}

QString SessionRegistry::connectionNotFoundText()
{
    return u"Connection not found. It may have been closed — reconnect."_s;
}

// Returns a new transport that nothing owns yet; openSession hands it to the session. The provider
// reaches the two HTTP transports only, as a raw pointer, so its owner has to keep it alive while
// the transport uses it.
Result<McpTransport *> SessionRegistry::buildTransport(
    const ConnectionConfig &config, OAuthProvider *provider)
{
    if (config.transport == Transport::Stdio) {
        HostStdioTransport::Options options;
        options.command = config.stdio.command;
        options.args = splitCommandArgs(config.stdio.args);
        options.env = config.stdio.env;
        // An empty folder counts as unset and leaves the option at its default.
        if (config.stdio.cwd && !config.stdio.cwd->isEmpty())
            options.cwd = *config.stdio.cwd;
        return static_cast<McpTransport *>(
            new HostStdioTransport(m_processRunner, std::move(options)));
    }
    // Blanks around the URL are forgiven, anything else malformed is not. "/mcp" fails as
    // relative; "localhost:3000/mcp" parses with "localhost" as its scheme and fails because it
    // has no host.
    const QUrl url(config.http.url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return unexpected(Error(u"Invalid URL: "_s + config.http.url));
    Platform::HttpHeaders headers;
    for (const auto &[name, value] : config.http.headers)
        headers.append({name.toUtf8(), value.toUtf8()});
    // A token made of blanks counts as no token, and then the configured headers go out unchanged.
    if (config.http.authMode == AuthMode::Bearer && config.http.bearerToken
        && !config.http.bearerToken->trimmed().isEmpty()) {
        const QByteArray authorization = "Bearer " + config.http.bearerToken->trimmed().toUtf8();
        // An entry spelled "Authorization" among the configured headers has its value overwritten
        // in place, so the token is not added as a second one beside it.
        bool replaced = false;
        for (auto &[name, value] : headers) {
            if (name == "Authorization") {
                value = authorization;
                replaced = true;
            }
        }
        if (!replaced)
            headers.append({"Authorization", authorization});
    }
    // What is neither Stdio nor Sse falls through to the streamable transport below.
    if (config.transport == Transport::Sse) {
        LegacySseTransport::Options options;
        options.url = url;
        options.headers = headers;
        options.provider = provider;
        return static_cast<McpTransport *>(
            new LegacySseTransport(m_httpClient, std::move(options)));
    }
    StreamableHttpTransport::Options options;
    options.url = url;
    options.headers = headers;
    options.provider = provider;
    return static_cast<McpTransport *>(
        new StreamableHttpTransport(m_httpClient, std::move(options)));
}

QCoro::Task<Result<ConnectionSession *>> SessionRegistry::openSession(
    ConnectionConfig config, OAuthProvider *provider)
{
    // The session exists before the handshake so that stderr text and notifications that
    // arrive during it are logged; it is registered only once the handshake succeeded.
    auto *client = new McpClient(
        nullptr, config.requestTimeout ? *config.requestTimeout * 1000 : m_requestTimeoutMs);
    // The revision chosen for the connection, else the one the server spoke last time, else
    // whichever it answers. The older HTTP+SSE transport knows only the stateful revision.
    if (config.protocol == QLatin1StringView(StatelessEra::kVersion))
        client->setEra(std::make_unique<StatelessEra>());
    else if (!config.protocol && config.transport != Transport::Sse) {
        // With a stored revision other than the stateless one the client starts out stateful; with
        // none stored, or the stateless one, it starts with a probe. When config.protocol names
        // another revision, neither branch runs and the client keeps the era it was built with.
        const bool knownStateful = config.info && config.info->protocolVersion
            && *config.info->protocolVersion != QLatin1StringView(StatelessEra::kVersion);
        client->setEra(std::make_unique<DetectingEra>(
            knownStateful ? DetectingEra::Start::Stateful : DetectingEra::Start::Probe));
    }
    auto transport = buildTransport(config, provider);
    if (!transport) {
        // No session holds the client yet, so this path has to delete it itself.
        delete client;
        co_return unexpected(std::move(transport).error());
    }

    // The session is the context object of the connections made below. Qt drops them when it is
    // destroyed, which is what lets the lambdas capture the plain session pointer.
    auto *session = new ConnectionSession(newConnectionId(u"conn"_s), client, *transport, this);
    QObject::connect(
        *transport, &McpTransport::stderrReceived, session, [session](const QString &text) {
            // One chunk may hold several lines and is logged as one entry; the failure path below
            // splits it again at the line breaks.
            const QString trimmed = text.trimmed();
            if (trimmed.isEmpty())
                return;
            EventEntry entry;
            entry.direction = EventDirection::Incoming;
            entry.method = u"stderr"_s;
            entry.message = trimmed;
            session->appendEvent(std::move(entry));
        });

    QObject::connect(
        *transport, &McpTransport::warningIssued, session, [session](const QString &text) {
            EventEntry entry;
            entry.direction = EventDirection::System;
            entry.method = u"warning"_s;
            entry.level = u"warning"_s;
            entry.message = text;
            session->appendEvent(std::move(entry));
        });

    // Gives the server an empty list, as answerInputs does when the same question comes as an
    // input request.
    client->setRequestHandler(u"roots/list"_s, [](const Json &) -> Result<Json> {
        return Json {{"roots", Json::array()}};
    });
    QObject::connect(
        client, &McpClient::notificationReceived, session, [session](Json &notification) {
            EventEntry entry;
            entry.direction = EventDirection::Incoming;
            entry.method = jsonToQString(notification.at("method"));
            // The level has to be read before the params are moved into the entry, since the move
            // empties them. A level that is not a string is left out of the entry but stays in the
            // params.
            if (const auto params = notification.find("params"); params != notification.end()) {
                if (const auto level = params->find("level");
                    level != params->end() && level->is_string())
                    entry.level = jsonToQString(*level);
                // The log takes the params over: the notification ends here.
                entry.params = std::make_shared<const Json>(std::move(*params));
            }
            session->appendEvent(std::move(entry));
        });
    QObject::connect(client, &McpClient::errorOccurred, session, [session](const Error &error) {
        EventEntry entry;
        entry.direction = EventDirection::System;
        entry.method = u"error"_s;
        entry.message = error.message;
        session->appendEvent(std::move(entry));
    });
    QObject::connect(client, &McpClient::sessionRestarted, session, [session](const Handshake &) {
        EventEntry restarted;
        restarted.direction = EventDirection::System;
        restarted.method = u"session"_s;
        restarted.message = u"The server no longer knew the session (HTTP 404), so a new "
                            u"session was started and the request sent again."_s;
        session->appendEvent(std::move(restarted));
    });
    // Every message on the wire: requests the client makes itself (the handshake, a probe),
    // notifications it sends, and what it answered the server.
    QObject::connect(client, &McpClient::requestSettled, session,
        [session](qint64 id, const QString &method, const std::shared_ptr<const Json> &sent,
            const Result<Json> &outcome) {
            // A request that sendRequestShared claimed gets its entry there, so it must not be
            // logged a second time here.
            if (session->offerSent(id, method, sent))
                return;
            EventEntry entry;
            entry.direction = EventDirection::Outgoing;
            entry.method = method;
            entry.request = sent;
            if (outcome)
                entry.response = std::make_shared<const Json>(*outcome);
            else
                entry.error = outcome.error();
            session->appendEvent(std::move(entry));
        });
    QObject::connect(client, &McpClient::messageSent, session, [session](const Json &message) {
        EventEntry entry;
        entry.direction = EventDirection::Outgoing;
        entry.method = jsonStringMember(message, "method");
        // A message with an id is a request and its params are filed under request; without an id
        // it is a notification and they go under params. The message is only lent to this slot, so
        // the log takes a copy.
        if (const Json *params = jsonMember(message, "params")) {
            auto shared = std::make_shared<const Json>(*params);
            if (message.contains("id"))
                entry.request = std::move(shared);
            else
                entry.params = std::move(shared);
        }
        session->appendEvent(std::move(entry));
    });
    QObject::connect(client, &McpClient::serverRequestAnswered, session,
        [session](const Json &request, const Json &response) {
            EventEntry entry;
            entry.direction = EventDirection::Incoming;
            entry.method = jsonStringMember(request, "method");
            const Json *params = jsonMember(request, "params");
            // Missing params are logged as an empty object. An error that was sent back lands in
            // response as {"error": …}; entry.error is kept for requests this side sent.
            entry.request = std::make_shared<const Json>(params ? *params : Json::object());
            if (const Json *result = jsonMember(response, "result"))
                entry.response = std::make_shared<const Json>(*result);
            else if (const Json *error = jsonMember(response, "error"))
                entry.response = std::make_shared<const Json>(Json {{"error", *error}});
            session->appendEvent(std::move(entry));
        });
    // The slot is tied to the session, not to the registry, so it may run when the registry is
    // already gone. The pointer is then null and only the log entry is written.
    QPointer<SessionRegistry> registry(this);
    QObject::connect(client, &McpClient::closed, session, [session, registry] {
        EventEntry entry;
        entry.direction = EventDirection::System;
        entry.method = u"close"_s;
        entry.message = u"Connection closed"_s;
        session->appendEvent(std::move(entry));
        // Still registered: nobody asked for the close, so the connection was lost.
        if (registry && registry->m_sessions.contains(session->id)) {
            // A close during the handshake does not get here, because the id is registered later;
            // openSession reports that one through its result. The lost session stays in
            // m_sessions until closeConnection removes it.
            QString message = connectionLostText();
            if (McpTransport *transport = session->transport();
                transport && !transport->endReason().isEmpty())
                message += u" ("_s + transport->endReason() + u")"_s;
            emit registry->connectionLost(session->id, message);
        }
    });

    QPointer<SessionRegistry> self(this);
    QPointer<ConnectionSession> guard(session);
    auto connected = co_await client->connect(*transport);
    // A handshake that succeeded still counts as failed when the session or the registry was
    // destroyed meanwhile. The code after this block uses the plain session and client pointers
    // and relies on this test.
    if (!connected || !guard || !self) {
        Error error = connected ? Error(u"Connection closed"_s) : std::move(connected).error();
        if (guard) {
            // What a failing local server said is what explains the failure.
            QStringList lines;
            for (const SharedEventEntry &entry : guard->notifications())
                if (entry->method == u"stderr" && entry->message)
                    lines += entry->message->split(u'\n');
            // Keeps the last lines only. If the limit were 20, 50 collected lines would be cut
            // from index 30 on, while 5 lines give max(0, -15) = 0 and are kept whole.
            error.serverOutput
                = lines.mid(std::max<qsizetype>(0, lines.size() - kServerOutputLines));
            if (McpTransport *ended = guard->transport())
                error.serverEnd = ended->endReason();
            // The session was not registered, so closeConnection could not find it and it is
            // deleted here, after its log and its transport have been read.
            guard->deleteLater();
        }
        co_return unexpected(std::move(error));
    }

    // Has to be filled before the session is handed out: the "connected" entry below and
    // openConnection both dereference serverInfo without a test.
    session->serverInfo = ServerIdentity::fromJson(client->serverVersion());
    session->capabilities = client->serverCapabilities();
    session->instructions = client->instructions();
    session->protocolVersion = client->protocolVersion();
    session->supportedVersions = client->handshake().supportedVersions;

    EventEntry connectedEntry;
    connectedEntry.direction = EventDirection::System;
    connectedEntry.method = u"connected"_s;
    connectedEntry.message = u"Connected to "_s + session->serverInfo->name;
    session->appendEvent(std::move(connectedEntry));

    // Registering comes last. From here on session() finds the connection, requests can be sent
    // over it, and a close that nobody asked for is reported as a loss.
    m_sessions[session->id] = session;
    co_return session;
}

QCoro::Task<Result<ConnectResult>> SessionRegistry::openConnection(ConnectionConfig config,
    std::function<void(const QString &url)> onAuthorizing, std::optional<AbortSignal> cancel)
{
    // An unset authMode counts as None, and a Stdio connection does not use OAuth whatever its
    // HTTP settings say.
    const bool oauth = config.transport != Transport::Stdio
        && config.http.authMode.value_or(AuthMode::None) == AuthMode::OAuth;
    std::shared_ptr<LoopbackOAuthProvider> provider;
    // Not one conditional expression: g++ 12 destroys the result of a co_await in one twice.
    Result<ConnectionSession *> session = unexpected(Error());
    // onAuthorizing and cancel matter only on this path. Without a cancel signal the connector
    // gets a fresh one that nobody here fires.
    if (oauth)
        session = co_await m_oauth->openConnection(
            std::move(config), std::move(onAuthorizing), cancel.value_or(AbortSignal()), &provider);
    else
        session = co_await openSession(std::move(config));
    if (!session)
        co_return unexpected(std::move(session).error());
    ConnectResult result;
    result.connectionId = (*session)->id;
    result.serverInfo = *(*session)->serverInfo;
    result.capabilities = (*session)->capabilities;
    result.instructions = (*session)->instructions;
    result.protocolVersion = (*session)->protocolVersion;
    result.supportedVersions = (*session)->supportedVersions;
    // Only the OAuth path can fill provider, so other connections leave result.oauth as it was
    // constructed.
    if (provider)
        result.oauth = provider->stored();
    co_return result;
}

QCoro::Task<> SessionRegistry::closeConnection(QString connectionId)
{
    // An unknown id is no error, so closing the same connection twice does nothing the second
    // time.
    const auto it = m_sessions.find(connectionId);
    if (it == m_sessions.end())
        co_return;
    QPointer<ConnectionSession> session = it->second;
    // Erased before the client is closed: the closed handler looks the id up, and finding it would
    // report this requested close as a lost connection. It also keeps new requests from finding a
    // session that is on its way out.
    m_sessions.erase(it);
    session->closed.abort(); // e.g. a sign-in for a wider scope that waits for the browser
    // Firing the signal can run code of those who wait on it, so the session is tested again
    // before its client is used.
    if (session && session->client())
        co_await session->client()->close();
    // Listeners may still want the final entries the process end brings; the object goes
    // once control is back in the event loop.
    if (session)
        session->deleteLater();
}

ConnectionSession *SessionRegistry::session(const QString &connectionId) const
{
    const auto it = m_sessions.find(connectionId);
    return it == m_sessions.end() ? nullptr : it->second;
}

QStringList SessionRegistry::connectionIds() const
{
    QStringList ids;
    for (const auto &[id, session] : m_sessions)
        ids << id;
    return ids;
}

QMetaObject::Connection SessionRegistry::subscribeSessionEvents(
    const QString &connectionId, QObject *context, EventListener listener)
{
    // The log so far is told first, synchronously, before the caller holds the returned
    // connection; new entries follow through the signal. An unknown id gives an empty connection,
    // which tests as false, and the listener is not called.
    ConnectionSession *target = session(connectionId);
    if (!target)
        return {};
    // One failing listener must not keep the entry from the others, nor end the emitter.
    const auto tell = [listener = std::move(listener)](const SharedEventEntry &entry) {
        try {
            listener(entry);
        } catch (const std::exception &error) {
            qWarning("A log listener failed: %s", error.what());
        } catch (...) {
            qWarning("A log listener failed.");
        }
    };
    for (const SharedEventEntry &entry : target->notifications())
        tell(entry);
    // Destroying the context ends the subscription without a call to disconnect.
    return QObject::connect(target, &ConnectionSession::eventAppended, context, tell);
}

QCoro::Task<Result<Json>> SessionRegistry::sendRequest(QString connectionId, QString method,
    std::optional<Json> params, std::optional<AbortSignal> cancel,
    McpClient::ProgressListener onProgress)
{
    auto shared = co_await sendRequestShared(std::move(connectionId), std::move(method),
        std::move(params), std::move(cancel), std::move(onProgress));
    if (!shared)
        co_return unexpected(std::move(shared).error());
    // The log shares the result object, so this variant has to copy it. For large results
    // sendRequestShared saves that copy.
    co_return Json(**shared);
}

QCoro::Task<Result<SharedJson>> SessionRegistry::sendRequestShared(QString connectionId,
    QString method, std::optional<Json> maybeParams, std::optional<AbortSignal> cancel,
    McpClient::ProgressListener onProgress)
{
    QPointer<ConnectionSession> session = this->session(connectionId);
    if (!session)
        co_return unexpected(requestError(connectionNotFoundText(), u"NO_CONNECTION"_s));

    // Params that are absent, null or anything else but an object become {}, since members are
    // added to them below.
    Json params
        = maybeParams && maybeParams->is_object() ? std::move(*maybeParams) : Json::object();
    Result<Json> result = unexpected(Error(u"Unsupported method: "_s + method));
    SharedJson sent; // the params of the last round as they went out, "_meta" and all
    bool relisted = false;
    // A server of the stateless revision may answer with requests of its own: each round is
    // answered and the request sent again with the answers, until it completes.
    for (int round = 1;; ++round) {
        // Looked up anew in each round, because the session may have gone while the last one
        // waited. With a null client dispatch answers "Not connected".
        McpClient *client = session ? session->client() : nullptr;
        // The claim goes by the id the next request will get. Nothing that suspends or sends may
        // come between reading it and the dispatch, or the claim would name another request.
        const qint64 firstId = client ? client->nextRequestId() : -1;
        if (client)
            session->claimRequest(firstId, method);
        result = co_await dispatch(client, method, params, cancel, onProgress);
        // May be null; the entries below then fall back to params, which lack what the client adds
        // on the way out.
        sent = session ? session->takeClaimed(firstId) : nullptr;
        // Such a server refuses a tool call whose mirrored parameters it misses or finds
        // changed. The tool list says which they are: it is read again (the transport learns
        // them from it) and the call sent once more.
        if (!result && !relisted && method == u"tools/call" && session && session->client()
            && session->client()->stateless()
            && result.error().code == StatelessEra::kHeaderMismatch
            && !(cancel && cancel->aborted())) {
            // Allows one repeat per call. A second mismatch skips this block, ends the loop at the
            // next test and is returned as the error.
            relisted = true;
            // The refused try needs an entry of its own, because the one written after the loop
            // holds only the last outcome.
            EventEntry refused;
            refused.direction = EventDirection::Outgoing;
            refused.method = method;
            refused.request = sent ? sent : std::make_shared<const Json>(params);
            refused.error = result.error();
            session->appendEvent(std::move(refused));
            QPointer<SessionRegistry> self(this);
            // This comes back into sendRequestShared with "tools/list". It cannot nest further, as
            // only "tools/call" leads to a relist.
            const bool listed = co_await relistTools(connectionId);
            if (!self)
                co_return unexpected(requestError(connectionNotFoundText(), u"NO_CONNECTION"_s));
            if (listed && session)
                continue;
            // The list could not be read again, so result still holds the mismatch and the caller
            // gets that.
            break;
        }
        // Without an input resolver a result that asks for input goes back to the caller as it is.
        if (!result || !McpClient::isInputRequired(*result) || !m_inputResolver || !session)
            break;
        EventEntry asked;
        asked.direction = EventDirection::Outgoing;
        asked.method = method;
        asked.request = sent ? sent : std::make_shared<const Json>(params);
        asked.response = std::make_shared<const Json>(*result);
        session->appendEvent(std::move(asked));
        // If the limit were 3, the first two requests for input would be answered and the third
        // would end the call. The entry above is written first, so the log shows the last question
        // too.
        if (round >= kMaxInputRounds) {
            result = unexpected(Error(u"The server asked for input "_s + QString::number(round)
                + u" times without finishing the request, so it was given up."_s));
            break;
        }
        QPointer<SessionRegistry> self(this);
        auto answers = co_await answerInputs(
            connectionId, jsonObjectMember(*result, "inputRequests"), cancel);
        if (!self)
            co_return unexpected(requestError(connectionNotFoundText(), u"NO_CONNECTION"_s));
        if (!answers) {
            result = unexpected(std::move(answers).error());
            break;
        }
        // Only the answers of the latest round are sent. The server's requestState is returned
        // unchanged; when a round brings none, the one from the round before is erased so that it
        // does not go out with the wrong answers.
        params["inputResponses"] = std::move(*answers);
        if (const Json *state = jsonMember(*result, "requestState"))
            params["requestState"] = *state;
        else
            params.erase("requestState");
    }

    // The session records the level, and below it the subscription, only after the server accepted
    // the request, so a refused one leaves its state as it was.
    if (result && session && method == u"logging/setLevel")
        session->logLevel = jsonStringMember(params, "level");
    if (result && session
        && (method == u"resources/subscribe" || method == u"resources/unsubscribe"))
        session->setSubscribed(jsonStringMember(params, "uri"), method == u"resources/subscribe");

    // The log and the caller share the result.
    SharedJson response;
    // Empties result on success. From here on only result.error() may be read, and only while
    // response is null.
    if (result)
        response = std::make_shared<const Json>(std::move(*result));
    EventEntry entry;
    entry.direction = EventDirection::Outgoing;
    entry.method = method;
    // Moves from sent or params, so neither may be read after this.
    entry.request = sent ? std::move(sent) : std::make_shared<const Json>(std::move(params));
    if (response)
        entry.response = response;
    else
        entry.error = result.error();
    if (session)
        session->appendEvent(std::move(entry));

    // The caller gets the message under the request error's name; the code and data of the
    // original error stay in the log entry.
    if (!response)
        co_return unexpected(requestError(result.error().message));
    co_return response;
}

// inputRequests is a reference that is read again after each wait, so the caller has to keep the
// value alive until the task ends. sendRequestShared does so by awaiting the call in the same
// expression.
QCoro::Task<Result<Json>> SessionRegistry::answerInputs(
    QString connectionId, const Json &inputRequests, std::optional<AbortSignal> cancel)
{
    QPointer<SessionRegistry> self(this);
    // Every question is put to the user: a server may not bury them in questions.
    if (inputRequests.size() > size_t(kMaxInputsPerRound))
        co_return unexpected(
            Error(u"The server asked for "_s + QString::number(inputRequests.size())
                + u" inputs at once (at most "_s + QString::number(kMaxInputsPerRound)
                + u" are answered), so the request was given up."_s));
    Json answers = Json::object();
    // Answers are returned only when every request has one; the first failure drops those already
    // given and ends the whole request.
    for (const auto &[key, request] : inputRequests.items()) {
        QStringList problems;
        std::optional<Json> checked = ResultShapes::inputRequest()->check(request, problems);
        if (!checked)
            co_return unexpected(Error(u"The server asked for input the client cannot give ("_s
                + QString::fromStdString(key) + u": "_s + problems.join(u"; "_s) + u")."_s));
        if (checked->at("method") == "roots/list") {
            answers[key] = {{"roots", Json::array()}}; // the workbench shares no folders
            continue;
        }
        // Tested before each question, so that a cancelled request does not put another one to the
        // user.
        if (cancel && cancel->aborted())
            co_return unexpected(Error(McpClient::cancelledText()));
        auto answer = co_await m_inputResolver(connectionId, QString::fromStdString(key), *checked);
        // The next pass reads m_inputResolver again, which must not happen once the registry is
        // gone.
        if (!self)
            co_return unexpected(Error(u"Connection closed"_s));
        if (!answer)
            co_return unexpected(std::move(answer).error());
        answers[key] = std::move(*answer);
    }
    co_return answers;
}

// Reads the whole tool list again (each page in the log), for what the transport learns from
// it; false when a page failed or the pages never end.
QCoro::Task<bool> SessionRegistry::relistTools(QString connectionId)
{
    QPointer<SessionRegistry> self(this);
    Json params = Json::object();
    std::set<std::string> cursors;
    for (int page = 0; page < kMaxRelistPages; ++page) {
        auto listed = co_await sendRequestShared(connectionId, u"tools/list"_s, params);
        if (!self || !listed)
            co_return false;
        const Json *next = jsonMember(**listed, "nextCursor");
        // A page without a cursor, or with one that is not a string, is the last page.
        if (!next || !next->is_string())
            co_return true;
        // A cursor seen before means the server goes in circles: with cursors A, B, A the third
        // page ends the reading as failed.
        if (!cursors.insert(next->get<std::string>()).second)
            co_return false;
        params = Json {{"cursor", *next}};
    }
    // The page limit was reached while the server still offered a further cursor.
    co_return false;
}

QCoro::Task<Result<Json>> SessionRegistry::dispatch(McpClient *client, QString method, Json params,
    std::optional<AbortSignal> cancel, McpClient::ProgressListener onProgress)
{
    // Only what the protocol defines for each method is passed on; the rest of a multi
    // round-trip request's answers ride along.
    const auto withInput = [&params](Json out) {
        // Used for tools/call, resources/read and prompts/get, whose params are cut down to the
        // known members first. A member that is absent is not added, so a first round goes out
        // without either.
        for (const char *name : {"inputResponses", "requestState"})
            if (const Json *member = jsonMember(params, name))
                out[name] = *member;
        return out;
    };
    // This error stands when no branch below matches the method. The list methods and
    // completion/complete pass the params on whole; only tools/call is given cancel and
    // onProgress.
    Result<Json> result = unexpected(Error(u"Unsupported method: "_s + method));
    if (!client)
        result = unexpected(Error(u"Not connected"_s));
    else if (method == u"tools/list")
        result = co_await client->listTools(params);
    else if (method == u"tools/call")
        result = co_await client->callTool(
            withInput(nameAndArguments(params)), std::move(cancel), std::move(onProgress));
    else if (method == u"resources/list")
        result = co_await client->listResources(params);
    else if (method == u"resources/templates/list")
        result = co_await client->listResourceTemplates(params);
    else if (method == u"resources/read")
        result = co_await client->readResource(withInput(withOnly(params, "uri")));
    else if (method == u"resources/subscribe")
        result = co_await client->subscribeResource(withOnly(params, "uri"));
    else if (method == u"resources/unsubscribe")
        result = co_await client->unsubscribeResource(withOnly(params, "uri"));
    else if (method == u"prompts/list")
        result = co_await client->listPrompts(params);
    else if (method == u"prompts/get")
        result = co_await client->getPrompt(withInput(nameAndArguments(params)));
    else if (method == u"completion/complete")
        result = co_await client->complete(params);
    else if (method == u"logging/setLevel")
        result = co_await client->setLoggingLevel(withOnly(params, "level"));
    else if (method == u"ping")
        result = co_await client->ping();
    else if (method == u"server/discover")
        result = co_await client->request(method, Json::object(), ResultShapes::discover());
    co_return result;
}

} // namespace Ostrakon::Core
