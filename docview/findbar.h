#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace Ostrakon::Docview {

// The small find bar of a document or code panel: a field, the count of matches, previous and
// next (Shift+Enter, Enter), and Escape to close.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    QString query() const;
    QLineEdit *field() const { return m_field; }
    // Shows "3 of 12", "No matches" or nothing (empty query).
    void setCount(int current, int total);
    QString countText() const;
    void open();

signals:
    void queryChanged(const QString &query);
    void nextRequested();
    void previousRequested();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    QLabel *m_count;
};

} // namespace Ostrakon::Docview
