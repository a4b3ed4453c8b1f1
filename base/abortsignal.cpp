/*
 * Keeps the flag and the listeners in one shared State and runs listeners synchronously, inside
 * abort() or, once that has fired, inside addListener().
 */
#include "abortsignal.h"

namespace Ostrakon {

AbortSignal::AbortSignal() : m_state(std::make_shared<State>())
{ }

void AbortSignal::abort() const
{
    if (m_state->aborted)
        return;
    m_state->aborted = true;
    // Moved out first, so a listener that calls removeListener() cannot invalidate the loop's
    // iterator.
    auto listeners = std::move(m_state->listeners);
    m_state->listeners.clear();
    for (auto &[id, listener] : listeners)
        listener();
}

bool AbortSignal::aborted() const
{
    return m_state->aborted;
}

int AbortSignal::addListener(std::function<void()> listener) const
{
    if (m_state->aborted) {
        listener();
        // Ids start at 0, so passing -1 to removeListener() later erases nothing.
        return -1;
    }
    const int id = m_state->nextId++;
    m_state->listeners.emplace(id, std::move(listener));
    return id;
}

void AbortSignal::removeListener(int id) const
{
    m_state->listeners.erase(id);
}

AbortLink::AbortLink(const AbortSignal &source, const AbortSignal &target)
    : m_source(source), m_listener(source.addListener([target] { target.abort(); }))
{ }

AbortLink::~AbortLink()
{
    m_source.removeListener(m_listener);
}

} // namespace Ostrakon
