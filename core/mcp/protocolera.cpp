#include "protocolera.h"

#include "base/detachedtask.h"
#include "core/mcp/mcpclient.h"
#include "core/mcp/resultshapes.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

QCoro::Task<Result<Handshake>> StatefulEra::handshake(McpClient &client)
{
    QPointer<McpClient> self(&client);
    Handshake done;
    done.method = u"initialize"_s;
    done.request = {{"protocolVersion", McpClient::kProtocolVersion},
        {"capabilities", {{"roots", {{"listChanged", true}}}}},
        {"clientInfo", {{"name", McpClient::kClientName}, {"version", McpClient::kClientVersion}}}};
    auto result = co_await client.request(done.method, done.request, ResultShapes::initialize());
    if (!result)
        co_return unexpected(std::move(result).error());
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));

    done.protocolVersion = jsonToQString(result->at("protocolVersion"));
    if (!McpClient::supportedProtocolVersions().contains(done.protocolVersion))
        co_return unexpected(
            Error(u"Server's protocol version is not supported: "_s + done.protocolVersion));
    done.capabilities = result->at("capabilities");
    done.serverInfo = result->at("serverInfo");
    if (const auto instructions = result->find("instructions"); instructions != result->end())
        done.instructions = jsonToQString(*instructions);
    done.response = {{"capabilities", done.capabilities}, {"serverInfo", done.serverInfo},
        {"instructions", done.instructions ? Json(toStdString(*done.instructions)) : Json()}};
    if (McpTransport *transport = client.transport())
        transport->setProtocolVersion(done.protocolVersion);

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
        if (!opened && client && transport)
            client->reportError(opened.error());
    };
    runDetached(open(&client, client.transport()), u"the standalone event stream"_s);
}

void StatelessEra::decorate(Json &message) const
{
    if (!message.contains("method"))
        return;
    Json &params = message["params"];
    if (!params.is_object())
        params = Json::object();
    Json &meta = params["_meta"];
    if (!meta.is_object())
        meta = Json::object();
    meta["io.modelcontextprotocol/protocolVersion"] = kVersion;
    meta["io.modelcontextprotocol/clientCapabilities"] = Json::object();
    meta["io.modelcontextprotocol/clientInfo"]
        = {{"name", McpClient::kClientName}, {"version", McpClient::kClientVersion}};
}

Error StatelessEra::explained(Error error)
{
    // A server of this revision that speaks other versions of it.
    if (error.code == -32022) {
        QStringList supported;
        const Json *list = error.data ? jsonMember(*error.data, "supported") : nullptr;
        if (list && list->is_array())
            for (const Json &version : *list)
                supported << jsonToQString(version);
        error.message = u"The server does not speak protocol version "_s
            + QLatin1StringView(kVersion)
            + (supported.isEmpty() ? u"."_s : u"; it speaks "_s + supported.join(u", "_s) + u"."_s);
    } else if (error.code == -32601) {
        error.message
            = u"The server does not answer server/discover, so it does not speak protocol version "_s
            + QLatin1StringView(kVersion)
            + u". Connect with protocol 2025-11-25 (or automatic) instead."_s;
    }
    return error;
}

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
    done.capabilities = result.at("capabilities");
    const Json &meta = jsonObjectMember(result, "_meta");
    const Json &info = jsonObjectMember(meta, "io.modelcontextprotocol/serverInfo");
    done.serverInfo = info.contains("name") && info.at("name").is_string()
        ? info
        : Json {{"name", ""}, {"version", ""}};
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
    if (!result)
        co_return unexpected(explained(std::move(result).error()));
    co_return fromDiscover(client, *result);
}

void DetectingEra::decorate(Json &message) const
{
    m_chosen->decorate(message);
}

void DetectingEra::begin(McpClient &client)
{
    if (m_chosen == &m_stateful)
        m_stateful.begin(client);
}

QCoro::Task<Result<Handshake>> DetectingEra::handshake(McpClient &client)
{
    QPointer<McpClient> self(&client);
    // A server of the older revision may ignore a request it does not know: the probe is
    // given up after a while.
    const AbortSignal giveUp;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [giveUp] { giveUp.abort(); });
    timer.start(kProbeMs);
    auto probe = co_await client.request(
        u"server/discover"_s, Json::object(), ResultShapes::discover(), giveUp);
    timer.stop();
    if (!self)
        co_return unexpected(Error(u"Connection closed"_s));
    if (probe)
        co_return StatelessEra::fromDiscover(client, *probe);
    if (probe.error().code == -32022)
        co_return unexpected(StatelessEra::explained(std::move(probe).error())); // no fallback
    if (!client.transport())
        co_return unexpected(std::move(probe).error()); // the connection itself ended
    m_chosen = &m_stateful;
    co_return co_await m_stateful.handshake(client);
}

} // namespace Ostrakon::Core
