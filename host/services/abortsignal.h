#pragma once

#include <functional>
#include <map>
#include <memory>

namespace Ostrakon::Host {

// A cancellation flag shared by every copy. abort() fires it once and runs the listeners that
// are registered at that moment; a listener added after that runs at once.
class AbortSignal
{
public:
    AbortSignal();

    void abort() const;
    bool aborted() const;

    int addListener(std::function<void()> listener) const;
    void removeListener(int id) const;

private:
    struct State {
        bool aborted = false;
        int nextId = 0;
        std::map<int, std::function<void()>> listeners;
    };
    std::shared_ptr<State> m_state;
};

} // namespace Ostrakon::Host
