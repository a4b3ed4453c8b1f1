#pragma once

#include "base/abortsignal.h"
#include "core/mcp/mcpclient.h"
#include "core/mcp/mcptransport.h"
#include "core/session/evententry.h"
#include "core/store/connectionconfig.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace Ostrakon::Core {

class OAuthProvider;

// One live MCP connection: its client and transport, what the server said about itself, and
// the bounded log of everything that happened on it.
class ConnectionSession : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t kMaxEvents = 500;
    // The log is also held within this many bytes (about, as JSON text), oldest dropped first;
    // the newest entry stays whatever its size.
    static constexpr size_t kMaxEventBytes = size_t(64) << 20;

    ConnectionSession(
        QString id, McpClient *client, McpTransport *transport, QObject *parent = nullptr);
    ~ConnectionSession() override;

    const QString id;
    McpClient *client() const { return m_client; }
    McpTransport *transport() const { return m_transport; }

    std::optional<ServerIdentity> serverInfo;
    Json capabilities;
    std::optional<QString> instructions;
    QString protocolVersion; // agreed on, or the stateless revision's
    QStringList supportedVersions; // of a server of the stateless revision
    // The OAuth client of the connection, when it signs in with OAuth; it outlives the
    // transport that consults it.
    std::shared_ptr<OAuthProvider> authorization;
    // Fired when the connection closes: whatever still waits for it gives up.
    const AbortSignal closed;

    // The log level the server was last asked for, with success; none: the server's default.
    std::optional<QString> logLevel;

    // The resources the server has been asked, with success, to tell of updates.
    const QSet<QString> &subscriptions() const { return m_subscriptions; }
    void setSubscribed(const QString &uri, bool subscribed);

    // The log, oldest first.
    const std::deque<SharedEventEntry> &notifications() const { return m_notifications; }
    void clearNotifications()
    {
        m_notifications.clear();
        m_sizes.clear();
        m_bytes = 0;
    }
    size_t notificationBytes() const { return m_bytes; }
    qint64 notificationSeq() const { return m_notificationSeq; }

    // Adds an entry (everything but id and ts given) and announces it at once.
    void appendEvent(EventEntry entry);

    // The registry logs its own requests once they are done, with the params they were sent
    // with: it claims the request the client sends next (by its id and method), is offered
    // what every request was sent with, and takes what its claim caught. A request sent again
    // under another id (after a new session) is caught by the same claim.
    void claimRequest(qint64 firstId, const QString &method);
    bool offerSent(qint64 id, const QString &method, const SharedJson &sent);
    SharedJson takeClaimed(qint64 firstId);

signals:
    void eventAppended(const Ostrakon::Core::SharedEventEntry &entry);
    void subscriptionsChanged();

private:
    QPointer<McpClient> m_client;
    QPointer<McpTransport> m_transport;
    std::deque<SharedEventEntry> m_notifications;
    QSet<QString> m_subscriptions;
    std::deque<size_t> m_sizes; // of each entry, in the same order
    size_t m_bytes = 0;
    struct Claim {
        QString method;
        SharedJson sent;
    };
    std::map<qint64, Claim> m_claims; // by the id the request was first sent with
    qint64 m_notificationSeq = 0;
};

// "conn_<time in base 36>_<counter>"; the counter is shared by every prefix.
QString newConnectionId(const QString &prefix = QStringLiteral("conn"));

} // namespace Ostrakon::Core
