/*
 * Puts a server's question to the user and keeps the answer as JSON for the caller. The
 * constructor builds one of two layouts from the request: an address to open, or a form made from
 * the requested schema. Edits in the form lead to refreshAccept(), which enables the accept button
 * only while no required field is missing. The buttons end in finish(), which records the answer
 * before it closes the dialog. The caller reads response() afterwards; until finish() succeeds it
 * holds the cancel answer.
 */
#include "elicitationdialog.h"

#include "docview/monospacefont.h"
#include "platform/urlopener.h"
#include "ui/tools/schemafields.h"
#include "ui/tools/schemaform.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ElicitationDialog::ElicitationDialog(
    const Core::Json &params, Theme *theme, Platform::UrlOpener *urlOpener, QWidget *parent)
    : QDialog(parent)
    , m_urlOpener(urlOpener)
    , m_problem(new QLabel(this))
    , m_accept(new QPushButton(this))
{
    // Any mode other than "url" gets the form. m_form stays null in url mode, and refreshAccept()
    // and finish() use that to tell the two apart.
    m_urlMode = Core::jsonStringMember(params, "mode") == u"url";
    m_url = Core::jsonStringMember(params, "url");
    setWindowTitle(u"The server asks"_s);
    setObjectName(u"elicitationDialog"_s);
    setModal(true);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *heading = new QLabel(
        m_urlMode ? u"The server asks you to open a page"_s : u"The server asks for input"_s, this);
    heading->setProperty("textStyle", u"heading"_s);
    layout->addWidget(heading);
    // The server's words, as plain text.
    auto *message = new QLabel(Core::jsonStringMember(params, "message"), this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setObjectName(u"elicitationMessage"_s);
    message->setAccessibleName(u"Message from the server"_s);
    layout->addWidget(message);

    if (m_urlMode) {
        auto *url = new QLabel(m_url, this);
        url->setTextFormat(Qt::PlainText);
        url->setWordWrap(true);
        url->setFont(Docview::monospaceFont());
        url->setTextInteractionFlags(Qt::TextSelectableByMouse);
        url->setObjectName(u"elicitationUrl"_s);
        url->setAccessibleName(u"Address to open"_s);
        layout->addWidget(url);
        auto *note = new QLabel(
            u"Nothing is opened unless you choose to. Check the address before you do."_s, this);
        note->setWordWrap(true);
        note->setProperty("role", u"muted"_s);
        layout->addWidget(note);
        m_accept->setText(u"Open in browser"_s);
    } else {
        m_form = new SchemaForm(theme, this);
        m_form->setSchema(Core::jsonObjectMember(params, "requestedSchema"));
        m_form->finishBuilding();
        // The fields keep their own height at the top; the rest of the box stays empty.
        auto *fields = new QWidget(this);
        auto *column = new QVBoxLayout(fields);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_form);
        column->addStretch();
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(fields);
        scroll->setAccessibleName(u"Requested input"_s);
        scroll->setMinimumHeight(120);
        layout->addWidget(scroll, 1);
        m_accept->setText(u"Accept"_s);
        QObject::connect(
            m_form, &SchemaForm::valuesChanged, this, &ElicitationDialog::refreshAccept);
    }
    m_problem->setObjectName(u"elicitationProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setProperty("role", u"destructive"_s);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setProperty("variant", u"ghost"_s);
    auto *decline = new QPushButton(u"Decline"_s, this);
    decline->setProperty("variant", u"outline"_s);
    m_accept->setProperty("variant", u"primary"_s);
    m_accept->setDefault(true);
    for (QPushButton *button : {cancel, decline, m_accept}) {
        button->setAccessibleName(button->text());
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { finish("cancel"); });
    QObject::connect(decline, &QPushButton::clicked, this, [this] { finish("decline"); });
    QObject::connect(m_accept, &QPushButton::clicked, this, [this] { finish("accept"); });
    // The form was filled before valuesChanged was connected, so the button's first state has to
    // be worked out here.
    refreshAccept();
}

Core::Json ElicitationDialog::response() const
{
    return m_response;
}

// Compares the form's schema with its current values. With two required fields and one filled in,
// the list has one entry: the button is disabled and its tooltip is made from that entry. Once the
// list is empty the tooltip is cleared too.
void ElicitationDialog::refreshAccept()
{
    if (!m_form)
        return;
    const QStringList missing = missingRequiredFields(m_form->schema(), m_form->values());
    m_accept->setEnabled(missing.isEmpty());
    m_accept->setToolTip(missing.isEmpty() ? QString() : missingFieldsHint(missing));
}

// All three actions close through accept(), so the dialog's result code reads Accepted for a
// decline as well; the caller has to look at "action" in response(). Closing with Escape or the
// window frame bypasses this method and leaves the initial cancel answer in place.
void ElicitationDialog::finish(const char *action)
{
    Core::Json response = {{"action", action}};
    // The comparison goes through string_view because == on two char pointers would compare
    // addresses, not text.
    if (std::string_view(action) == "accept") {
        if (m_form) {
            response["content"] = m_form->values();
        } else if (m_urlOpener) {
            // A failed open returns before m_response is set and before accept(), so the dialog
            // stays up with the reason shown and the user can try again, decline or cancel.
            if (auto opened = m_urlOpener->open(m_url); !opened) {
                m_problem->setText(u"The address could not be opened: "_s + opened.error()
                    + u" Copy it and open it yourself, or decline."_s);
                m_problem->show();
                return;
            }
        }
    }
    m_response = std::move(response);
    accept();
}

} // namespace Ostrakon::Gui
