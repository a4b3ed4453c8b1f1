/*
 * Keeps a connection's bounded event log, its set of subscriptions, and the claims that catch what
 * a request was sent with. Log entries and their sizes sit in two parallel queues that must grow
 * and shrink together. A claim passes through claimRequest(), offerSent() and takeClaimed(), in
 * that order.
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
    // Fires before the QObject destructor deletes the child client, while the session's own
    // members still exist.
    closed.abort();
}

void ConnectionSession::appendEvent(EventEntry entry)
{
    entry.id = ++m_notificationSeq;
    entry.ts = QDateTime::currentMSecsSinceEpoch();
    const auto shared = std::make_shared<const EventEntry>(std::move(entry));
    const size_t size = shared->approximateBytes();
    m_notifications.push_back(shared);
    m_sizes.push_back(size);
    m_bytes += size;
    // A 501st entry drops one; a very large entry can drop several, but never itself. Trimming
    // comes before the signal, so listeners find the log within its bounds.
    while (m_notifications.size() > kMaxEvents
        || (m_bytes > kMaxEventBytes && m_notifications.size() > 1)) {
        m_notifications.pop_front();
        m_bytes -= m_sizes.front();
        m_sizes.pop_front();
    }
    emit eventAppended(shared);
}

void ConnectionSession::setSubscribed(const QString &uri, bool subscribed)
{
    const bool changed
        = subscribed ? !m_subscriptions.contains(uri) : m_subscriptions.contains(uri);
    if (!changed)
        return;
    if (subscribed)
        m_subscriptions.insert(uri);
    else
        m_subscriptions.remove(uri);
    emit subscriptionsChanged();
}

void ConnectionSession::claimRequest(qint64 firstId, const QString &method)
{
    m_claims[firstId] = Claim {method, nullptr};
}

bool ConnectionSession::offerSent(qint64 id, const QString &method, const SharedJson &sent)
{
    if (const auto exact = m_claims.find(id); exact != m_claims.end()) {
        if (exact->second.method != method)
            return false;
        exact->second.sent = sent;
        return true;
    }
    // Sent again under a later id: the newest claim of that method made before it.
    for (auto it = std::make_reverse_iterator(m_claims.lower_bound(id)); it != m_claims.rend();
         ++it) {
        // Only a claim that has already caught a send qualifies: one made for id 7 also takes a
        // resend under id 9, replacing what it held.
        if (it->second.method == method && it->second.sent) {
            it->second.sent = sent;
            return true;
        }
    }
    return false;
}

SharedJson ConnectionSession::takeClaimed(qint64 firstId)
{
    const auto it = m_claims.find(firstId);
    if (it == m_claims.end())
        return nullptr;
    // Null if the claim caught nothing; it is erased either way, so later offers cannot match it.
    SharedJson sent = std::move(it->second.sent);
    m_claims.erase(it);
    return sent;
}

QString newConnectionId(const QString &prefix)
{
    static quint64 counter = 0;
    return prefix + u'_' + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'_'
        + QString::number(++counter);
}

} // namespace Ostrakon::Core
