#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace Ostrakon::Core {
class ConnectionStore;
}

namespace Ostrakon::Gui {

class Theme;

// The capability tabs of the active connection above the shown pane, or the connecting and
// not-connected states.
class ExplorerView : public QWidget
{
    Q_OBJECT
public:
    struct Tab {
        QString id, label, icon, capability;
    };
    static const QList<Tab> &explorerTabs();

    ExplorerView(Core::ConnectionStore *store, Theme *theme, QWidget *parent = nullptr);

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

    Core::ConnectionStore *m_store;
    Theme *m_theme;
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
