/*
 * Keeps entries in a hash of hashes, first by connection id and then by key: recall() hands out
 * copies, and a connection's entries go together when its session is destroyed.
 */
#include "explorermemory.h"

#include "core/session/sessionregistry.h"

namespace Ostrakon::Gui {

ExplorerMemory::ExplorerMemory(Core::SessionRegistry *registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{ }

ExplorerMemory::Entry ExplorerMemory::recall(const QString &connectionId, const QString &key) const
{
    const auto connection = m_connections.constFind(connectionId);
    if (connection == m_connections.cend())
        return {};
    return connection->value(key);
}

void ExplorerMemory::remember(const QString &connectionId, const QString &key, Entry entry)
{
    Core::ConnectionSession *session = m_registry ? m_registry->session(connectionId) : nullptr;
    if (!session)
        return; // nothing outlives its connection
    // The first entry of a connection sets up the clean-up; later ones find the id present and add
    // no second handler.
    if (!m_connections.contains(connectionId))
        QObject::connect(session, &QObject::destroyed, this,
            [this, connectionId] { m_connections.remove(connectionId); });
    m_connections[connectionId].insert(key, std::move(entry));
}

} // namespace Ostrakon::Gui
