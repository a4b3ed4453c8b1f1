/*
 * Declares a row that holds no connection state of its own: it reads the store, acts on it through
 * the connect button, and leaves the manager and the events dock to whoever handles its signals.
 */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace Ostrakon::Core {
class ActiveConnectionGateway;
class ConnectionStore;
} // namespace Ostrakon::Core

namespace Ostrakon::Gui {

class StatusDot;

class ElidedLabel;

class Badge;
class ConnectionSelector;
class PingButton;
class Spinner;
class Theme;

// The row above the body: what the active connection is connected to, the selector, the
// connect/disconnect and manager buttons, ping and the events toggle.
class HeaderBar : public QWidget
{
    Q_OBJECT
public:
    HeaderBar(Core::ConnectionStore *store, Core::ActiveConnectionGateway *gateway, Theme *theme,
        QWidget *parent = nullptr);

    ConnectionSelector *selector() const { return m_selector; }
    QPushButton *connectButton() const { return m_connect; }
    // Null unless connected, and a different object after a reconnect, so callers should not keep
    // it.
    PingButton *pingButton() const { return m_ping; }
    QString serverTitle() const;
    QString versionText() const;

signals:
    void managerRequested();
    void eventsVisibilityRequested(bool visible);

public slots:
    void setEventsVisible(bool visible);

private:
    void refresh();

    Core::ConnectionStore *m_store;
    Core::ActiveConnectionGateway *m_gateway;
    Theme *m_theme;
    QWidget *m_connectedGroup;
    StatusDot *m_dot;
    ElidedLabel *m_title;
    Badge *m_version;
    Badge *m_signingIn;
    ConnectionSelector *m_selector;
    QPushButton *m_connect;
    Spinner *m_connectSpinner;
    QToolButton *m_manager;
    PingButton *m_ping = nullptr;
    QWidget *m_rightGroup;
    QToolButton *m_events;
    // The connection id m_ping was made for, empty while not connected.
    QString m_shownStatus;
    // True only while setEventsVisible() runs, to hold back eventsVisibilityRequested.
    bool m_syncingEvents = false;
};

} // namespace Ostrakon::Gui
