// The Server-Sent Events parser, fed in chunks of random sizes (a CR and its LF may arrive apart).
#include "core/transports/sseparser.h"
#include "fuzz/fuzzsupport.h"

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    SseParser parser;
    size_t events = 0;
    parser.onEvent = [&events](const SseEvent &event) { events += size_t(event.data.size()) + 1; };
    parser.onRetry = [](int ms) {
        if (ms < 0)
            __builtin_trap();
    };
    while (!input.empty()) {
        const std::string_view chunk = input.take(1 + input.byte() % 32);
        parser.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
    }
    return 0;
}
