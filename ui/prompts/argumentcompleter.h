#pragma once

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>

#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;
class QTimer;

namespace Ostrakon::Core {
class ActiveConnectionGateway;
}

namespace Ostrakon::Gui {

// Offers the server's completions ("completion/complete") for a text field as the user types:
// asked a moment after the last key, the newest answer shown in a drop-down under the field.
class ArgumentCompleter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;
    // Builds the request's parameters for what the field holds.
    using Params = std::function<Core::Json(const QString &value)>;

    ArgumentCompleter(QLineEdit *field, Core::ActiveConnectionGateway *gateway, Params params);
    QStringList suggestions() const;

signals:
    void suggestionsChanged();

private:
    QCoro::Task<> fetch(QString value);

    QLineEdit *m_field;
    Core::ActiveConnectionGateway *m_gateway;
    Params m_params;
    QTimer *m_wait;
    QCompleter *m_completer;
    QStringListModel *m_model;
    quint64 m_asked = 0;
};

} // namespace Ostrakon::Gui
