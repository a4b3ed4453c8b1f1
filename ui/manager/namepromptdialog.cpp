/*
 * Builds a small modal prompt around one text field. The Return key and the confirm button both
 * lead to submit(), which emits the trimmed name and then accepts the dialog; Cancel rejects it
 * without emitting a name.
 */
#include "namepromptdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

NamePromptDialog::NamePromptDialog(const QString &title, QWidget *parent, const QString &label,
    const QString &initialValue, const QString &confirmLabel)
    : QDialog(parent)
    , m_field(new QLineEdit(initialValue, this))
    , m_confirm(new QPushButton(confirmLabel, this))
{
    setWindowTitle(title);
    setModal(true);
    setMaximumWidth(448);
    setMinimumWidth(384); // room for a name without the field scrolling at once
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setProperty("textStyle", u"heading"_s);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(label, this));
    m_field->setPlaceholderText(u"My MCP server"_s);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setProperty("variant", u"ghost"_s);
    m_confirm->setProperty("variant", u"primary"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Text of spaces alone counts as empty. The initial value was set before this connection
    // existed, so refresh is also called once by hand below to give the button its first state.
    const auto refresh = [this] { m_confirm->setEnabled(!m_field->text().trimmed().isEmpty()); };
    QObject::connect(m_field, &QLineEdit::textChanged, this, refresh);
    QObject::connect(m_field, &QLineEdit::returnPressed, this, &NamePromptDialog::submit);
    QObject::connect(m_confirm, &QPushButton::clicked, this, &NamePromptDialog::submit);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    m_field->setFocus();
}

void NamePromptDialog::submit()
{
    const QString name = m_field->text().trimmed();
    // Return in the field arrives here even while the confirm button is disabled, so the test is
    // repeated; the dialog then stays open.
    if (name.isEmpty())
        return;
    // Listeners get the name before the dialog finishes with its accepted result.
    emit nameSubmitted(name);
    accept();
}

} // namespace Ostrakon::Gui
