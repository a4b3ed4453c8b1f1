#pragma once

#include <functional>
#include <map>
#include <memory>

namespace Ostrakon {

// A cancellation flag shared by every copy. abort() fires it once and runs the listeners that
// are registered at that moment; a listener added after that runs at once.
class AbortSignal
{
public:
    AbortSignal();

    void abort() const;
    bool aborted() const;

    int addListener(std::function<void()> listener) const;
    // Whether both are copies of one signal.
    bool operator==(const AbortSignal &other) const { return m_state == other.m_state; }
    void removeListener(int id) const;

private:
    struct State {
        bool aborted = false;
        int nextId = 0;
        std::map<int, std::function<void()>> listeners;
    };
    std::shared_ptr<State> m_state;
};

// Fires `target` when `source` fires, for as long as the link lives: a short exchange can follow
// a long-lived signal without leaving a listener behind on it.
class AbortLink
{
public:
    AbortLink(const AbortSignal &source, const AbortSignal &target);
    ~AbortLink();
    AbortLink(const AbortLink &) = delete;
    AbortLink &operator=(const AbortLink &) = delete;

private:
    AbortSignal m_source;
    int m_listener;
};

} // namespace Ostrakon
