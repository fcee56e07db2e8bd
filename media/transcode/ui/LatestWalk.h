// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A walk over every estimate of the analysis (filtering, sorting, counting)
// for one screen: over a large library it runs on the pool, so the window
// keeps answering, and only the result of the latest request is shown; a
// stale one, overtaken while it ran, is let go of on the pool. A small list
// is walked at once, so what is shown follows the request in the same turn.
// A request overtaken before its turn on the pool comes walks nothing.

#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

template <class Result>
class LatestWalk {
public:
    // Below this many rows a walk takes well under a millisecond.
    static constexpr qsizetype kAtOnce = 2000;

    LatestWalk() = default;
    ~LatestWalk() { *m_alive = false; }
    LatestWalk(const LatestWalk&) = delete;
    LatestWalk& operator=(const LatestWalk&) = delete;

    // `land` runs on the interface thread, unless a later request came in first.
    void run(qsizetype rows, std::function<Result()> walk, std::function<void(Result)> land)
    {
        const quint64 generation = ++m_requested;
        m_latest->store(generation, std::memory_order_relaxed);
        if (rows < kAtOnce) {
            m_landed = generation;
            land(walk());
            return;
        }
        onPool(this, m_alive, m_latest, generation, std::move(walk), std::move(land));
    }
    // The last request's result is shown.
    bool isSettled() const { return m_landed == m_requested; }

private:
    static QCoro::Task<> onPool(LatestWalk* self, std::shared_ptr<bool> alive,
                                std::shared_ptr<const std::atomic<quint64>> latest, quint64 generation,
                                std::function<Result()> walk, std::function<void(Result)> land)
    {
        // Requests that come quickly one after another (sorting clicked
        // through) would otherwise each walk every row, and the latest wait
        // behind them all.
        std::function<std::optional<Result>()> unlessOvertaken = [latest, generation,
                                                                  walk = std::move(walk)]() -> std::optional<Result> {
            if (latest->load(std::memory_order_relaxed) != generation)
                return std::nullopt;
            return walk();
        };
        std::optional<Result> result = co_await runInPool(std::move(unlessOvertaken));
        if (!*alive || generation != self->m_requested || !result) {
            // What the overtaken request held may be the last hold on an old list.
            db::releaseOffInterfaceThread(std::make_pair(std::move(result), std::move(land)));
            co_return;
        }
        self->m_landed = generation;
        land(std::move(*result));
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The latest request, as the pool's threads read it.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_requested = 0;
    quint64 m_landed = 0;
};

}  // namespace pel
