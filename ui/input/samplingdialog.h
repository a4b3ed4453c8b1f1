#pragma once

#include "core/json.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace Ostrakon::Gui {

// A server's request for a model turn ("sampling/createMessage" sent back in a result). The
// workbench has no model: the user reads the messages and types the reply, or declines.
class SamplingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SamplingDialog(const Core::Json &params, QWidget *parent = nullptr);

    // The reply as the model's result; empty when declined.
    std::optional<Core::Json> response() const { return m_response; }
    static QString modelName();

private:
    QPlainTextEdit *m_reply;
    QPushButton *m_send;
    std::optional<Core::Json> m_response;
};

} // namespace Ostrakon::Gui
