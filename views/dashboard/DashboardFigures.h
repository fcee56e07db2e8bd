// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The figures the dashboard's cards show, derived from the statistics
// summary and the snapshots; plain arithmetic, recomputed on every build.

#include "database/access/AppDatabase.h"
#include "views/dashboard/StatsSummary.h"

#include <optional>

namespace pel::dashboard {

// "?" for none; KB and MB whole, GB and TB with one decimal (binary units).
QString formatStorageSize(std::optional<qint64> bytes);
// Counts that name a thing take an s (es after "match") unless exactly 1.
QString countText(qint64 count, const QString& noun);

struct DashboardFigures {
    qint64 episodeCount = 0, movieCount = 0;
    qint64 episodeBytes = 0, movieBytes = 0, totalBytes = 0;
    qint64 episodeSubCount = 0, movieSubCount = 0, hdrCount = 0, homeVideoCount = 0;
    db::CountBreakdown resolutionBreakdown, codecBreakdown, audioCodecBreakdown, audioChannelBreakdown,
        hdrFormatBreakdown, matchStatusBreakdown, storageByResolution, recentWatchSummary, qualityVerdictBreakdown;
    db::MeanBreakdown avgQualityByResolution;
    qint64 totalWatchTimeSeconds = 0;
    qint64 openMatchIssues = 0;
    qint64 qualityGood = 0, qualityOverCompressed = 0, qualityLargerThanNeeded = 0, qualityUnknown = 0,
           qualityRated = 0;
    qint64 integrityOk = 0, integrityHashMismatch = 0, integrityStructuralError = 0, integrityFileNotFound = 0,
           integrityChecked = 0, integrityFlagged = 0;
    qint64 totalFiles = 0, filesWithoutSubtitles = 0;
    // "+12" / "-3" and "+2.5 GB" / "-700 MB" between the two newest snapshots.
    std::optional<QString> fileCountChange, sizeChange;

    // All zero and empty without a summary.
    static DashboardFigures from(const db::StatsSummary* summary, const QList<db::StatsSnapshotRow>& snapshots);
};

}  // namespace pel::dashboard
