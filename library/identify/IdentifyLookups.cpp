// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/IdentifyLookups.h"

#include "database/queries/LibraryWrites.h"

#include "core/work/BackgroundJobGate.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <vector>
#include "library/identify/IdentifySupport.h"

namespace pel {

std::chrono::seconds identifyBackOff(qint64 previousCount)
{
    using namespace std::chrono;
    if (previousCount <= 0)
        return hours(1);
    if (previousCount == 1)
        return hours(4);
    if (previousCount == 2)
        return hours(24);
    return hours(24 * 7);
}

QCoro::Task<> recordIdentifyAttempt(db::AppDatabase& database, QString kind, QString itemKey,
                                    std::optional<QString> fileName, QDateTime now, qint64 previousCount)
{
    const QDateTime due = now.addSecs(identifyBackOff(previousCount).count());
    const qint64 count = previousCount + 1;
    const db::Value fileValue = fileName ? db::Value(*fileName) : db::Value(nullptr);
    const qint64 attemptedAt = db::dateTimeToStoredSeconds(now);
    const qint64 dueAt = db::dateTimeToStoredSeconds(due);
    const qint64 changed =
        co_await db::noteIdentifyAttempt(database, kind, itemKey, fileValue, attemptedAt, count, dueAt);
    if (changed > 0)
        co_return;
    db::IdentifyAttemptsCompanion insert;
    insert.kind = kind;
    insert.itemKey = itemKey;
    insert.attemptedAt = now;
    insert.attemptCount = count;
    insert.nextDueAt = due;
    insert.fileName = fileName;
    co_await database.insertCompanion(insert, db::InsertMode::OrIgnore);
}

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace identify_lookups_detail {

struct LookupShared {
    int count = 0;
    int next = 0;
    std::function<QCoro::Task<>(int)> lookup;
    LookupControl control;
    std::exception_ptr failure;
    // Since a worker last let the event loop run.
    QElapsedTimer turn;
};

// Lookups answered from the client's cache, or refused before a request
// (offline, circuit open), end without a wait: a page of them would hold the
// interface thread for tens of milliseconds in one go.
constexpr qint64 kLookupTurnMs = 8;

bool cancelled(const LookupShared& s)
{
    return s.control.isCancelled && s.control.isCancelled();
}

QCoro::Task<> lookupWorker(std::shared_ptr<LookupShared> s)
{
    for (;;) {
        if (cancelled(*s) || s->failure)
            break;
        if (s->control.gate) {
            co_await s->control.gate->waitWhilePaused();
            co_await s->control.gate->yieldToWaiters();
        }
        if (cancelled(*s) || s->failure)
            break;
        if (s->turn.hasExpired(kLookupTurnMs)) {
            // A zero timer runs once the loop has seen its other timers and input.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            s->turn.start();
            continue;
        }
        const int index = s->next++;
        if (index >= s->count)
            break;
        try {
            co_await s->lookup(index);
        } catch (...) {
            if (!s->failure)
                s->failure = std::current_exception();
        }
    }
}

}  // namespace identify_lookups_detail

using namespace identify_lookups_detail;

QCoro::Task<> runIdentifyLookups(int count, std::function<QCoro::Task<>(int)> lookup, LookupControl control)
{
    auto shared = std::make_shared<LookupShared>();
    shared->count = count;
    shared->lookup = std::move(lookup);
    shared->control = std::move(control);
    shared->turn.start();
    const int workers = std::min(count, kMaxLookupsInFlight);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < workers; ++i)
        running.push_back(lookupWorker(shared));
    for (auto& t : running)
        co_await t;
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

}  // namespace pel
