/*
 * Turns edits of a line edit into "completion/complete" requests: each edit restarts a single-shot
 * timer, its timeout starts fetch() with the text the field holds by then, and the answer fills
 * the string list model behind the drop-down. The running number m_asked ties an answer to its
 * request, so answers may arrive in any order. The object is a child of the field and is destroyed
 * with it.
 */
#include "argumentcompleter.h"

#include "base/detachedtask.h"
#include "core/session/activeconnectiongateway.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ArgumentCompleter::ArgumentCompleter(
    QLineEdit *field, Core::ActiveConnectionGateway *gateway, Params params)
    : QObject(field)
    , m_field(field)
    , m_gateway(gateway)
    , m_params(std::move(params))
    , m_wait(new QTimer(this))
    , m_completer(new QCompleter(this))
    , m_model(new QStringListModel(this))
{
    m_completer->setModel(m_model);
    // The server has already chosen what fits.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->popup()->setObjectName(u"completionPopup"_s);
    field->setCompleter(m_completer);
    m_wait->setSingleShot(true);
    m_wait->setInterval(kDebounceMs);
    QObject::connect(field, &QLineEdit::textEdited, m_wait, qOverload<>(&QTimer::start));
    QObject::connect(m_wait, &QTimer::timeout, this,
        [this] { runDetached(fetch(m_field->text()), u"Asking for completions"_s); });
}

QStringList ArgumentCompleter::suggestions() const
{
    return m_model->stringList();
}

// The text is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> ArgumentCompleter::fetch(QString value)
{
    // With requests 1 and 2 under way m_asked is 2, so the answer to 1 is dropped whenever it
    // comes.
    const quint64 asked = ++m_asked;
    QPointer<ArgumentCompleter> self(this);
    auto result = co_await m_gateway->request(u"completion/complete"_s, m_params(value));
    // Only the newest question's answer counts; a failure offers nothing.
    if (!self || asked != m_asked)
        co_return;
    QStringList values;
    if (result) {
        const Core::Json *list
            = Core::jsonMember(Core::jsonObjectMember(*result, "completion"), "values");
        if (list && list->is_array())
            for (const Core::Json &entry : *list)
                if (entry.is_string())
                    values << QString::fromStdString(entry.get<std::string>());
    }
    m_model->setStringList(values);
    // An answer that arrives after the focus has moved on fills the model but opens no drop-down.
    if (!values.isEmpty() && m_field->hasFocus())
        m_completer->complete();
    emit suggestionsChanged();
}

} // namespace Ostrakon::Gui
