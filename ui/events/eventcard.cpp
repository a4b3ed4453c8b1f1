/*
 * Draws one log entry as a frame built wholly in the constructor: a header row, an optional
 * message, then a JSON panel for each value worth showing. The entry is shared and held for the
 * card's lifetime, and nothing here updates the widgets later, so a change of theme takes a new
 * card. panels() reads the result back from the child widgets instead of keeping a list.
 */
#include "eventcard.h"

#include "core/mcp/mcperror.h"
#include "ui/results/jsonviewer.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/icons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// `ts` is in milliseconds since the epoch and is turned into local time. A short format such as
// "h:mm AP" has no seconds and becomes "h:mm:ss AP"; one that already holds an `s` is used as it
// is.
QString EventCard::timeText(qint64 ts)
{
    const QTime time = QDateTime::fromMSecsSinceEpoch(ts).time();
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // The locale's own order and clock, with seconds.
    if (!format.contains(u's'))
        format.replace(u"mm"_s, u"mm:ss"_s);
    return QLocale().toString(time, format);
}

EventCard::EventCard(Core::SharedEventEntry entry, Theme *theme, QWidget *parent)
    : QFrame(parent), m_entry(std::move(entry))
{
    // Read through m_entry, since `entry` was moved from in the initialiser list.
    const Core::EventEntry &e = *m_entry;
    const ThemeTokens &t = theme->tokens();
    setObjectName(u"eventCard"_s); // drawn by the application's style sheet
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *icon = new QLabel(this);
    // An entry that is neither incoming nor outgoing keeps these defaults.
    QString iconName = u"info"_s;
    QColor iconColour = t.mutedForeground;
    if (e.direction == Core::EventDirection::Incoming) {
        iconName = u"arrow-down-left"_s;
        iconColour = QColor(0x00, 0xbb, 0x7f);
    } else if (e.direction == Core::EventDirection::Outgoing) {
        iconName = u"arrow-up-right"_s;
        iconColour = QColor(0x30, 0x80, 0xff);
    }
    icon->setPixmap(Icons::pixmap(iconName, iconColour, 14, devicePixelRatioF()));
    icon->setAccessibleName(Core::directionName(e.direction));
    first->addWidget(icon);
    // A long method gives way with an ellipsis in a narrow dock, never the card's edge.
    auto *method = new ElidedLabel(this);
    method->setFullText(e.method);
    method->setObjectName(u"eventMethod"_s);
    method->setProperty("mono", true);
    method->setTextFormat(Qt::PlainText);
    // Ignored drops the text's own width as a size hint, so the stretch of 1 decides how much room
    // the label gets.
    method->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(method, 1);
    if (e.level) {
        auto *level = new Badge(*e.level, Badge::Variant::Muted, this);
        level->setObjectName(u"eventLevel"_s);
        first->addWidget(level);
    }
    auto *time = new QLabel(timeText(e.ts), this);
    time->setObjectName(u"eventTime"_s);
    time->setProperty("role", u"muted"_s);
    time->setProperty("textStyle", u"micro"_s);
    first->addWidget(time);
    layout->addLayout(first);

    if (e.message) {
        auto *message = new QLabel(*e.message, this);
        message->setObjectName(u"eventMessage"_s);
        message->setProperty("role", u"muted"_s);
        message->setProperty("textSize", u"xs"_s);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(message);
    }
    // A missing value and a JSON null both add no panel, so an entry without a response gets no
    // empty Response box. Viewers are made as direct children of the card, which panels() relies
    // on.
    const auto panel = [&](const Core::SharedJson &value, const QString &label, bool collapsed) {
        if (!value || value->is_null())
            return;
        auto *viewer = new JsonViewer(theme, label, collapsed, this);
        viewer->setValue(value);
        layout->addWidget(viewer);
    };
    panel(e.params, u"params"_s, true);
    panel(e.request, u"Request"_s, false);
    panel(e.response, u"Response"_s, false);
    // The error as recorded, its message included: what users need most.
    if (e.error)
        panel(std::make_shared<const Core::Json>(Core::errorToJson(*e.error)), u"Error"_s, false);
    setAccessibleName(e.method + (e.message ? u": "_s + *e.message : QString()));
}

QStringList EventCard::panels() const
{
    // Children are found in the order they were created, which is the order of the panel() calls
    // in the constructor.
    QStringList labels;
    for (JsonViewer *viewer : findChildren<JsonViewer *>(Qt::FindDirectChildrenOnly))
        labels << viewer->label();
    return labels;
}

} // namespace Ostrakon::Gui
