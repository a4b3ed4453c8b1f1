#pragma once

#include "core/json.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

#include <optional>

namespace Ostrakon::Gui {

// The Result section of a tool call: the heading (with "isError" when the tool failed), the
// content, and the structured content when the call succeeded.
class ToolResultSection : public QWidget
{
    Q_OBJECT
public:
    // `durationMs`: how long the call took, shown beside the heading.
    ToolResultSection(const Core::Json &result, const RenderContext &context,
        std::optional<qint64> durationMs = std::nullopt, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
