// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trash page's batch actions: each runs as one task of the processing
// list, with its progress, and a failing entry never stops the others.

#include "jobs/cleanup/CleanupBatch.h"
#include "jobs/cleanup/TrashService.h"

#include <QList>

namespace pel {

namespace db {
class AppDatabase;
}

// "Deleting <files> from the trash": each entry deleted for good.
QCoro::Task<CleanupBatchResult> deleteTrashEntries(ProcessingCenter* processing, QList<TrashEntry> entries);
// "Restoring <files> from the trash": each entry put back where it came
// from; one without a record of that is not tried.
QCoro::Task<CleanupBatchResult> restoreTrashEntries(ProcessingCenter* processing, db::AppDatabase* database,
                                                    QList<TrashEntry> entries);

}  // namespace pel
