#pragma once

#include "core/json.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace Ostrakon::Platform {
class UrlOpener;
}

namespace Ostrakon::Gui {

class SchemaForm;
class Theme;

// A server's question to the user (an "elicitation/create" request it sent back in a result):
// a form built from its requested schema, or an address to visit, which is opened only when the
// user agrees. Accept, Decline or Cancel; closing the dialog cancels.
class ElicitationDialog : public QDialog
{
    Q_OBJECT
public:
    ElicitationDialog(const Core::Json &params, Theme *theme, Platform::UrlOpener *urlOpener,
        QWidget *parent = nullptr);

    // The answer to send back: {"action": …} with "content" when the form was accepted.
    Core::Json response() const;
    bool urlMode() const { return m_urlMode; }

private:
    void finish(const char *action);
    void refreshAccept();

    Platform::UrlOpener *m_urlOpener;
    bool m_urlMode = false;
    QString m_url;
    SchemaForm *m_form = nullptr;
    QLabel *m_problem;
    QPushButton *m_accept;
    Core::Json m_response = {{"action", "cancel"}};
};

} // namespace Ostrakon::Gui
