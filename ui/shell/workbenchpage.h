#pragma once

#include "ui/manager/connectionmanagerdialog.h"
#include "ui/shell/shortcutsdialog.h"
#include "ui/shell/workbenchservices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace Ostrakon::Core {
class ActiveConnectionGateway;
class ConnectionStore;
class SessionRegistry;
struct ConnectionRuntime;
} // namespace Ostrakon::Core

namespace Ostrakon::Gui {

class ConnectionManagerDialog;
class ExplorerView;
class HeaderBar;
class NavigationRail;
class Theme;

// The page that fills the window: the navigation rail, the header bar, the error strip and
// the body with the explorer and the events dock.
class WorkbenchPage : public QWidget
{
    Q_OBJECT
public:
    explicit WorkbenchPage(const WorkbenchServices &services, QWidget *parent = nullptr);

    HeaderBar *headerBar() const { return m_header; }
    ExplorerView *explorer() const { return m_explorer; }
    QString errorText() const;
    // What the store warned about (no credential store, a file that could not be read), shown
    // until dismissed; empty when nothing is shown.
    QString noticeText() const;
    bool eventsVisible() const { return m_eventsVisible; }
    void setEventsVisible(bool visible);
    // The failing local server's last stderr lines and how it ended, under the error strip.
    QString serverOutput() const;
    class EventsDock *eventsDock() const { return m_eventsDock; }
    class EventsPanel *eventsPanel() const { return m_eventsPanel; }
    bool showsNoConnection() const;

    // The connection manager, while it is open.
    ConnectionManagerDialog *manager() const { return m_manager; }
    void openManager();
    void showAbout();
    void showShortcuts();
    // The window's keyboard shortcuts, as Ctrl+/ lists them.
    static QList<ShortcutsDialog::Entry> shortcuts();

    // The controls Tab goes through, in order.
    QList<QWidget *> tabOrder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    // The keys, what they do as Ctrl+/ says it, and the member that does it (none where a
    // control binds the keys itself).
    struct Shortcut {
        QKeySequence keys;
        QString action;
        void (WorkbenchPage::*run)() = nullptr;
    };
    static const QList<Shortcut> &shortcutTable();
    void installShortcuts(NavigationRail *rail);
    void runShownAction();
    void refreshShownList();
    void toggleEvents();
    void toggleConnection();
    void focusSelector();
    class ExplorerPane *shownPane() const;

    WorkbenchServices m_services;
    QPointer<ConnectionManagerDialog> m_manager;
    HeaderBar *m_header;
    QLabel *m_errorStrip;
    QWidget *m_noticeStrip;
    QLabel *m_noticeText;
    QStringList m_dismissedNotices;
    void refreshNotice();
    QStackedLayout *m_content;
    QWidget *m_noConnection;
    ExplorerView *m_explorer;
    QLabel *m_serverOutput = nullptr;
    class EventsPanel *m_eventsPanel = nullptr;
    class EventsDock *m_eventsDock = nullptr;
    bool m_eventsVisible = false;
};

} // namespace Ostrakon::Gui
