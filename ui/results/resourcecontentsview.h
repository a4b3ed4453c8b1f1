#pragma once

#include "core/json.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

namespace Ostrakon::Gui {

// The contents of a resource: one card per entry, with its address and type, and its text as
// Markdown, the size of its binary content, or the entry as JSON. "Empty resource." when none.
class ResourceContentsView : public QWidget
{
    Q_OBJECT
public:
    ResourceContentsView(
        const Core::Json &contents, const RenderContext &context, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
