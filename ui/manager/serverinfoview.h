#pragma once

#include "core/store/connectionconfig.h"
#include "docview/markdownviewer.h"

#include <QWidget>

namespace Ostrakon::Gui {

class Theme;

// What a live connection's server says about itself: its name and version, capabilities,
// instructions and the raw capabilities. A connection that is not connected shows the
// placeholders.
class ServerInfoView : public QWidget
{
    Q_OBJECT
public:
    // `openLink` opens the links of the server's instructions (nothing opens without it).
    ServerInfoView(const Core::ConnectionRuntime &runtime, Theme *theme,
        Docview::MarkdownViewer::LinkOpener openLink = {},
        Docview::MarkdownViewer::ImageFetcher fetchImage = {}, QWidget *parent = nullptr);
    QStringList visibleTexts() const;
};

} // namespace Ostrakon::Gui
