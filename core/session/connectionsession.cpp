#include "connectionsession.h"

#include "core/mcp/mcpclient.h"

#include <QDateTime>

namespace Ostrakon::Core {

ConnectionSession::ConnectionSession(QString connectionId, McpClient *client, McpTransport *transport,
                                     QObject *parent)
    : QObject(parent), id(std::move(connectionId)), m_client(client), m_transport(transport)
{
    client->setParent(this);
}

ConnectionSession::~ConnectionSession() = default;

int ConnectionSession::addListener(Listener listener)
{
    const int handle = m_nextListener++;
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void ConnectionSession::removeListener(int handle)
{
    m_listeners.erase(handle);
}

void ConnectionSession::appendEvent(EventEntry entry)
{
    entry.id = ++m_notificationSeq;
    entry.ts = QDateTime::currentMSecsSinceEpoch();
    m_notifications.push_back(entry); // cheap: large values are shared, not copied
    // A listener may remove itself (or another) while being told.
    const auto listeners = m_listeners;
    for (const auto &[handle, listener] : listeners) {
        if (!m_listeners.contains(handle))
            continue;
        try {
            listener(entry);
        } catch (...) {
            // One failing listener must not keep the entry from the others.
        }
    }
    while (m_notifications.size() > kMaxEvents)
        m_notifications.pop_front();
}

QString newConnectionId(const QString &prefix)
{
    static quint64 counter = 0;
    return prefix + u'_' + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'_'
        + QString::number(++counter);
}

} // namespace Ostrakon::Core
