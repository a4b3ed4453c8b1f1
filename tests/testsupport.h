#pragma once

// Helpers shared by the test suites.

#include "tests/failonwarnings.h"

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTest>

#include <QCoro/QCoroTask>

#include <csignal>
#include <optional>
#include <sys/types.h>

// The message of a failed result is read only when there is one; `result` is evaluated once.
#define VERIFY_OK(result)                                                                          \
    do {                                                                                           \
        const auto &verifiedResult = (result);                                                     \
        QVERIFY2(bool(verifiedResult),                                                             \
            verifiedResult ? "" : qPrintable(verifiedResult.error().message));                     \
    } while (false)

namespace TestSupport {

inline QString fixture(const QString &name)
{
    return QStringLiteral(OSTRAKON_FIXTURES_DIR "/") + name;
}

// True when no live process has this id (a zombie left for init to reap counts as gone).
inline bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

template<class T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> *result, QEventLoop *loop)
{
    result->emplace(co_await std::move(task));
    loop->quit();
}

// Runs a task to completion on a nested event loop (tests only).
template<class T> T await(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    QEventLoop loop;
    auto runner = storeResult(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

inline QCoro::Task<> signalDone(QCoro::Task<> task, bool *done, QEventLoop *loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

inline void await(QCoro::Task<> &&task)
{
    bool done = false;
    QEventLoop loop;
    auto runner = signalDone(std::move(task), &done, &loop);
    if (!done)
        loop.exec();
}

// The error text of a failed result, for failure messages; empty on success.
template<class X> QByteArray why(const X &result)
{
    if (result)
        return {};
    if constexpr (std::is_convertible_v<decltype(result.error()), QString>)
        return QString(result.error()).toUtf8();
    else
        return result.error().message.toUtf8();
}

// Sets an environment variable for the life of the guard, restoring it afterwards.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    { }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace TestSupport
