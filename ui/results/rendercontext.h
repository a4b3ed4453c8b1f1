#pragma once

#include <functional>

class QString;

namespace Ostrakon::Gui {

class Theme;

// What the result renderers draw with: the theme, and how a document's link is opened.
struct RenderContext {
    Theme *theme = nullptr;
    std::function<void(const QString &address)> openLink;
};

} // namespace Ostrakon::Gui
