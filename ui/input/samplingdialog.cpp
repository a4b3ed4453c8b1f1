/*
 * Lets the user play the model: the conversation a server sent is laid out as text, and what the
 * user types becomes the model's result. The constructor builds everything and wires the buttons;
 * there is no later step but showing the dialog and reading response() once it has ended. The
 * response is filled in when the reply is sent, so without that it stays empty.
 */
#include "samplingdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// One content block as text: its text, or what kind of block it is.
QString blockText(const Core::Json &block)
{
    const QString type = Core::jsonStringMember(block, "type");
    if (type == u"text")
        return Core::jsonStringMember(block, "text");
    // An "image" block reads "[image]", and a block without a type reads "[content]", so the user
    // sees that something was there even though it is not drawn.
    return u"["_s + (type.isEmpty() ? u"content"_s : type) + u"]"_s;
}

// The strings shown this way come from the server, and QLabel would otherwise guess whether they
// are markup. Selecting is allowed so that the user can copy parts of the conversation.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Goes into the "model" member of the reply, so the server can see that a person wrote it.
QString SamplingDialog::modelName()
{
    return u"ostrakon (typed by the user)"_s;
}

SamplingDialog::SamplingDialog(const Core::Json &params, QWidget *parent)
    : QDialog(parent)
    , m_reply(new QPlainTextEdit(this))
    , m_send(new QPushButton(u"Send reply"_s, this))
{
    setWindowTitle(u"The server asks for a model reply"_s);
    setObjectName(u"samplingDialog"_s);
    setModal(true);
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *heading = new QLabel(u"The server asks for a model reply"_s, this);
    heading->setProperty("textStyle", u"heading"_s);
    layout->addWidget(heading);
    auto *note = new QLabel(
        u"This workbench has no model: read the conversation and type the reply yourself, or decline."_s,
        this);
    note->setWordWrap(true);
    note->setProperty("role", u"muted"_s);
    layout->addWidget(note);

    auto *conversation = new QWidget(this);
    auto *lines = new QVBoxLayout(conversation);
    lines->setContentsMargins(0, 0, 0, 0);
    // The system prompt comes first, muted, and gets no line when it is missing or empty.
    if (const QString system = Core::jsonStringMember(params, "systemPrompt"); !system.isEmpty()) {
        auto *label = plainLabel(u"system: "_s + system, conversation);
        label->setProperty("role", u"muted"_s);
        lines->addWidget(label);
    }
    const Core::Json *messages = Core::jsonMember(params, "messages");
    // Without an array of messages the conversation is left empty, and the user can still reply or
    // decline.
    if (messages && messages->is_array()) {
        for (const Core::Json &message : *messages) {
            QStringList parts;
            const Core::Json *content = Core::jsonMember(message, "content");
            // Content may be an array of blocks or a single block. A "user" message holding the
            // text "Hi" and an image becomes "user: Hi" with "[image]" on the next line; one
            // without content shows just "user: ".
            if (content && content->is_array()) {
                for (const Core::Json &block : *content)
                    parts << blockText(block);
            } else if (content) {
                parts << blockText(*content);
            }
            lines->addWidget(
                plainLabel(Core::jsonStringMember(message, "role") + u": "_s + parts.join(u"\n"_s),
                    conversation));
        }
    }
    // Keeps a short conversation at the top instead of spreading its lines over the height.
    lines->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(conversation);
    scroll->setAccessibleName(u"Conversation"_s);
    scroll->setMinimumHeight(80);
    layout->addWidget(scroll, 1);

    m_reply->setObjectName(u"samplingReply"_s);
    m_reply->setAccessibleName(u"Reply"_s);
    m_reply->setPlaceholderText(u"The model's reply"_s);
    // Tab moves on to the buttons, so the keyboard can leave the editor; the price is that a tab
    // cannot be typed into the reply.
    m_reply->setTabChangesFocus(true);
    m_reply->setMaximumHeight(120);
    layout->addWidget(m_reply);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *decline = new QPushButton(u"Decline"_s, this);
    decline->setProperty("variant", u"ghost"_s);
    decline->setAccessibleName(u"Decline"_s);
    m_send->setProperty("variant", u"primary"_s);
    m_send->setAccessibleName(u"Send reply"_s);
    buttons->addWidget(decline);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    // A reply of nothing but spaces or line breaks cannot be sent. The trimming serves this test
    // alone: the text goes out as typed.
    const auto refresh
        = [this] { m_send->setEnabled(!m_reply->toPlainText().trimmed().isEmpty()); };
    QObject::connect(m_reply, &QPlainTextEdit::textChanged, this, refresh);
    // reject() leaves m_response unset, which is how the caller recognises a refusal; Escape ends
    // the same way.
    QObject::connect(decline, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(m_send, &QPushButton::clicked, this, [this] {
        // The result is set before accept(), since finished() may lead the caller to read it at
        // once. It is one assistant message with a single text block, and the stop reason is the
        // same for each reply.
        m_response = Core::Json {{"role", "assistant"},
            {"content", {{"type", "text"}, {"text", Core::toStdString(m_reply->toPlainText())}}},
            {"model", Core::toStdString(modelName())}, {"stopReason", "endTurn"}};
        accept();
    });
    // textChanged has not fired yet, so this first call is what makes Send start out disabled.
    refresh();
    m_reply->setFocus();
}

} // namespace Ostrakon::Gui
