#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

// A row that keeps its content at the content's own size and, where it is given less room,
// shows as much of it as fits, cut at its edge: badges beside a title give way this way before
// the action after them, without being squeezed out of shape.
class ClippedRow : public QWidget
{
    Q_OBJECT
public:
    explicit ClippedRow(QWidget *parent = nullptr);

    // Where the row's widgets go (give it a layout).
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_content;
};

} // namespace Ostrakon::Gui
