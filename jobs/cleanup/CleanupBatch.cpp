// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/CleanupBatch.h"

#include "core/types/BackgroundJobEntry.h"
#include "jobs/cleanup/CleanupTexts.h"

#include <QDateTime>
#include <QPointer>

namespace pel {

// Runs the action for one index after another, awaiting each before the next, and mirrors the
// progress in a processing entry when a center is given. A returned reason and a thrown exception
// both end up in failures, and the loop goes on. The center is held through a QPointer and tested
// again after each wait, because it may be destroyed while an action is suspended.
QCoro::Task<CleanupBatchResult> runCleanupBatch(ProcessingCenter* processing, int count,
                                                std::function<QCoro::Task<std::optional<QString>>(int index)> action,
                                                QString title, QString verb)
{
    CleanupBatchResult result;
    if (count <= 0)
        co_return result;
    QPointer<ProcessingCenter> center(processing);
    const QString id =
        QStringLiteral("cleanup-") + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000);
    BackgroundJobEntry entry;
    entry.id = id;
    entry.title = title;
    entry.state = ProcessingState::running;
    entry.startedAt = QDateTime::currentDateTime();
    entry.total = count;
    if (center)
        center->upsert(entry);
    for (int i = 0; i < count; ++i) {
        if (center) {
            // A task cancelled or replaced elsewhere is not brought back.
            const std::optional<BackgroundJobEntry> live = center->findById(id);
            // Done is i because the current item has not finished: for the second of three, the
            // step reads "2 of 3" with 1 done.
            if (live && live->state == ProcessingState::running)
                center->upsert(
                    live->withStep(QStringLiteral("%1 of %2").arg(i + 1).arg(count)).withDone(i).withTotal(count));
        }
        std::optional<QString> reason;
        try {
            reason = co_await action(i);
        } catch (const std::exception& e) {
            reason = describeCleanupFailure(e);
        }
        if (reason)
            result.failures << *reason;
        else
            ++result.done;
    }
    if (center) {
        // Falls back to the first entry if the center no longer has this id.
        BackgroundJobEntry finished = center->findById(id).value_or(entry);
        finished = finished.withStep(QStringLiteral("%1 of %2 %3").arg(result.done).arg(count).arg(verb))
                       .withDone(result.done)
                       .withTotal(count)
                       .withFinishedAt(QDateTime::currentDateTime());
        // One failure is enough to mark the whole task failed: with 3 of 5 items done, the entry
        // shows 3 done and an error counting 2 of 5.
        if (!result.failures.isEmpty())
            finished =
                finished
                    .withError(
                        QStringLiteral("%1 of %2 could not be %3").arg(result.failures.size()).arg(count).arg(verb))
                    .withState(ProcessingState::failed);
        else
            finished = finished.withState(ProcessingState::done);
        center->upsert(finished);
    }
    co_return result;
}

}  // namespace pel
