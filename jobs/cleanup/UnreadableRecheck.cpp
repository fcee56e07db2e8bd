// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/UnreadableRecheck.h"

#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/IntegrityReads.h"

#include <QDateTime>

namespace pel {

// Re-checks files that could not be read and records what the check finds. A pass takes the files
// one at a time: each result is written to the file's library row, then the shrinking set of
// pending paths is published through stateChanged(), while a job entry in the processing center
// follows along. A fingerprint that is missing, empty or starts with "hash_error" never replaces
// the stored one. The job object may be destroyed during a pass, so the pass works on copies and
// looks at a shared alive flag before it touches members again.
std::optional<QString> keepGoodHash(const IntegrityCheckResult& result, const std::optional<QString>& stored)
{
    if (result.fingerprint && !result.fingerprint->isEmpty() &&
        !result.fingerprint->startsWith(QLatin1String("hash_error")))
        return result.fingerprint;
    return stored;
}

QCoro::Task<> storeIntegrityResult(db::AppDatabase& database, QString path, bool isEpisode, IntegrityCheckResult result)
{
    const db::Table table = isEpisode ? db::tables::libraryEpisodes : db::tables::libraryMovies;
    // The row holds the id first and the stored hash second; a hash that is not text counts as
    // none.
    const db::QueryResult found = co_await db::integrityHashByPath(database, table, path);
    if (found.rows.empty())
        co_return;
    const db::Values& row = found.rows.front();
    const std::optional<QString> stored = row[1].isText() ? std::optional<QString>(row[1].text()) : std::nullopt;
    db::IntegrityResult written;
    written.id = row[0].integer();
    written.status = enumKey(result.status);
    written.hash = keepGoodHash(result, stored);
    written.detail = result.detail;
    written.checkedAt = result.checkedAt.isValid() ? result.checkedAt : QDateTime::currentDateTime();
    // The save takes episodes and films as separate lists, so one of the two stays empty here.
    QList<db::IntegrityResult> episodes;
    QList<db::IntegrityResult> movies;
    (isEpisode ? episodes : movies) << written;
    co_await database.saveIntegrityResults(episodes, movies);
}

UnreadableRecheckJob::UnreadableRecheckJob(std::shared_ptr<db::AppDatabase> database, Check check,
                                           ProcessingCenter* processing, QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_check(std::move(check)), m_processing(processing)
{}

UnreadableRecheckJob::~UnreadableRecheckJob()
{
    *m_alive = false;
}

// The state is replaced before the signal, so a slot that calls state() sees the new one.
void UnreadableRecheckJob::publish(UnreadableRecheckState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<std::optional<RecheckOutcome>> UnreadableRecheckJob::run(QList<RecheckItem> items)
{
    // Nothing suspends between this test and the first publish, which makes running() true (total
    // 3, done 0), so two passes cannot both get through.
    if (m_state.running() || items.isEmpty())
        co_return std::nullopt;
    // Copies: the pass goes on with them, and stops when the job has gone.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<db::AppDatabase> database = m_database;
    const Check check = m_check;
    // The center may go while the pass waits; the pointer then turns null, hence the test before
    // each use.
    const QPointer<ProcessingCenter> center = m_processing;
    const int n = int(items.size());
    const QString id =
        QStringLiteral("recheck-unreadable-") + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
    BackgroundJobEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("Re-checking %1 unreadable file%2").arg(n).arg(n == 1 ? "" : "s");
    entry.state = ProcessingState::running;
    entry.startedAt = QDateTime::currentDateTime();
    entry.total = n;
    if (center)
        center->upsert(entry);
    UnreadableRecheckState state;
    for (const RecheckItem& item : std::as_const(items))
        state.pendingPaths.insert(item.path);
    state.total = n;
    publish(state);

    RecheckOutcome outcome;
    bool stopped = false;
    std::exception_ptr escaped;
    try {
        for (int i = 0; i < n; ++i) {
            const RecheckItem item = items.at(i);
            if (center) {
                // The entry is looked up afresh for each file, so one that was removed or is no
                // longer running is not brought back by a progress step.
                const std::optional<BackgroundJobEntry> live = center->findById(id);
                if (live && live->state == ProcessingState::running)
                    center->upsert(
                        live->withStep(QStringLiteral("%1 of %2").arg(i + 1).arg(n)).withDone(i).withTotal(n));
            }
            try {
                const IntegrityCheckResult result = co_await check(item.path);
                co_await storeIntegrityResult(*database, item.path, item.isEpisode, result);
                if (result.status == IntegrityStatus::ok)
                    ++outcome.cleared;
                else
                    ++outcome.stillUnreadable;
            } catch (const std::exception& e) {
                // A failure costs only this file: its message is kept, it counts as done, and the
                // loop goes on.
                logLine(QStringLiteral("UnreadableRecheckJob"), item.path + QStringLiteral(": ") + errorText(e));
                outcome.failures << item.name + QStringLiteral(": ") + errorText(e);
            }
            // Tested after the awaits and before publish(), which uses members that are gone once
            // the destructor has cleared the flag.
            if (!*alive) {
                stopped = true;
                break;
            }
            state.pendingPaths.remove(item.path);
            state.done = i + 1;
            publish(state);
        }
    } catch (...) {
        escaped = std::current_exception();
    }
    if (center) {
        // If the center no longer has the entry, the one built at the start is finished instead.
        BackgroundJobEntry finished = center->findById(id).value_or(entry);
        finished = finished.withStep(QStringLiteral("%1 of %2 read fine now").arg(outcome.cleared).arg(n))
                       .withFinishedAt(QDateTime::currentDateTime())
                       .withTotal(n);
        if (!outcome.failures.isEmpty())
            finished =
                finished
                    .withError(
                        QStringLiteral("%1 of %2 files could not be checked").arg(outcome.failures.size()).arg(n))
                    .withState(ProcessingState::failed);
        else
            finished = finished.withState(ProcessingState::done);
        center->upsert(finished);
    }
    // The fresh state has total 0, so running() is false and a new pass may start; this also
    // happens before an escaped exception is thrown on.
    if (!stopped && *alive) {
        UnreadableRecheckState idle;
        idle.lastOutcome = outcome;
        publish(idle);
    }
    if (escaped)
        std::rethrow_exception(escaped);
    if (stopped)
        co_return std::nullopt;
    co_return outcome;
}

}  // namespace pel
