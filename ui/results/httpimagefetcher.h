#pragma once

#include "docview/markdownviewer.h"

namespace Ostrakon::Platform {
class HttpClient;
}

namespace Ostrakon::Gui {

// Fetches a document's pictures through the program's HTTP client (http and https only, as its
// permission table allows), at most MarkdownViewer::kImageLimit bytes each; a picture that fails
// or is too large comes back empty, and its alternative text stays.
Docview::MarkdownViewer::ImageFetcher httpImageFetcher(Platform::HttpClient *http);

} // namespace Ostrakon::Gui
