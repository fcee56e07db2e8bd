// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Large locals of a queue coroutine (every row of an intake or of the TV
// queue) handed to the pool when the coroutine's frame goes, however it ends:
// on time, on an early return after the queue closed, or on a failure.

#include "database/access/TableWatch.h"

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

}  // namespace pel::sortbay_detail
