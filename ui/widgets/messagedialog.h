#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace Ostrakon::Gui {

// A short message in the theme's colours: a title line, a text, optional details (a list,
// selectable), and Close or a choice of action and Cancel.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    MessageDialog(const QString &title, const QString &text, const QString &details = {},
        QWidget *parent = nullptr);

    // Turns Close into Cancel beside a primary button that accepts the dialog.
    QPushButton *addAction(const QString &text);

    QString text() const;
    QString details() const;

private:
    QLabel *m_text;
    QLabel *m_details;
    QPushButton *m_close;
    QHBoxLayout *m_buttons;
};

} // namespace Ostrakon::Gui
