#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace Ostrakon::Gui {

class Theme;

// About Ostrakon: the version, the Qt it runs on, and the licences of the fonts and icons
// built into it.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(Theme *theme, QWidget *parent = nullptr);

    QString versionText() const;
    QPlainTextEdit *licences() const { return m_licences; }

private:
    QPlainTextEdit *m_licences;
};

} // namespace Ostrakon::Gui
