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
    HeldWorkPool() : m_threads(workPool()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            workPool()->start([this] {
                m_started.release();
                m_go.acquire();
            });
        m_held = m_started.tryAcquire(m_threads, 60000);
    }
    HeldWorkPool(const HeldWorkPool&) = delete;
    HeldWorkPool& operator=(const HeldWorkPool&) = delete;
    ~HeldWorkPool() { release(); }
    bool held() const { return m_held; }
    void release() { m_go.release(std::exchange(m_threads, 0)); }

private:
    int m_threads;
    QSemaphore m_started, m_go;
    bool m_held = false;
};

}  // namespace pel::test
