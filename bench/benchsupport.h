#pragma once

// Helpers shared by the benchmarks.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace BenchSupport {

// The resident memory of this process, in KiB; -1 when it cannot be read.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The longest time between two turns of the event loop while it lives.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid()) {
                const double gap = m_clock.nsecsElapsed() / 1e6;
                m_longest = std::max(m_longest, gap);
                m_gaps.push_back(gap);
            }
            m_clock.restart();
        });
        m_timer.start();
        m_clock.start();
    }
    double longest() const { return m_longest; }
    // The gap that `share` (0..1) of the turns that did work (a millisecond or more) stay within.
    double percentile(double share) const
    {
        std::vector<double> sorted;
        for (double gap : m_gaps)
            if (gap >= 1.0)
                sorted.push_back(gap);
        if (sorted.empty())
            return 0;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
    std::vector<double> m_gaps;
};

// Notes the first paint of the widget it filters.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};

} // namespace BenchSupport
