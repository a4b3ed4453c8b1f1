/*
 * Turns a server's request for input into a dialog and the dialog's outcome into a reply. The
 * constructor hands the session registry a callback that leads to resolve(), which picks the
 * dialog by the request's method, suspends until it ends and reads its response. Dialogs are held
 * through QPointer, since their window may destroy them during the wait.
 */
#include "inputrequestresolver.h"

#include "base/deferred.h"
#include "core/session/sessionregistry.h"
#include "ui/input/elicitationdialog.h"
#include "ui/input/samplingdialog.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// Waits for the dialog to end, however it ends (its window may close under it).
QCoro::Task<> finished(QDialog *dialog)
{
    // The slots hold copies of done, which resolve the same wait. A dialog that finished normally
    // also emits destroyed() once resolve() has disposed of it, so done gets a second, late
    // resolve. Both connections are made before open(), which returns at once.
    Deferred<bool> done;
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int) { done.resolve(true); });
    QObject::connect(dialog, &QObject::destroyed, [done] { done.resolve(false); });
    dialog->open();
    co_await done;
}

} // namespace

InputRequestResolver::InputRequestResolver(
    Core::SessionRegistry *registry, Theme *theme, Platform::UrlOpener *urlOpener, QWidget *window)
    : QObject(window)
    , m_registry(registry)
    , m_theme(theme)
    , m_urlOpener(urlOpener)
    , m_window(window)
{
    if (!registry)
        return;
    registry->setInputResolver(
        [this](QString, QString, Core::Json request) { return resolve(std::move(request)); });
}

// The registry's callback captures this, so it is taken back here. The QPointer covers a registry
// that was destroyed first.
InputRequestResolver::~InputRequestResolver()
{
    if (m_registry)
        m_registry->setInputResolver({});
}

QString InputRequestResolver::declinedSamplingText()
{
    return u"You declined the server's request for a model reply, so the request was given up."_s;
}

// Any method other than "sampling/createMessage" is treated as a question for the user. The
// outcomes differ: a declined model reply becomes an error, while a declined or cancelled question
// is still an ordinary reply that says so.
QCoro::Task<Core::Result<Core::Json>> InputRequestResolver::resolve(Core::Json inputRequest)
{
    const Core::Json &params = Core::jsonObjectMember(inputRequest, "params");
    if (Core::jsonStringMember(inputRequest, "method") == u"sampling/createMessage") {
        QPointer<SamplingDialog> dialog = new SamplingDialog(params, m_window);
        co_await finished(dialog);
        // A dialog destroyed during the wait leaves the pointer null and counts as declined.
        std::optional<Core::Json> reply = dialog ? dialog->response() : std::nullopt;
        if (dialog)
            dialog->deleteLater();
        if (!reply)
            co_return unexpected(Core::Error(declinedSamplingText()));
        co_return std::move(*reply);
    }
    QPointer<ElicitationDialog> dialog
        = new ElicitationDialog(params, m_theme, m_urlOpener, m_window);
    co_await finished(dialog);
    Core::Json response = dialog ? dialog->response() : Core::Json {{"action", "cancel"}};
    // The dialog would otherwise stay a child of the window until that closes. Deletion is
    // deferred because this code may be running inside the dialog's own finished() signal.
    if (dialog)
        dialog->deleteLater();
    co_return response;
}

} // namespace Ostrakon::Gui
