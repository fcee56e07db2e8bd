// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up work over the database that the first frame starts without waiting
// for it: the built-in workflow rules, the series cache refresh and the
// retention sweep of the pipelines' rename queue.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace pel {
class PreferencesAccess;
}

namespace pel::app {

// The three built-in subtitle rules, only into an empty table.
QCoro::Task<> seedDefaultWorkflowRules(db::AppDatabase& database, QDateTime now = QDateTime::currentDateTime());

// Fetching a series' details from the metadata service into the cache: true
// when it was stored.
using SeriesSeeder = std::function<QCoro::Task<bool>(qint64 tvdbId)>;

// Removes duplicate cached episodes (the highest id of each series, season and
// episode stays) once per installation; nothing when it had already run.
QCoro::Task<std::optional<qint64>> dedupeCachedEpisodesOnce(db::AppDatabase& database, PreferencesAccess& preferences);
// Refreshes every cached series not refreshed for 7 days; gives the number
// refreshed. A series whose refresh gives false waits another 7 days.
QCoro::Task<int> refreshStaleSeries(db::AppDatabase& database, PreferencesAccess& preferences, SeriesSeeder seed,
                                    std::function<QDateTime()> clock = {});

// Cancels the rename-queue items of pipelines that waited for the user longer
// than the retention (`smart_rename_queue_retention_days`, 60 by default),
// rejects the decisions they waited on and records each rejection in the
// Track Record. Each item is one transaction.
QCoro::Task<> sweepStaleSmartRenameItems(db::AppDatabase& database, const PreferencesAccess& preferences,
                                         bool writeTrackRecord = true, std::function<QDateTime()> clock = {});

}  // namespace pel::app
