/*
 * Builds the drawing context from the workbench's services; an absent service leaves its hook at
 * the default.
 */
#include "workbenchservices.h"

#include "platform/urlopener.h"
#include "ui/results/httpimagefetcher.h"

namespace Ostrakon::Gui {

RenderContext renderContext(const WorkbenchServices &services)
{
    RenderContext context;
    context.theme = services.theme;
    if (Platform::UrlOpener *opener = services.urlOpener) {
        // The lambda keeps the raw pointer, so the opener must outlive the context.
        context.openLink = [opener](const QString &address) {
            if (auto opened = opener->open(address); !opened)
                qWarning("A link was not opened: %s", qPrintable(opened.error()));
        };
    }
    if (services.httpClient)
        context.fetchImage = httpImageFetcher(services.httpClient);
    return context;
}

} // namespace Ostrakon::Gui
