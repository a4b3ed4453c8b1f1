#pragma once

#include <unordered_map>

#include "core/session/evententry.h"
#include "ui/shell/workbenchservices.h"

#include <QHash>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Gui {

class EventCard;
class EmptyState;
class Spinner;

// The live log of the active connection: its session's entries replayed, then each new one as
// it comes (the newest 500), drawn as cards, the newest `pageSize` of them, newest at the
// bottom. Arrivals are gathered and drawn once per frame, so a flood of notifications never
// holds the window up; while the panel is hidden they are only kept.
class EventsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr size_t kMaxEntries = 500;
    static constexpr int kPageStep = 50;
    static constexpr int kFrameMs = 16;
    static constexpr int kBuildBudgetMs = 12; // of card building in one frame

    EventsPanel(const WorkbenchServices &services, std::function<void()> close = {},
        QWidget *parent = nullptr);
    ~EventsPanel() override;

    const std::deque<Core::SharedEventEntry> &entries() const { return m_entries; }
    int pageSize() const { return m_pageSize; }
    QList<EventCard *> cards() const; // in the order drawn
    QString countText() const;
    QString loadOlderText() const; // empty when no button
    QString levelSelection() const { return m_level; }
    bool showsLevelSelector() const;
    void setFilter(const QString &filter);
    void showOlder();
    void chooseLevel(const QString &level);
    void clear();
    // Draws what has arrived now rather than at the next frame (for whoever must see it).
    void flush();
    // Writes the entries held (filtered or not) as JSON lines; false with `error` set on failure.
    bool saveEvents(const QString &path, QString *error) const;

    static const QStringList &levels();
    static QString emptyTitle();
    static QString emptyHint();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void arrive(const Core::SharedEventEntry &entry);
    void redraw(bool toBottom);
    bool matches(const Core::EventEntry &entry) const;
    void restyle();

    WorkbenchServices m_services;
    std::function<void()> m_close;
    QString m_connectionId;
    QString m_configId; // the saved connection whose log this is
    // What the filter searches in, by entry id (entries never change; ids are the session's).
    mutable std::unordered_map<qint64, QString> m_searchText;
    static constexpr size_t kSearchedBytes = 64 * 1024;
    QMetaObject::Connection m_subscription;
    std::deque<Core::SharedEventEntry> m_entries;
    std::vector<Core::SharedEventEntry> m_arrived; // not yet drawn
    int m_pageSize = kPageStep;
    bool m_ready = false;
    bool m_stale = true; // entries changed since the cards were drawn
    bool m_toBottom = false;
    QString m_level; // shown in the selector; empty: the server's default
    void showLevel();
    QString m_filter;
    QHash<const Core::EventEntry *, EventCard *> m_cards;

    QLabel *m_count;
    QComboBox *m_levelBox;
    QLineEdit *m_filterField;
    QToolButton *m_save;
    QToolButton *m_clear;
    QToolButton *m_closeButton = nullptr;
    QStackedWidget *m_stack;
    Spinner *m_spinner;
    EmptyState *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QPushButton *m_older;
    QTimer *m_frame;
};

} // namespace Ostrakon::Gui
