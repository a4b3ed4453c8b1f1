#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace Ostrakon::Gui {

class Theme;

// A slim bar with a sentence and one action ("The server's list changed." · Refresh); the
// action hides it.
class NoticeBar : public QFrame
{
    Q_OBJECT
public:
    explicit NoticeBar(Theme *theme, QWidget *parent = nullptr);
    void showNotice(const QString &text, const QString &action, std::function<void()> act);
    QString text() const;
    QPushButton *actionButton() const { return m_button; }
    static QString listChangedText() { return QStringLiteral("The server's list changed."); }

private:
    void restyle();
    Theme *m_theme;
    QLabel *m_text;
    QPushButton *m_button;
    std::function<void()> m_act;
};

} // namespace Ostrakon::Gui
