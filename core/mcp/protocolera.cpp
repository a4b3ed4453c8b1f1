/*
 * Settles which MCP revision a connection speaks and turns that revision's opening exchange into a
 * Handshake. StatefulEra sends initialize and then notifications/initialized; StatelessEra asks
 * server/discover and stamps requests and notifications with _meta fields; DetectingEra holds one
 * of each, points m_chosen at the one in use and forwards decorate and begin to it. The handshake
 * has to succeed before begin, because detection makes its choice there. The coroutines hold a
 * QPointer to the client and test it after waiting, since the client may be destroyed meanwhile.
 */
#include "protocolera.h"

#include "base/detachedtask.h"
#include "core/mcp/jsonrpcmessage.h"
#include "core/mcp/mcpclient.h"
#include "core/mcp/mcperror.h"
#include "core/mcp/resultshapes.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

QString describeRevision(const QString &version)
{
    // Without a version there is nothing to label. Any version other than the stateless one is
    // called stateful, so "2025-11-25" becomes "2025-11-25 (stateful)".
    if (version.isEmpty())
        return {};
    return version
        + (version == QLatin1StringView(StatelessEra::kVersion) ? u" (stateless)"_s
                                                                : u" (stateful)"_s);
}

QCoro::Task<Result<Handshake>> StatefulEra::handshake(McpClient &client)
{
    QPointer<McpClient> self(&client);
    Handshake done;
    done.method = u"initialize"_s;
    done.request = {{"protocolVersion", McpClient::kProtocolVersion},
        {"capabilities", {{"roots", {{"listChanged", true}}}}},
        {"clientInfo", {{"name", McpClient::kClientName}, {"version", McpClient::kClientVersion}}}};
    // The shape check matters below: at() has no fallback for a missing member, so the reads of
    // protocolVersion, capabilities and serverInfo rely on it.
    auto result = co_await client.request(done.method, done.request, ResultShapes::initialize());
    if (!result)
        co_return unexpected(std::move(result).error());
    // From here on the client reference is used again, so it must still be alive. The error return
    // above touches only the local result.
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));

    done.protocolVersion = jsonToQString(result->at("protocolVersion"));
    // The server may answer with another version than the one proposed; it is accepted as long as
    // the client's list has it. Otherwise the handshake ends before the transport is told of any
    // version.
    if (!McpClient::supportedProtocolVersions().contains(done.protocolVersion))
        co_return unexpected(
            Error(u"Server's protocol version is not supported: "_s + done.protocolVersion));
    done.capabilities = result->at("capabilities");
    done.serverInfo = result->at("serverInfo");
    if (const auto instructions = result->find("instructions"); instructions != result->end())
        done.instructions = jsonToQString(*instructions);
    // Rebuilt from the fields kept above, not a copy of the whole answer. Missing instructions are
    // written as null, so the key is present either way.
    done.response = {{"capabilities", done.capabilities}, {"serverInfo", done.serverInfo},
        {"instructions", done.instructions ? Json(toStdString(*done.instructions)) : Json()}};
    // Done before the notification below, so that the transport already knows the agreed version
    // when that message goes out.
    if (McpTransport *transport = client.transport())
        transport->setProtocolVersion(done.protocolVersion);

    // The handshake counts as done only once this is sent: a failure here fails it even though the
    // server's answer was good.
    if (auto sent = co_await client.notify(u"notifications/initialized"_s); !sent)
        co_return unexpected(std::move(sent).error());
    co_return done;
}

void StatefulEra::begin(McpClient &client)
{
    // The server's own stream, where the transport has one. Its failure is logged; the
    // connection stands without it.
    const auto open
        = [](QPointer<McpClient> client, QPointer<McpTransport> transport) -> QCoro::Task<> {
        if (!transport)
            co_return;
        auto opened = co_await transport->openServerStream();
        // Either object may have gone during the wait. A failure is reported only while both still
        // exist.
        if (!opened && client && transport)
            client->reportError(opened.error());
    };
    // Not waited for. The lambda captures nothing and gets its guards as arguments, which live in
    // the coroutine's frame; captures would be lost with the lambda when begin returns.
    runDetached(open(&client, client.transport()), u"the standalone event stream"_s);
}

void StatelessEra::decorate(Json &message) const
{
    // Requests and notifications carry a method; a response such as {"id": 1, "result": {}} does
    // not and passes unchanged.
    if (!message.contains("method"))
        return;
    Json &meta = paramsMeta(message);
    meta["io.modelcontextprotocol/protocolVersion"] = kVersion;
    meta["io.modelcontextprotocol/clientCapabilities"] = clientCapabilities();
    meta["io.modelcontextprotocol/clientInfo"]
        = {{"name", McpClient::kClientName}, {"version", McpClient::kClientVersion}};
    if (!m_logLevel.isEmpty())
        meta["io.modelcontextprotocol/logLevel"] = toStdString(m_logLevel);
}

// Built once and handed out as a copy, so every decorated message declares the same capabilities.
Json StatelessEra::clientCapabilities()
{
    static const Json capabilities
        = {{"elicitation", {{"form", Json::object()}, {"url", Json::object()}}},
            {"sampling", Json::object()}, {"roots", Json::object()}};
    return capabilities;
}

// Codes that show the server speaks the stateless revision. DetectingEra::probe takes them as a
// reason not to fall back to initialize.
bool StatelessEra::isStatelessError(int code)
{
    return code == kHeaderMismatch || code == -32021 || code == kUnsupportedVersion;
}

// Gives an empty list when the error has no data, no "supported" member or one that is no array.
// Entries that are not strings are skipped: ["2025-11-25", 5] yields one version.
QStringList StatelessEra::supportedVersionsOf(const Error &error)
{
    QStringList supported;
    const Json *list = error.data ? jsonMember(*error.data, "supported") : nullptr;
    if (list && list->is_array())
        for (const Json &version : *list)
            if (version.is_string())
                supported << jsonToQString(version);
    return supported;
}

// Replaces only the message; code and data stay, so callers can still branch on them. An error
// with none of the codes below comes back unchanged.
Error StatelessEra::explained(Error error)
{
    // Taken before the message is overwritten, since the new texts quote it.
    const QString said
        = error.message.isEmpty() ? QString() : u" (the server said: "_s + error.message + u")"_s;
    if (error.code == kHeaderMismatch) {
        error.message
            = u"The server refused the request because its HTTP headers and its body disagree"_s
            + said + u". Check the connection's custom headers, or tell the server's developer."_s;
        return error;
    }
    if (error.code == -32021) {
        QStringList needed;
        const Json *required
            = error.data ? jsonMember(*error.data, "requiredCapabilities") : nullptr;
        // The names are the keys of the object: {"sampling": {}} adds " (sampling)" to the text.
        // The values are not looked at.
        if (required && required->is_object())
            for (const auto &[name, value] : required->items())
                needed << QString::fromStdString(name);
        error.message = u"The server needs a client capability this request did not declare"_s
            + (needed.isEmpty() ? QString() : u" ("_s + needed.join(u", "_s) + u")"_s) + said
            + u"."_s;
        return error;
    }
    // A server of this revision that speaks other versions of it.
    if (error.code == kUnsupportedVersion) {
        const QStringList supported = supportedVersionsOf(error);
        const Json *requested = error.data ? jsonMember(*error.data, "requested") : nullptr;
        // An error that does not name the refused version is taken to mean the one this era asks
        // for.
        const QString refused = requested && requested->is_string() ? jsonToQString(*requested)
                                                                    : QLatin1StringView(kVersion);
        if (supported.contains(refused))
            error.message = u"The server refused protocol version "_s + refused
                + u" although it says it speaks "_s + supported.join(u", "_s)
                + u". Tell the server's developer."_s;
        else
            error.message = u"The server does not speak protocol version "_s + refused
                + (supported.isEmpty() ? u"."_s
                                       : u"; it speaks "_s + supported.join(u", "_s) + u"."_s);
    } else if (error.code == -32601) {
        // DetectingEra does not bring this code here: for it, the same answer is a reason to try
        // the stateful handshake.
        error.message
            = u"The server does not answer server/discover, so it does not speak protocol version "_s
            + QLatin1StringView(kVersion)
            + u". Connect with protocol 2025-11-25 (or automatic) instead."_s;
    }
    return error;
}

// Shared by StatelessEra and DetectingEra. It does not wait, so a caller that has just checked the
// client may pass it by reference. The at() reads rely on the result having passed the discover
// shape.
Result<Handshake> StatelessEra::fromDiscover(McpClient &client, const Json &result)
{
    Handshake done;
    done.method = u"server/discover"_s;
    done.request = Json::object();
    QStringList supported;
    for (const Json &version : result.at("supportedVersions"))
        supported << jsonToQString(version);
    if (!supported.contains(QLatin1StringView(kVersion)))
        return unexpected(Error(u"The server does not speak protocol version "_s
            + QLatin1StringView(kVersion) + u"; it speaks "_s + supported.join(u", "_s) + u"."_s));
    done.protocolVersion = QLatin1StringView(kVersion);
    done.supportedVersions = supported;
    done.capabilities = result.at("capabilities");
    const Json &meta = jsonObjectMember(result, "_meta");
    const Json &info = jsonObjectMember(meta, "io.modelcontextprotocol/serverInfo");
    // The server's name is optional in this revision. Without a string name, empty texts stand in,
    // so that readers of serverInfo still find both keys.
    done.serverInfo = info.contains("name") && info.at("name").is_string()
        ? info
        : Json {{"name", ""}, {"version", ""}};
    // Instructions of another type are ignored and do not fail the handshake.
    if (const auto instructions = result.find("instructions");
        instructions != result.end() && instructions->is_string())
        done.instructions = jsonToQString(*instructions);
    done.response = {{"supportedVersions", result.at("supportedVersions")},
        {"capabilities", done.capabilities}, {"serverInfo", done.serverInfo},
        {"instructions", done.instructions ? Json(toStdString(*done.instructions)) : Json()}};
    if (McpTransport *transport = client.transport())
        transport->setProtocolVersion(done.protocolVersion);
    return done;
}

QCoro::Task<Result<Handshake>> StatelessEra::handshake(McpClient &client)
{
    QPointer<McpClient> self(&client);
    auto result
        = co_await client.request(u"server/discover"_s, Json::object(), ResultShapes::discover());
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));
    // Refused with a list that holds this very version: asked once more.
    if (!result && result.error().code == kUnsupportedVersion
        && supportedVersionsOf(result.error()).contains(QLatin1StringView(kVersion))) {
        // A single repeat, not a loop: a server that refuses again gets its error explained below.
        result = co_await client.request(
            u"server/discover"_s, Json::object(), ResultShapes::discover());
        if (!self)
            co_return unexpected(Error(u"Connection closed"_s));
    }
    if (!result)
        co_return unexpected(explained(std::move(result).error()));
    co_return fromDiscover(client, *result);
}

void DetectingEra::decorate(Json &message) const
{
    // The handshake sets m_chosen before each attempt, so messages decorated during it already
    // take the form of the revision being tried.
    m_chosen->decorate(message);
}

void DetectingEra::begin(McpClient &client)
{
    if (m_chosen == &m_stateful)
        m_stateful.begin(client);
    else
        m_stateless.begin(client);
}

void StatelessEra::begin(McpClient &client)
{
    // The one notification stream of the connection, for the lists the server says change.
    // Its failure is logged; the connection stands without it.
    const auto open = [](QPointer<McpClient> client) -> QCoro::Task<> {
        if (!client)
            co_return;
        auto listening = co_await client->listen();
        // A connection closed while the stream was opening is an ordinary end and is not reported.
        if (!listening && client && listening.error().code != ErrorCode::ConnectionClosed)
            client->reportError(listening.error());
    };
    runDetached(open(&client), u"the notification stream"_s);
}

// Decides whether a failed attempt at one revision justifies trying the other. Code -32601 does,
// 401 does not. Errors without a code are told apart by their text, so the "Invalid result for "
// prefix must stay in step with the message the client produces.
bool DetectingEra::answeredOrSilent(const Error &error)
{
    // A server of the older revision answers the probe with an error, with something that is
    // no discovery result, or not at all. A refused sign-in or a failed network is no answer:
    // the handshake would fail the same way.
    if (!error.code)
        return error.message.startsWith(u"Invalid result for "_s)
            || error.message == McpClient::cancelledText();
    return *error.code != 401 && *error.code != 403;
}

QCoro::Task<Result<Handshake>> DetectingEra::handshake(McpClient &client)
{
    if (m_start == Start::Probe)
        co_return co_await probe(client, true);
    QPointer<McpClient> self(&client);
    m_chosen = &m_stateful;
    auto stateful = co_await m_stateful.handshake(client);
    // The order matters: self is tested before client is touched. A lost transport rules out a
    // second attempt.
    if (stateful || !self || !client.transport() || !answeredOrSilent(stateful.error()))
        co_return stateful;
    // The server answered, but not as before: it may have moved to the stateless revision.
    m_chosen = &m_stateless;
    // No general fallback this time, because the stateful handshake has just failed.
    auto probed = co_await probe(client, false);
    if (probed || !self)
        co_return probed;
    co_return stateful; // the first failure says best what went wrong
}

// With fallBack, a server that seems not to know the probe is given the stateful handshake. The
// retried flag limits the recursion to one repeat.
QCoro::Task<Result<Handshake>> DetectingEra::probe(McpClient &client, bool fallBack, bool retried)
{
    QPointer<McpClient> self(&client);
    m_chosen = &m_stateless;
    // A server of the older revision may ignore a request it does not know: the probe is
    // given up after a while.
    const AbortSignal giveUp;
    QTimer timer;
    timer.setSingleShot(true);
    // The signal captured here is the one given to the request. When it fires, the request fails
    // with cancelledText(), which answeredOrSilent counts as silence.
    QObject::connect(&timer, &QTimer::timeout, &timer, [giveUp] { giveUp.abort(); });
    timer.start(kProbeMs);
    auto probe = co_await client.request(
        u"server/discover"_s, Json::object(), ResultShapes::discover(), giveUp);
    // The timer lives until this coroutine ends, which may include a whole fallback handshake, so
    // it is stopped once the probe is over.
    timer.stop();
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));
    if (probe)
        co_return StatelessEra::fromDiscover(client, *probe);
    if (probe.error().code == StatelessEra::kUnsupportedVersion) {
        // The server names the versions it speaks: the newest that both sides speak is used,
        // once.
        const QStringList supported = StatelessEra::supportedVersionsOf(probe.error());
        if (supported.contains(QLatin1StringView(StatelessEra::kVersion)) && !retried)
            co_return co_await this->probe(client, fallBack, true);
        // One shared version is enough. With ["2025-11-25"] the stateful handshake follows even
        // when fallBack is false, since the server itself named that version.
        const bool statefulShared
            = std::any_of(supported.cbegin(), supported.cend(), [](const QString &version) {
                  return McpClient::supportedProtocolVersions().contains(version);
              });
        if (statefulShared && client.transport()) {
            m_chosen = &m_stateful;
            co_return co_await m_stateful.handshake(client);
        }
    }
    // A version refusal with nothing in common also ends here, with the server's versions listed
    // in the text.
    if (probe.error().code && StatelessEra::isStatelessError(*probe.error().code))
        co_return unexpected(StatelessEra::explained(std::move(probe).error())); // no fallback
    if (!client.transport() || !fallBack || !answeredOrSilent(probe.error()))
        co_return unexpected(std::move(probe).error()); // the connection itself failed
    // Switched before the handshake, so that initialize is not stamped with the stateless _meta
    // fields.
    m_chosen = &m_stateful;
    co_return co_await m_stateful.handshake(client);
}

} // namespace Ostrakon::Core
