#pragma once

#include <QLabel>

namespace Ostrakon::Gui {

// A label whose wrapped text always has the height it needs. A layout gives a wrapped label
// the height for its width only when it fills its cell; centred or aligned, it gets its size
// hint, and the last lines are cut off. This label asks for the height its width needs,
// whenever its width, font or style changes.
class WrapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrapLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The text with invisible break opportunities in long runs without spaces (paths, URLs,
    // tokens), which a label would otherwise run past its edge instead of wrapping.
    static QString breakable(const QString &text);
    // A small note in the muted colour ("No content returned.", a lead-in, an address).
    static WrapLabel *note(const QString &text, QWidget *parent);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};

} // namespace Ostrakon::Gui
