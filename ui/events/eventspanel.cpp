/*
 * Shows the live log of the active connection as a scrolling list of cards, with a text filter, a
 * log level box, clearing and saving. Events from the session subscription are gathered by
 * arrive(), moved into the bounded m_entries by flush() when a single-shot timer fires, and turned
 * into cards by redraw(). m_stale tells redraw() whether the cards are out of date, so whatever
 * changes the entries, filter, page size or theme has to set it first. follow() swaps the
 * subscription when the active connection changes.
 */
#include "eventspanel.h"

#include "base/detachedtask.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "ui/events/eventcard.h"
#include "ui/theme/theme.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// Ordered from least to most severe. The names serve both as the box's items and as the `level` of
// the logging/setLevel request, and showLevel() looks a session's level up by them, so they can't
// be reworded for display alone.
const QStringList &EventsPanel::levels()
{
    static const QStringList names {u"debug"_s, u"info"_s, u"notice"_s, u"warning"_s, u"error"_s,
        u"critical"_s, u"alert"_s, u"emergency"_s};
    return names;
}

QString EventsPanel::emptyTitle()
{
    return u"No notifications yet"_s;
}

QString EventsPanel::emptyHint()
{
    return u"Server logs, resource updates and progress events stream here live."_s;
}

EventsPanel::EventsPanel(
    const WorkbenchServices &services, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_close(std::move(close))
    , m_count(new QLabel(this))
    , m_levelBox(new QComboBox(this))
    , m_filterField(new QLineEdit(this))
    , m_save(new QToolButton(this))
    , m_clear(new QToolButton(this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new Spinner(m_stack))
    , m_empty(new EmptyState(emptyTitle(), emptyHint(), m_stack))
    , m_scroll(new QScrollArea(m_stack))
    , m_list(new QWidget(m_scroll))
    , m_listLayout(new QVBoxLayout(m_list))
    , m_older(new QPushButton(m_list))
    , m_frame(new QTimer(this))
{
    setObjectName(u"eventsPanel"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"eventsHeader"_s);
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_count->setObjectName(u"eventCount"_s);
    m_count->setProperty("role", u"muted"_s);
    m_count->setProperty("textStyle", u"label"_s);
    row->addWidget(m_count);
    m_levelBox->setObjectName(u"logLevel"_s);
    m_levelBox->setAccessibleName(u"Log level"_s);
    // Until a level is chosen on the connection, the server logs at its own.
    m_levelBox->setPlaceholderText(u"Server default"_s);
    m_levelBox->addItems(levels());
    m_levelBox->setCurrentIndex(-1);
    m_levelBox->setFixedSize(112, 28); // room for "Server default"
    row->addWidget(m_levelBox);
    row->addStretch(1);
    const auto iconButton = [&](QToolButton *button, const QString &name, const QString &text) {
        button->setObjectName(name);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setProperty("variant", u"ghost"_s);
        button->setProperty("iconOnly", true);
        button->setFixedSize(28, 28);
        row->addWidget(button);
    };
    iconButton(m_save, u"saveEvents"_s, u"Save events…"_s);
    iconButton(m_clear, u"clearEvents"_s, u"Clear events"_s);
    if (m_close) {
        m_closeButton = new QToolButton(header);
        iconButton(m_closeButton, u"closeEvents"_s, u"Close panel"_s);
        QObject::connect(m_closeButton, &QToolButton::clicked, this, [this] { m_close(); });
    }
    headerLayout->addLayout(row);
    m_filterField->setObjectName(u"eventFilter"_s);
    m_filterField->setPlaceholderText(u"Filter events"_s);
    m_filterField->setAccessibleName(u"Filter events"_s);
    m_filterField->setClearButtonEnabled(true);
    headerLayout->addWidget(m_filterField);
    layout->addWidget(header);

    m_scroll->setObjectName(u"eventList"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setObjectName(u"eventCards"_s);
    m_listLayout->setContentsMargins(12, 12, 12, 12);
    m_listLayout->setSpacing(8);
    m_older->setObjectName(u"loadOlder"_s);
    m_older->setFlat(true);
    m_older->setProperty("variant", u"ghost"_s);
    m_scroll->setWidget(m_list);
    // The layout makes this page the spinner's parent, which is how redraw() finds the page again
    // through m_spinner->parentWidget().
    auto *spinnerPage = new QWidget(m_stack);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);

    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    QObject::connect(m_frame, &QTimer::timeout, this, &EventsPanel::flush);
    // Every change of the entries brings the newest into view once the list has its size.
    QObject::connect(
        m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
            // The range changes once the layout has given new cards their heights, which can be
            // later than redraw() scrolled. m_toBottom is false after showOlder() or restyle() has
            // drawn, so those don't pull the view down.
            if (m_toBottom)
                m_scroll->verticalScrollBar()->setValue(maximum);
        });
    QObject::connect(m_older, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, &EventsPanel::showOlder); // low priority
    });
    // activated comes from a choice by the user, not from setCurrentIndex(), so showLevel() can
    // set the box without sending a request.
    QObject::connect(m_levelBox, &QComboBox::activated, this,
        [this](int index) { chooseLevel(m_levelBox->itemText(index)); });
    QObject::connect(m_clear, &QToolButton::clicked, this, &EventsPanel::clear);
    QObject::connect(m_filterField, &QLineEdit::textChanged, this, &EventsPanel::setFilter);
    QObject::connect(m_save, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, u"Save events"_s, u"events.jsonl"_s, u"JSON lines (*.jsonl);;All files (*)"_s);
        QString error;
        if (!path.isEmpty() && !saveEvents(path, &error))
            m_count->setText(error);
    });

    Core::ConnectionStore *store = m_services.store;
    QObject::connect(
        store, &Core::ConnectionStore::activeConfigChanged, this, &EventsPanel::follow);
    QObject::connect(store, &Core::ConnectionStore::runtimeChanged, this, &EventsPanel::follow);
    QObject::connect(m_services.theme, &Theme::changed, this, &EventsPanel::restyle);
    restyle();
    // Ready after the window has drawn: a long log's first drawing waits behind the spinner.
    QTimer::singleShot(0, this, [this] {
        m_ready = true;
        redraw(true);
    });
    follow();
}

EventsPanel::~EventsPanel()
{
    // Cut before the members are destroyed; the base class would drop the connection only after
    // them, and arrive() uses them.
    QObject::disconnect(m_subscription);
}

void EventsPanel::restyle()
{
    // The panel's own look is in the application's style sheet: a sheet of its own would be
    // merged into the style of every card below it, each time the theme changes.
    const ThemeTokens &t = m_services.theme->tokens();
    m_save->setIcon(Icons::icon(u"save"_s, t.foreground, 14));
    m_clear->setIcon(Icons::icon(u"brush"_s, t.foreground, 14));
    if (m_closeButton)
        m_closeButton->setIcon(Icons::icon(u"x"_s, t.foreground, 14));
    // Cards take the theme when drawn: draw them again.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_stale = true;
    redraw(false);
}

// Runs on each change of the active configuration or of a runtime, so it has to bear repeating:
// the level box is refreshed every time, while the log is reset only when the connection or
// configuration differs from the one followed.
void EventsPanel::follow()
{
    const std::optional<QString> active = m_services.gateway->connectionId();
    m_levelBox->setVisible(showsLevelSelector());
    showLevel();
    const QString id = active.value_or(QString());
    const QString config = m_services.store->activeConfigId().value_or(QString());
    if (id == m_connectionId && config == m_configId)
        return;
    QObject::disconnect(m_subscription);
    // True when the connection has gone while its configuration stays active. With m_configId "a",
    // a disconnect gives an empty id and the same "a", and the entries stay. Choosing "b" next
    // changes the configuration, and "a" connecting again gives a non-empty id; both go on below
    // to an emptied log. This has to be worked out before the two members are overwritten.
    const bool ended = id.isEmpty() && config == m_configId && !m_connectionId.isEmpty();
    m_connectionId = id;
    m_configId = config;
    m_searchText.clear();
    // The log of a session that just ended stays to be read until its connection connects again.
    if (ended)
        return;
    m_entries.clear();
    m_arrived.clear();
    m_pageSize = kPageStep;
    m_stale = true;
    if (!id.isEmpty())
        m_subscription = m_services.registry->subscribeSessionEvents(
            id, this, [this](const Core::SharedEventEntry &entry) { arrive(entry); });
    flush();
}

// The box needs both a `logging` capability in the active configuration's runtime and a connection
// on the gateway to send the request on. Capabilities that aren't a JSON object count as none.
bool EventsPanel::showsLevelSelector() const
{
    const std::optional<QString> active = m_services.store->activeConfigId();
    if (!active)
        return false;
    const auto runtime = m_services.store->runtime(*active);
    return runtime && runtime->capabilities.is_object() && runtime->capabilities.contains("logging")
        && m_services.gateway->connectionId();
}

void EventsPanel::arrive(const Core::SharedEventEntry &entry)
{
    // Trimming waits for twice the limit so that the front isn't erased for each event. With a
    // limit of 500, the 1001st pending entry drops the oldest 501, and the next trim is 501
    // arrivals away.
    m_arrived.push_back(entry);
    // A flood keeps only what it would end up holding.
    if (m_arrived.size() > 2 * kMaxEntries)
        m_arrived.erase(m_arrived.begin(), m_arrived.end() - kMaxEntries);
    // A running timer is left alone: restarting it for every event would put the drawing off for
    // as long as events come faster than the interval.
    if (!m_frame->isActive())
        m_frame->start();
}

void EventsPanel::flush()
{
    m_frame->stop();
    for (Core::SharedEventEntry &entry : m_arrived)
        m_entries.push_back(std::move(entry));
    m_arrived.clear();
    while (m_entries.size() > kMaxEntries)
        m_entries.pop_front();
    m_stale = true;
    redraw(true);
}

bool EventsPanel::matches(const Core::EventEntry &entry) const
{
    if (m_filter.isEmpty())
        return true;
    if (entry.method.contains(m_filter, Qt::CaseInsensitive)
        || (entry.message && entry.message->contains(m_filter, Qt::CaseInsensitive))
        || (entry.level && entry.level->contains(m_filter, Qt::CaseInsensitive)))
        return true;
    // The message itself: its params, request, answer and error as JSON text (the start of
    // it, for an answer of megabytes), made once per entry.
    auto cached = m_searchText.find(entry.id);
    if (cached == m_searchText.end()) {
        // Entries that have left the log can stay in this cache until it outgrows its bound; then
        // it is dropped whole and refilled by the searches that follow.
        if (m_searchText.size() > 4 * kMaxEntries)
            m_searchText.clear();
        std::string text;
        entry.appendJsonText(text);
        // The cut is by bytes and can split a UTF-8 character, which fromUtf8() then replaces.
        // Text past the cut isn't found by the filter.
        text.resize(std::min(text.size(), kSearchedBytes));
        cached
            = m_searchText.emplace(entry.id, QString::fromUtf8(text.data(), qsizetype(text.size())))
                  .first;
    }
    return cached->second.contains(m_filter, Qt::CaseInsensitive);
}

QString EventsPanel::countText() const
{
    // After a failed save from the button this is the error text, until the next redraw() writes
    // the count again.
    return m_count->text();
}

QString EventsPanel::loadOlderText() const
{
    return m_older->isVisibleTo(m_list) ? m_older->text() : QString();
}

QList<EventCard *> EventsPanel::cards() const
{
    QList<EventCard *> drawn;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto *card = qobject_cast<EventCard *>(m_listLayout->itemAt(i)->widget()))
            drawn << card;
    return drawn;
}

// The count and the page shown are brought up to date on every call. The cards wait until the
// panel is visible and stale and, if there are entries, ready; m_stale survives the early returns,
// so a later call makes up for it.
void EventsPanel::redraw(bool toBottom)
{
    std::vector<const Core::SharedEventEntry *> shown;
    size_t matching = 0;
    for (const Core::SharedEventEntry &entry : m_entries)
        if (matches(*entry)) {
            ++matching;
            shown.push_back(&entry);
        }
    const QString total = QString::number(m_entries.size());
    m_count->setText(m_filter.isEmpty()
            ? QString(total + u" events"_s)
            : QString(QString::number(matching) + u" of "_s + total + u" events"_s));
    if (m_entries.empty()) {
        m_stack->setCurrentWidget(m_empty);
    } else if (!m_ready) {
        m_stack->setCurrentWidget(m_spinner->parentWidget());
        return;
    } else {
        m_stack->setCurrentWidget(m_scroll);
    }
    // Hidden, the panel only keeps the entries; it draws them when shown.
    if (!isVisible() || !m_stale)
        return;
    m_stale = false;

    // With a page of 100 and 250 matches, the oldest 150 are hidden and cut from `shown`. If
    // kPageStep is 100 too, the button reads "Load 100 older · 150 hidden", and after a click
    // "Load 50 older · 50 hidden".
    const size_t hidden = shown.size() > size_t(m_pageSize) ? shown.size() - size_t(m_pageSize) : 0;
    shown.erase(shown.begin(), shown.begin() + qsizetype(hidden));
    m_older->setVisible(hidden > 0);
    if (hidden > 0)
        m_older->setText(u"Load "_s + QString::number(std::min<size_t>(kPageStep, hidden))
            + u" older · "_s + QString::number(hidden) + u" hidden"_s);

    // Cards are built once per entry, newest first and within a frame's budget: in a flood the
    // whole window changes every frame, and the older cards (above what is in view) follow in
    // the next frames once it calms down.
    QElapsedTimer clock;
    clock.start();
    // `first` moves down from the newest, so what gets drawn is an unbroken run at the end of
    // `shown`. With 50 entries and time for 12 new cards it stops at 38, and entries 38 to 49 are
    // laid out.
    size_t first = shown.size();
    while (first > 0) {
        const Core::EventEntry *entry = shown[first - 1]->get();
        // The key is the entry's address. The card shares ownership of the entry, so no other
        // entry can take that address while the card is in the map.
        if (!m_cards.contains(entry)) {
            if (clock.elapsed() >= kBuildBudgetMs)
                break;
            m_cards.insert(entry, new EventCard(*shown[first - 1], m_services.theme, m_list));
        }
        --first;
    }
    std::unordered_set<const Core::EventEntry *> keep;
    for (size_t i = first; i < shown.size(); ++i)
        keep.insert(shown[i]->get());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!keep.contains(it.key())) {
            // Gone in a later turn: a window of cards takes a while to take down.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // Deletes the layout items alone; the widgets remain children of m_list and are added again in
    // order.
    while (m_listLayout->count() > 0)
        delete m_listLayout->takeAt(0);
    m_listLayout->addWidget(m_older, 0, Qt::AlignHCenter);
    for (size_t i = first; i < shown.size(); ++i)
        m_listLayout->addWidget(m_cards.value(shown[i]->get()));
    m_listLayout->addStretch(1);
    // The timer leads back here through flush(), where the cards built so far are found in m_cards
    // and needn't be built again.
    if (first > 0) {
        m_stale = true;
        if (!m_frame->isActive())
            m_frame->start();
    }
    m_toBottom = toBottom;
    if (toBottom) {
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        // And once the new cards have their heights.
        QTimer::singleShot(0, this, [this] {
            if (m_toBottom)
                m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
        });
    }
}

void EventsPanel::showOlder()
{
    m_pageSize += kPageStep;
    m_stale = true;
    redraw(false);
}

// setText() emits textChanged, which calls this function again. That inner call applies the
// filter, and the outer one finds it in force and returns, so the list is redrawn once. Outer
// spaces don't count: "ping " after "ping" changes nothing.
void EventsPanel::setFilter(const QString &filter)
{
    if (m_filterField->text() != filter)
        m_filterField->setText(filter);
    if (filter.trimmed() == m_filter)
        return;
    m_filter = filter.trimmed();
    m_stale = true;
    redraw(true);
}

void EventsPanel::chooseLevel(const QString &level)
{
    m_level = level;
    m_levelBox->setCurrentText(level);
    // A failure shows as the request's own entry in the log, and the box goes back to the
    // level in force.
    QPointer<EventsPanel> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    // The lambda takes its values as parameters because a coroutine keeps copies of those, but not
    // of the closure, which is gone after this statement. The panel may be destroyed during the
    // request, hence the QPointer; the gateway is a plain pointer and has to outlive the call.
    runDetached(
        [](QPointer<EventsPanel> self, Core::ActiveConnectionGateway *gateway,
            QString level) -> QCoro::Task<> {
            Core::Json params = Core::Json::object();
            params["level"] = level.toStdString();
            co_await gateway->request(u"logging/setLevel"_s, std::move(params));
            if (self)
                self->showLevel();
        }(self, gateway, level),
        u"Setting the log level"_s);
}

void EventsPanel::showLevel()
{
    // The level in force on the active connection, or none.
    const std::optional<QString> active = m_services.gateway->connectionId();
    const Core::ConnectionSession *session
        = active ? m_services.registry->session(*active) : nullptr;
    const std::optional<QString> level = session ? session->logLevel : std::nullopt;
    m_level = level.value_or(QString());
    // A level that isn't in the list gives -1, as does having no session, and the box then shows
    // its placeholder.
    const int index = level ? m_levelBox->findText(*level) : -1;
    if (m_levelBox->currentIndex() != index)
        m_levelBox->setCurrentIndex(index);
}

void EventsPanel::clear()
{
    m_entries.clear();
    // Pending entries go too, or the next flush() would bring them into the emptied list.
    m_arrived.clear();
    if (Core::ConnectionSession *session = m_services.registry->session(m_connectionId))
        session->clearNotifications();
    m_stale = true;
    redraw(true);
}

// Writes the whole of m_entries, whatever the filter and page size hide; entries still in
// m_arrived aren't included. `error` may be null.
bool EventsPanel::saveEvents(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = u"The events could not be saved: %1."_s.arg(file.errorString());
        return false;
    }
    std::string line;
    for (const Core::SharedEventEntry &entry : m_entries) {
        line.clear();
        entry->appendJsonText(line);
        line += '\n';
        file.write(line.data(), qint64(line.size()));
    }
    // QSaveFile writes to a temporary file and puts it in place here. An earlier write error makes
    // commit() fail, which is why the write() results aren't tested, and on failure a file already
    // at `path` is left as it was.
    if (!file.commit()) {
        if (error)
            *error = u"The events could not be saved: %1."_s.arg(file.errorString());
        return false;
    }
    return true;
}

void EventsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Entries that came while the panel was hidden have left m_stale set, and their cards are
    // built now.
    redraw(true);
}

} // namespace Ostrakon::Gui
