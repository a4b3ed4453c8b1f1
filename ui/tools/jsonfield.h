#pragma once

#include "core/json.h"

#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace Ostrakon::Gui {

class Theme;

// A JSON text editor for an object or array argument. It starts with "{}" or "[]" (shown only:
// nothing is reported until the text is edited) or the value it is given, indented. Each edit
// reports the parsed value, or no value for empty text; text that does not parse reports nothing
// and shows the parser's message under the frame. Tab inserts two spaces.
class JsonField : public QWidget
{
    Q_OBJECT
public:
    JsonField(Theme *theme, const QString &label, bool isArray, QWidget *parent = nullptr);

    // Shows `value` (or the initial text for none) without reporting it; clears the error.
    void setValue(const std::optional<Core::Json> &value);
    QString text() const;
    QString error() const { return m_error; }
    // Shows a message of the caller's own under the frame (for a value of the wrong shape).
    void setError(const QString &message);
    QPlainTextEdit *editor() const { return m_editor; }
    static constexpr int kRows = 8;

signals:
    // nullopt: the text is empty (the value is removed).
    void valueEdited(const std::optional<Ostrakon::Core::Json> &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void interpret();
    void restyle();

    Theme *m_theme;
    bool m_isArray;
    bool m_settingText = false;
    QString m_error;
    QFrame *m_frame;
    QPlainTextEdit *m_editor;
    QLabel *m_errorLabel;
};

} // namespace Ostrakon::Gui
