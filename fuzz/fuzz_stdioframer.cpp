// The stdio transport's framing: a server's standard output in chunks of any size, lines of
// JSON-RPC, over-long lines (the bound lowered to 4 KiB here), invalid UTF-8.
#include "core/transports/hoststdiotransport.h"
#include "fuzz/fuzzsupport.h"

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    HostStdioTransport::Options options;
    options.command = QStringLiteral("node");
    HostStdioTransport transport(nullptr, options, nullptr, 4096);
    int delivered = 0;
    QObject::connect(&transport, &McpTransport::messageReceived, &transport,
        [&delivered](Json &) { ++delivered; });
    while (!input.empty()) {
        const size_t chunk = 1 + input.byte() % 64;
        const std::string_view bytes = input.take(chunk);
        transport.handleStdout(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    return 0;
}
