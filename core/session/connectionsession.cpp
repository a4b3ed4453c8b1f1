/*
 * Stamps, keeps and announces the log entries of one connection, and makes connection ids. Ids and
 * times are set here, so an entry's place in the log does not depend on its sender.
 */
#include "connectionsession.h"

#include "core/mcp/mcpclient.h"
#include "core/oauth/oauthprovider.h"

#include <QDateTime>

namespace Ostrakon::Core {

ConnectionSession::ConnectionSession(
    QString connectionId, McpClient *client, McpTransport *transport, QObject *parent)
    : QObject(parent), id(std::move(connectionId)), m_client(client), m_transport(transport)
{
    client->setParent(this);
}

ConnectionSession::~ConnectionSession()
{
    // Covers a session deleted without a regular close: waiters on the signal still give up.
    closed.abort();
}

void ConnectionSession::appendEvent(EventEntry entry)
{
    entry.id = ++m_notificationSeq;
    entry.ts = QDateTime::currentMSecsSinceEpoch();
    const auto shared = std::make_shared<const EventEntry>(std::move(entry));
    m_notifications.push_back(shared);
    // With 500 held, the 501st drops the oldest.
    while (m_notifications.size() > kMaxEvents)
        m_notifications.pop_front();
    emit eventAppended(shared);
}

QString newConnectionId(const QString &prefix)
{
    static quint64 counter = 0;
    return prefix + u'_' + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'_'
        + QString::number(++counter);
}

} // namespace Ostrakon::Core
