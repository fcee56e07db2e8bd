// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Large locals of a queue coroutine (every row of an intake or of the TV
// queue) handed to the pool when the coroutine's frame goes, however it ends:
// on time, on an early return after the queue closed, or on a failure.

#include "core/work/MemoryPolicy.h"
#include "database/access/TableWatch.h"

#include <memory>

#include <tuple>
#include <utility>

namespace pel::sortbay_detail {

template <class... T>
class LetGoOnPool {
public:
    explicit LetGoOnPool(T&... held) : m_held(held...) {}
    ~LetGoOnPool()
    {
        std::apply([](T&... held) { db::releaseOffInterfaceThread(std::make_tuple(std::move(held)...)); }, m_held);
    }
    LetGoOnPool(const LetGoOnPool&) = delete;
    LetGoOnPool& operator=(const LetGoOnPool&) = delete;

private:
    std::tuple<T&...> m_held;
};

// As a pass's frame goes, after everything it read: when a large intake came
// before it, asks the heap to give back what the intake and the pass freed,
// queued behind the letting-go of their large values.
class GiveBackAfterLargeIntake {
public:
    explicit GiveBackAfterLargeIntake(std::shared_ptr<bool> largeIntake) : m_largeIntake(std::move(largeIntake)) {}
    ~GiveBackAfterLargeIntake()
    {
        if (!std::exchange(*m_largeIntake, false))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { giveFreedMemoryBack(); }, Qt::QueuedConnection);
    }
    GiveBackAfterLargeIntake(const GiveBackAfterLargeIntake&) = delete;
    GiveBackAfterLargeIntake& operator=(const GiveBackAfterLargeIntake&) = delete;

private:
    std::shared_ptr<bool> m_largeIntake;
};

}  // namespace pel::sortbay_detail
