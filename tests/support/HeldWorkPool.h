// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/work/PoolRun.h"

#include <QSemaphore>

#include <utility>

namespace pel::test {

// Holds every thread of the work pool until released: work queued there
// meanwhile waits, however fast the machine, so a test sees what happens
// before it lands.
class HeldWorkPool {
public:
    HeldWorkPool() : m_jobs(workPool()->maxThreadCount()), m_threads(m_jobs)
    {
        for (int i = 0; i < m_jobs; ++i)
            workPool()->start([this] {
                m_started.release();
                m_go.acquire();
                m_left.release();
            });
        m_held = m_started.tryAcquire(m_jobs, 60000);
    }
    HeldWorkPool(const HeldWorkPool&) = delete;
    HeldWorkPool& operator=(const HeldWorkPool&) = delete;
    // Waits until every job has let go of this object's semaphores: a thread
    // just woken may still be inside one.
    ~HeldWorkPool()
    {
        release();
        m_left.acquire(m_jobs);
    }
    bool held() const { return m_held; }
    void release() { m_go.release(std::exchange(m_threads, 0)); }

private:
    const int m_jobs;
    int m_threads;
    QSemaphore m_started, m_go, m_left;
    bool m_held = false;
};

}  // namespace pel::test
