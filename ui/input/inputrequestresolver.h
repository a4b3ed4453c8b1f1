#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace Ostrakon::Core {
class SessionRegistry;
}
namespace Ostrakon::Platform {
class UrlOpener;
}

namespace Ostrakon::Gui {

class Theme;

// Answers the requests servers send back in their results (questions for the user, model
// turns) with dialogs over the window, one at a time, for as long as it lives.
class InputRequestResolver : public QObject
{
    Q_OBJECT
public:
    InputRequestResolver(Core::SessionRegistry *registry, Theme *theme,
        Platform::UrlOpener *urlOpener, QWidget *window);
    ~InputRequestResolver() override;

    QCoro::Task<Core::Result<Core::Json>> resolve(Core::Json inputRequest);
    static QString declinedSamplingText();

private:
    QPointer<Core::SessionRegistry> m_registry;
    Theme *m_theme;
    Platform::UrlOpener *m_urlOpener;
    QPointer<QWidget> m_window;
};

} // namespace Ostrakon::Gui
