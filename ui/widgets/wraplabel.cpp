/*
 * Turns the height wrapped text needs at the current width into the label's minimum height,
 * recomputed after resizes and font, style or polish events.
 */
#include "wraplabel.h"

#include <QEvent>

namespace Ostrakon::Gui {

WrapLabel::WrapLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

WrapLabel *WrapLabel::note(const QString &text, QWidget *parent)
{
    auto *label = new WrapLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    label->setProperty("textSize", QStringLiteral("xs"));
    return label;
}

QString WrapLabel::breakable(const QString &text)
{
    constexpr int kRun = 24;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        // A 60-character run gets breaks after characters 24 and 48; any whitespace restarts the
        // count.
        if (run >= kRun) {
            out += QChar(0x200B); // zero-width space
            run = 0;
        }
    }
    return out;
}

bool WrapLabel::event(QEvent *event)
{
    // The base class goes first, so the measurement below sees its updated state.
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::Polish)
        fitHeight();
    return handled;
}

void WrapLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitHeight();
}

void WrapLabel::fitHeight()
{
    const int needed = heightForWidth(width() > 0 ? width() : maximumWidth());
    // Setting the minimum can trigger another resize and re-enter here; an unchanged height ends
    // that loop.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

} // namespace Ostrakon::Gui
