// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The longest stretch the interface thread was kept from its event loop while
// a measured piece of work ran: a precise timer ticks every millisecond, and
// the longest time between two ticks is what is reported. That is the upper
// bound of the longest block (a block may have begun just after a tick), and
// at most a millisecond over it, so a figure held against a target never
// passes a block that was longer. Beside it, the most processor time the
// interface thread itself used between two ticks: on a shared machine the rest
// of a longer stretch is other threads and programs holding its core.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace pel::bench {

class BusyWatch {
public:
    BusyWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(kTickMs);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_cpuAtTick = threadCpuMs();
        m_ticker.start();
    }
    BusyWatch(const BusyWatch&) = delete;
    BusyWatch& operator=(const BusyWatch&) = delete;

    // In milliseconds, counting the stretch still open now.
    double longestMs()
    {
        tick();
        return m_longest;
    }
    double longestCpuMs()
    {
        tick();
        return m_longestCpu;
    }

private:
    static constexpr int kTickMs = 1;

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, double(now - m_last) / 1e6);
        m_last = now;
        const double cpu = threadCpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_cpuAtTick);
        m_cpuAtTick = cpu;
    }

    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
    double m_cpuAtTick = 0;
    double m_longestCpu = 0;
    QTimer m_ticker;
};

}  // namespace pel::bench
