// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The daily readability check: films and episodes never checked, or changed
// since their check, are fingerprinted and probed in batches.

#include "core/settings/VestibraSettings.h"
#include "database/access/AppDatabase.h"
#include "library/scan/ScanSupport.h"
#include "library/storage/IntegrityService.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pel {

inline constexpr auto kIntegrityExcludeDirsKey = VestibraSettings::integrityExcludeDirs;

// Whether a path lies in a download or temporary folder, or one the user named
// in the comma-separated extra list.
bool isIntegrityExcludedPath(const QString& path, const QString& extraNames);

class IntegritySweep {
public:
    struct Options {
        db::AppDatabase* database = nullptr;
        std::shared_ptr<IntegrityService> integrity;
        std::function<QCoro::Task<>()> refreshStorageHealth;
        ReachabilityCheck unreachableRootFor;
        std::function<QString()> excludeDirs;  // the preference's text
        std::function<QCoro::Task<>()> waitWhilePaused;
        // Told of every file skipped because its storage is unreachable; gives the
        // batch's summary sentence. None: a plain count is logged.
        std::function<void(const QString& path, const UnreachableRoot&)> tallySkipped;
        std::function<std::optional<QString>()> tallySummary;
    };
    explicit IntegritySweep(Options options);

    struct Counts {
        int flagged = 0;
        int probed = 0;
    };
    // Checks up to batchSize files of each table. Rows it must skip (excluded
    // or unreachable) do not use up the batch: the backlog is read page by page
    // in id order, so skipped rows can never starve the rows behind them.
    QCoro::Task<Counts> sweepIntegrityBacklog(int batchSize = 200);
    QCoro::Task<int> readabilityCheckJob(std::chrono::seconds limit = std::chrono::seconds(1200));

private:
    // A pass holds its own copy of the options, never the object, which may
    // go while the pass runs.
    static QCoro::Task<Counts> sweep(Options options, int batchSize);
    static QCoro::Task<int> readabilityCheck(Options options, std::chrono::seconds limit);
    Options m_options;
};

}  // namespace pel
