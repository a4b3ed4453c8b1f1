/*
 * Shared bookkeeping for explorer panes: a filtered subscription to one connection's events, and a
 * small state machine for list changes that arrive during a listing.
 */
#include "explorerpane.h"

#include "core/session/sessionregistry.h"

namespace Ostrakon::Gui {

void ExplorerPane::watchNotifications(Core::SessionRegistry *registry, const QString &connectionId,
    std::function<void(const Core::EventEntry &entry)> notified)
{
    // The old subscription ends even when the new connection has no session, so no events from the
    // previous one get through.
    QObject::disconnect(m_watch);
    Core::ConnectionSession *session = registry ? registry->session(connectionId) : nullptr;
    if (!session)
        return;
    // The log is replayed first: only what comes after now counts.
    const qint64 seen = session->notificationSeq();
    m_watch = registry->subscribeSessionEvents(connectionId, this,
        [seen, notified = std::move(notified)](const Core::SharedEventEntry &entry) {
            // If `seen` is 12, replayed entries up to 12 are dropped and an incoming entry 13 is
            // passed on.
            if (entry->id > seen && entry->direction == Core::EventDirection::Incoming)
                notified(*entry);
        });
}

bool ExplorerPane::endListing()
{
    m_readingList = false;
    // A change during the first reading makes this true and clears the mark. The second reading
    // then can't set the mark again, so it ends with false and the rereading stops at one.
    m_readingAgain = std::exchange(m_changedWhileReading, false);
    return m_readingAgain;
}

void ExplorerPane::listChangeArrived(const std::function<void()> &showNotice)
{
    if (m_readingList && !m_readingAgain)
        m_changedWhileReading = true;
    else
        showNotice();
}

} // namespace Ostrakon::Gui
