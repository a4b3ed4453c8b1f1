#pragma once

// What the harnesses share: the application object some parsers need, and a reader of the
// fuzzer's bytes.

#include <QCoreApplication>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace FuzzSupport {

// One application for the whole run, of the kind given.
template<class Application = QCoreApplication> void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new Application(argc, argv);
}

// Runs a task to its end on the event loop.
template<class T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    [](QCoro::Task<T> task, std::optional<T> &value, QEventLoop &loop) -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    }(std::move(task), value, loop);
    if (!value)
        loop.exec();
    return std::move(*value);
}

inline void await(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<> task, bool &done, QEventLoop &loop) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

// Takes bytes off the front of the fuzzer's input.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    bool empty() const { return m_size == 0; }
    uint8_t byte()
    {
        if (!m_size)
            return 0;
        --m_size;
        return *m_data++;
    }
    std::string_view take(size_t count)
    {
        count = std::min(count, m_size);
        std::string_view taken(reinterpret_cast<const char *>(m_data), count);
        m_data += count;
        m_size -= count;
        return taken;
    }
    std::string_view rest() { return take(m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
};

} // namespace FuzzSupport
