#pragma once

#include "core/json.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

namespace Ostrakon::Gui {

// A list of content items, 0.75rem apart; "No content returned." when there are none.
class ContentList : public QWidget
{
    Q_OBJECT
public:
    // `blocks`: the list, or null when absent.
    ContentList(const Core::Json &blocks, const RenderContext &context, QWidget *parent = nullptr);
};

} // namespace Ostrakon::Gui
