// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/TrashBatches.h"

#include "core/work/PoolRun.h"
#include "jobs/cleanup/CleanupTexts.h"

namespace pel {

// Turns the trash page's delete and restore actions into batches. Each method builds an action
// that handles one entry by its index and passes it to runCleanupBatch with the number of entries,
// a title and a verb. An action answers nullopt when its entry went through and a short reason
// when it did not, so a refusal is a value here; what TrashService::restore throws, such as
// TrashRecordFailure, leaves the action as an exception.
QCoro::Task<CleanupBatchResult> deleteTrashEntries(ProcessingCenter* processing, QList<TrashEntry> entries)
{
    std::function<QCoro::Task<std::optional<QString>>(int)> action =
        [entries](int index) -> QCoro::Task<std::optional<QString>> {
        // deleteForGood blocks on the disk, so it runs on the pool, with a copy of the entry in
        // the closure.
        std::function<bool()> deleting = [entry = entries.at(index)] { return TrashService::deleteForGood(entry); };
        const bool deleted = co_await runInPool(std::move(deleting));
        if (!deleted)
            co_return QStringLiteral("it could not be deleted");
        co_return std::nullopt;
    };
    const int count = int(entries.size());
    const QString title = QStringLiteral("Deleting %1 from the trash").arg(fileCountText(count));
    const QString verb = QStringLiteral("deleted");
    const CleanupBatchResult result = co_await runCleanupBatch(processing, count, std::move(action), title, verb);
    co_return result;
}

QCoro::Task<CleanupBatchResult> restoreTrashEntries(ProcessingCenter* processing, db::AppDatabase* database,
                                                    QList<TrashEntry> entries)
{
    std::function<QCoro::Task<std::optional<QString>>(int)> action =
        [entries, database](int index) -> QCoro::Task<std::optional<QString>> {
        const TrashEntry entry = entries.at(index);
        if (!entry.originalPath)
            co_return QStringLiteral("no record of where it came from");
        // Awaited directly, because restore sends its own blocking work to the pool.
        const std::optional<QString> back = co_await TrashService::restore(entry, database);
        if (!back)
            co_return QStringLiteral("it could not be put back");
        co_return std::nullopt;
    };
    const int count = int(entries.size());
    const QString title = QStringLiteral("Restoring %1 from the trash").arg(fileCountText(count));
    const QString verb = QStringLiteral("restored");
    const CleanupBatchResult result = co_await runCleanupBatch(processing, count, std::move(action), title, verb);
    co_return result;
}

}  // namespace pel
