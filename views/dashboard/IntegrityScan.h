// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The integrity scan started from the dashboard: every episode and film row
// that is new, changed or not known to be fine is fingerprinted and probed,
// four files at a time; rows whose files are gone from reachable drives are
// removed. Listed in the processing list as "Integrity scan" while it runs.

#include "database/access/AppDatabase.h"
#include "library/storage/IntegrityService.h"
#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pel {
class ProcessingCenter;
}

namespace pel::dashboard {

struct IntegrityScanLinks {
    db::AppDatabase* database = nullptr;
    std::shared_ptr<IntegrityService> integrity;
    StorageHealth* health = nullptr;
    StorageHealthSources* sources = nullptr;  // with `health`; none: reachability is not checked
    std::function<QString()> excludeDirs;     // the setting's text
    ProcessingCenter* processing = nullptr;   // none: not listed
    std::function<QCoro::Task<>()> refreshStatsCache;
    // Told of a scan that flagged files: flagged, checked, purged.
    std::function<void(int, int, int)> notifyFlagged;
};

// Whether a row must be looked at again: never checked, no modification
// time, not "OK", or modified after its check.
bool needsIntegrityCheck(const std::optional<QDateTime>& checkedAt, const std::optional<QDateTime>& modifiedAt,
                         const QString& status);

// The number of flagged files. `progress` hears (done, total) per file.
QCoro::Task<int> runDashboardIntegrityScan(IntegrityScanLinks links, std::function<void(int, int)> progress,
                                           SkippedRootsTally* tally);

}  // namespace pel::dashboard
