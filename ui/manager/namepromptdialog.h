#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace Ostrakon::Gui {

// Asks for a name: a text field, "Cancel" and a confirm button that stays disabled while the
// trimmed text is empty. Submitting announces the trimmed name.
class NamePromptDialog : public QDialog
{
    Q_OBJECT
public:
    NamePromptDialog(const QString &title, QWidget *parent = nullptr,
        const QString &label = QStringLiteral("Name"), const QString &initialValue = {},
        const QString &confirmLabel = QStringLiteral("Save"));

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    void submit();

signals:
    void nameSubmitted(const QString &name);

private:
    QLineEdit *m_field;
    QPushButton *m_confirm;
};

} // namespace Ostrakon::Gui
