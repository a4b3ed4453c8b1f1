#pragma once

#include <functional>

class QByteArray;
class QObject;
class QString;

namespace Ostrakon::Gui {

class Theme;

// What the result renderers draw with: the theme, and how a document's link is opened.
struct RenderContext {
    Theme *theme = nullptr;
    std::function<void(const QString &address)> openLink;
    // Fetches a document's picture (see MarkdownViewer::ImageFetcher); none: alternative texts.
    std::function<void(const QString &address, QObject *context,
        std::function<void(const QByteArray &bytes)> done)>
        fetchImage;
};

} // namespace Ostrakon::Gui
