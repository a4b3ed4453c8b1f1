#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace Ostrakon {

// A value that arrives later, awaitable by one coroutine. The producer keeps a copy and calls
// resolve() once; a second resolve() is ignored. The waiting coroutine is resumed inside
// resolve(), so the producer must not touch state that the waiter may destroy afterwards.
// Whoever owns a Deferred must resolve it before dropping it, or the waiter never resumes.
template<class T> class Deferred
{
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    Deferred() : m_state(std::make_shared<State>()) { }

    void resolve(T value) const
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }
    bool isResolved() const { return m_state->value.has_value(); }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { m_state->waiter = waiter; }
    T await_resume() const { return std::move(*m_state->value); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace Ostrakon
