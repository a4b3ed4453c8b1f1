#pragma once

namespace Ostrakon::Platform {

class HttpClient;
class LoopbackListener;
class ProcessRunner;
class UrlOpener;

// The platform services a connection may use, owned by whoever composes the program. The
// browser and the loopback listener are absent where no one can authorize (scripts, tests).
struct PlatformServices {
    ProcessRunner *processRunner = nullptr;
    HttpClient *httpClient = nullptr;
    UrlOpener *urlOpener = nullptr;
    LoopbackListener *loopbackListener = nullptr;
};

} // namespace Ostrakon::Platform
