#pragma once

#include "abortsignal.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace Ostrakon {

void reportDetachedFailure(const QString &what, const char *why);

// Runs a task that nobody awaits. An exception it throws is reported on standard error,
// naming `what`, instead of vanishing with the coroutine.
template<class T> QCoro::Task<> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        reportDetachedFailure(what, error.what());
    } catch (...) {
        reportDetachedFailure(what, "unknown exception");
    }
}

// Waits `milliseconds`, or less when `signal` fires. Resolves true when the time ran out,
// false when the signal fired; in that case the waiter resumes inside abort(), so that nothing
// is left suspended once its owner has closed.
QCoro::Task<bool> abortableDelay(int milliseconds, AbortSignal signal);

} // namespace Ostrakon
