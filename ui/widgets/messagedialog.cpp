/*
 * Stacks a heading, the text and the details above a row of buttons. As built, the dialog has one
 * button, and it rejects. addAction() adds a button that accepts, so the dialog's result then
 * tells the caller whether the action was chosen.
 */
#include "messagedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

MessageDialog::MessageDialog(
    const QString &title, const QString &text, const QString &details, QWidget *parent)
    : QDialog(parent)
    , m_text(new QLabel(text, this))
    , m_details(new QLabel(details, this))
    , m_close(new QPushButton(u"Close"_s, this))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(380);
    setMaximumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setProperty("textStyle", u"title"_s);
    layout->addWidget(heading);
    for (QLabel *label : {m_text, m_details}) {
        // Plain text keeps QLabel from reading markup in a message, so angle brackets show as
        // typed.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    m_text->setObjectName(u"messageText"_s);
    m_details->setObjectName(u"messageDetails"_s);
    m_details->setProperty("role", u"muted"_s);
    // Empty details are hidden so that they take no room or spacing.
    m_details->setVisible(!details.isEmpty());
    m_buttons->addStretch(1);
    m_close->setObjectName(u"messageClose"_s);
    m_buttons->addWidget(m_close);
    layout->addSpacing(4);
    layout->addLayout(m_buttons);
    QObject::connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_close->setDefault(true);
}

// The new button is appended, so it stands after Cancel, which still rejects. The default, pressed
// by Enter, moves from Close to the action. The dialog owns the returned button.
QPushButton *MessageDialog::addAction(const QString &text)
{
    m_close->setText(u"Cancel"_s);
    m_close->setDefault(false);
    auto *action = new QPushButton(text, this);
    action->setProperty("variant", u"primary"_s);
    action->setDefault(true);
    m_buttons->addWidget(action);
    QObject::connect(action, &QPushButton::clicked, this, &QDialog::accept);
    return action;
}

QString MessageDialog::text() const
{
    return m_text->text();
}

QString MessageDialog::details() const
{
    return m_details->text();
}

} // namespace Ostrakon::Gui
