#pragma once

#include "ui/shell/workbenchservices.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace Ostrakon::Gui {

class Theme;

// The capability tabs of the active connection above the shown pane, or the connecting and
// not-connected states.
class ExplorerView : public QWidget
{
    Q_OBJECT
public:
    // Builds the pane of a tab for the live connection `connectionId`.
    using PaneFactory = std::function<QWidget *(
        const WorkbenchServices &services, const QString &connectionId, QWidget *parent)>;
    struct Tab {
        QString id, label, icon, capability;
        PaneFactory createPane; // a placeholder named after the tab when empty
    };
    // The tabs in their order; an explorer plugs in with its factory here.
    static const QList<Tab> &explorerTabs();

    explicit ExplorerView(const WorkbenchServices &services, QWidget *parent = nullptr);

    enum class State { Connecting, NotConnected, Tabs };
    State state() const { return m_state; }
    QStringList availableTabs() const { return m_available; }
    QString shownTab() const { return m_shown; }
    bool tabStripVisible() const;
    void chooseTab(const QString &id);

    // The pane of the shown tab; its explorer arrives with its own view.
    QWidget *pane() const { return m_pane; }

private:
    void refresh();
    void showPane();

    WorkbenchServices m_services;
    QStackedLayout *m_stack;
    QWidget *m_connecting;
    QWidget *m_notConnected;
    QWidget *m_tabsPage;
    QTabBar *m_tabBar;
    QVBoxLayout *m_tabsLayout;
    QWidget *m_pane = nullptr;
    QLabel *m_connectingIcon = nullptr;
    QLabel *m_unplugged;
    State m_state = State::NotConnected;
    QString m_activeTab = QStringLiteral("tools"); // the user's last choice, for the page's life
    bool m_rebuildingTabs = false;
    QString m_shown;
    QStringList m_available;
    QString m_paneConnection;
};

} // namespace Ostrakon::Gui
