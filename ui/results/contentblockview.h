#pragma once

#include "core/json.h"
#include "ui/results/jsondetection.h"
#include "ui/results/rendercontext.h"

#include <QWidget>

namespace Ostrakon::Gui {

// One content item of a result: text (as Markdown, or as JSON when it is JSON), an image, an
// audio player, a resource link card, an embedded resource, or the item as JSON.
class ContentBlockView : public QWidget
{
    Q_OBJECT
public:
    // Texts longer than this are looked at off the main thread (the view says so meanwhile).
    static constexpr qsizetype kDetectInline = 1024 * 1024;

    ContentBlockView(
        const Core::Json &block, const RenderContext &context, QWidget *parent = nullptr);

signals:
    // A long text item has been read and is shown.
    void ready();

private:
    void showText(const QString &text, JsonDetection detected, const RenderContext &context);
};

} // namespace Ostrakon::Gui
