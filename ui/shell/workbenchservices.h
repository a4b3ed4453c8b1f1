#pragma once

#include "ui/results/rendercontext.h"

namespace Ostrakon::Core {
class ActiveConnectionGateway;
class ConnectionStore;
class SessionRegistry;
} // namespace Ostrakon::Core

namespace Ostrakon::Platform {
class HttpClient;
class UrlOpener;
} // namespace Ostrakon::Platform

namespace Ostrakon::Gui {

class ExplorerMemory;
class Theme;

// What the views of the workbench work with, handed down from the composition root. All are
// owned there and outlive the page; the URL opener may be absent (tests).
struct WorkbenchServices {
    Core::ConnectionStore *store = nullptr;
    Core::SessionRegistry *registry = nullptr;
    Core::ActiveConnectionGateway *gateway = nullptr;
    Theme *theme = nullptr;
    Platform::UrlOpener *urlOpener = nullptr;
    Platform::HttpClient *httpClient = nullptr; // documents' pictures
    ExplorerMemory *memory = nullptr; // made by the explorer view when not given
};

// What results and documents are drawn with: the theme, links opened through the URL opener
// (only what its permission table allows), pictures fetched over HTTP.
RenderContext renderContext(const WorkbenchServices &services);

} // namespace Ostrakon::Gui
