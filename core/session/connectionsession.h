#pragma once

#include "core/mcp/mcpclient.h"
#include "core/mcp/mcptransport.h"
#include "core/session/evententry.h"
#include "core/store/connectionconfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace Ostrakon::Core {


// One live MCP connection: its client and transport, what the server said about itself, and
// the bounded log of everything that happened on it.
class ConnectionSession : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t kMaxEvents = 500;
    using Listener = std::function<void(const EventEntry &)>;

    ConnectionSession(QString id, McpClient *client, McpTransport *transport, QObject *parent = nullptr);
    ~ConnectionSession() override;

    const QString id;
    McpClient *client() const { return m_client; }
    McpTransport *transport() const { return m_transport; }

    std::optional<ServerIdentity> serverInfo;
    Json capabilities;
    std::optional<QString> instructions;

    // The log, oldest first.
    const std::deque<EventEntry> &notifications() const { return m_notifications; }
    void clearNotifications() { m_notifications.clear(); }
    qint64 notificationSeq() const { return m_notificationSeq; }

    int addListener(Listener listener);
    void removeListener(int handle);

    // Adds an entry (everything but id and ts given) and tells the listeners at once.
    void appendEvent(EventEntry entry);

private:
    QPointer<McpClient> m_client;
    QPointer<McpTransport> m_transport;
    std::deque<EventEntry> m_notifications;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
    qint64 m_notificationSeq = 0;
};

// "conn_<time in base 36>_<counter>"; the counter is shared by every prefix.
QString newConnectionId(const QString &prefix = QStringLiteral("conn"));

} // namespace Ostrakon::Core
