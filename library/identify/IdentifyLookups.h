// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the film and show phases share: the record of a miss with its
// back-off, and the workers that run a page's lookups at most three at a time.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace pel {

class BackgroundJobGate;

// 1 hour after no earlier miss, 4 hours after one, 24 after two, 7 days after more.
std::chrono::seconds identifyBackOff(qint64 previousCount);

// Records one miss of (kind, key) through the given database (a transaction's).
QCoro::Task<> recordIdentifyAttempt(db::AppDatabase& database, QString kind, QString itemKey,
                                    std::optional<QString> fileName, QDateTime now, qint64 previousCount);

struct LookupControl {
    BackgroundJobGate* gate = nullptr;
    std::function<bool()> isCancelled;
};

inline constexpr int kMaxLookupsInFlight = 3;

// Runs lookup(i) for i in [0, count) with min(count, 3) workers. Each worker,
// before taking an item, stops when cancelled, waits while background work is
// paused, yields its gate slot to waiting jobs and, once the workers have
// held the thread for a few milliseconds, lets its event loop run. A failed lookup lets the
// running ones finish, starts no new one, and is then passed on.
QCoro::Task<> runIdentifyLookups(int count, std::function<QCoro::Task<>(int)> lookup, LookupControl control);

}  // namespace pel
