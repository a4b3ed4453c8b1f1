/*
 * Reports failures of detached tasks and races a timer against an abort listener, where the first
 * to resolve one Deferred decides the result.
 */
#include "detachedtask.h"

#include "deferred.h"

#include <QTimer>

#include <exception>

namespace Ostrakon {

void reportDetachedFailure(const QString &what, const char *why)
{
    qCritical("Unexpected error in %s: %s", qPrintable(what), why);
}

QCoro::Task<bool> abortableDelay(int milliseconds, AbortSignal signal)
{
    if (signal.aborted())
        co_return false;
    Deferred<bool> done;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [done] { done.resolve(true); });
    const int listener = signal.addListener([done] { done.resolve(false); });
    timer.start(milliseconds);
    const bool elapsed = co_await done;
    // Needed after a timeout; after an abort the map is already empty and this erases nothing.
    signal.removeListener(listener);
    co_return elapsed;
}

} // namespace Ostrakon
