#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace Ostrakon {

// A value or the error that kept it from being produced. The error always carries the
// human-readable text that callers show unchanged.
template<class E> struct Unexpected {
    E error;
};

template<class E> Unexpected<std::decay_t<E>> unexpected(E &&error)
{
    return {std::forward<E>(error)};
}

template<class T, class E> class Expected
{
public:
    // A default value, so that results can be held before they are known.
    Expected() requires std::is_default_constructible_v<T> : m_value(std::in_place_index<0>) { }
    Expected(T value) : m_value(std::in_place_index<0>, std::move(value)) { }
    template<class F>
    Expected(Unexpected<F> error) : m_value(std::in_place_index<1>, E(std::move(error.error)))
    { }

    bool hasValue() const { return m_value.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T &value() & { return std::get<0>(m_value); }
    const T &value() const & { return std::get<0>(m_value); }
    T &&value() && { return std::get<0>(std::move(m_value)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    E &error() & { return std::get<1>(m_value); }
    const E &error() const & { return std::get<1>(m_value); }
    E &&error() && { return std::get<1>(std::move(m_value)); }

private:
    std::variant<T, E> m_value;
};

struct Done {
};

// Success without a value.
template<class E> class Expected<void, E> : public Expected<Done, E>
{
public:
    Expected() : Expected<Done, E>(Done {}) { }
    using Expected<Done, E>::Expected;
};

} // namespace Ostrakon
