#pragma once

#include "core/json.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

namespace Ostrakon::Gui {

// The Result section of a tool call: the heading (with "isError" when the tool failed), the
// content, and the structured content when the call succeeded.
class ToolResultSection : public QWidget
{
    Q_OBJECT
public:
    ToolResultSection(
        const Core::Json &result, const RenderContext &context, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
