#include "protocolera.h"

#include "base/detachedtask.h"
#include "core/mcp/mcpclient.h"
#include "core/mcp/resultshapes.h"

#include <QPointer>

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

} // namespace Ostrakon::Core
