#pragma once

#include "core/json.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

namespace Ostrakon::Gui {

// One content item of a result: text (as Markdown, or as JSON when it is JSON), an image, an
// audio player, a resource link card, an embedded resource, or the item as JSON.
class ContentBlockView : public QWidget
{
    Q_OBJECT
public:
    ContentBlockView(
        const Core::Json &block, const RenderContext &context, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
