// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a test needs to tell that a stopped child was reaped without holding
// the thread that stopped it.

#include "core/process/ProcFs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace pel::test {

// The processes whose parent is this one, running or left as zombies (a reaped
// child has no entry in /proc).
inline QList<qint64> childrenOfThisProcess()
{
    QList<qint64> out;
    const qint64 self = qint64(::getpid());
    for (const qint64 pid : procfs::listPids(QStringLiteral("/proc")))
        if (procfs::readStat(QStringLiteral("/proc"), pid).parentPid == self)
            out << pid;
    return out;
}

// The longest stretch this thread's event loop went without turning while the
// watch lived: a precise timer ticks every 5 ms.
class LoopTurns {
public:
    LoopTurns()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_ticker.start();
    }
    qint64 longestGapMs()
    {
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

}  // namespace pel::test
