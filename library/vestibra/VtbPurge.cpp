// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduled upkeep the library browser starts when it opens: the purge of
// rows whose file is gone, and the scheduled integrity scan.
#include "library/vestibra/VtbController.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/VestibraSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/queries/ScanQueries.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"
#include "library/scan/ScanWiring.h"
#include "library/vestibra/VtbDaily.h"

#include <QSet>

namespace pel {

namespace vtb_purge_detail {

// The two stamps here are written once the work has ended, unlike the daily gate, which stamps
// first: a purge or scan that throws leaves its old stamp and stays due.
constexpr BoolPreference kPurgeEnabledKey{"vtb_auto_purge_enabled"};
constexpr NumberPreference kPurgeDaysKey{"vtb_auto_purge_days"};
constexpr IntPreference kLastPurgeKey{"vtb_last_purge_ms"};
constexpr TextPreference kScanScheduleKey{"vtb_integrity_scan_schedule"};
constexpr auto kLastScanKey = VestibraSettings::lastIntegrityScanMs;

// Relies on the column order of the query: the path in column 0, the id in column 1.
QCoro::Task<QList<PathAndId>> pathsAndIds(db::AppDatabase& database, db::Table table)
{
    const db::QueryResult r = co_await db::libraryPathsAndIds(database, table);
    QList<PathAndId> out;
    out.reserve(qsizetype(r.rows.size()));
    for (const db::Values& row : r.rows) {
        // A row without a path names no file that could be found gone.
        if (row[0].isText())
            out.push_back({row[0].text(), row[1].integer()});
    }
    co_return out;
}

// Reads every row, tests which files exist and deletes the rows whose file is
// gone from a reachable drive. Holds its own copy of the services: the
// controller may go while it waits.
QCoro::Task<int> purgeGoneRows(VtbServices services)
{
    db::AppDatabase& database = *services.database;
    // Done before the rows are judged, since both the existence test and the choice of rows below
    // rest on the reachability held in `storageHealth`.
    if (services.storageHealth && services.storageSources)
        co_await services.storageHealth->refreshIfStale(*services.storageSources);
    const QList<PathAndId> episodes = co_await pathsAndIds(database, db::tables::libraryEpisodes);
    const QList<PathAndId> movies = co_await pathsAndIds(database, db::tables::libraryMovies);

    QStringList paths;
    paths.reserve(episodes.size() + movies.size());
    for (const PathAndId& row : episodes)
        paths << row.path;
    for (const PathAndId& row : movies)
        paths << row.path;
    ReachabilityCheck reachable;
    if (services.storageHealth)
        reachable = reachabilityCheckOf(*services.storageHealth);
    // A path can be missing from `present` for two reasons: its file is gone, or its root is
    // unreachable and was left out. The choice below asks the storage health again to tell them
    // apart.
    const QSet<QString> present = co_await existingUnknownPaths(std::move(paths), reachable);

    const StaleEntryChoice choice = chooseStaleEntries(episodes, movies, present, services.storageHealth);
    int removed = 0;
    // With nothing to delete no transaction is opened, yet the stamp further down is still
    // written, so an empty purge also counts as done.
    if (!choice.episodeIds.isEmpty() || !choice.movieIds.isEmpty()) {
        const QList<qint64> episodeIds = choice.episodeIds;
        const QList<qint64> movieIds = choice.movieIds;
        // One transaction covers both tables. The id lists are captured by value, so the work
        // carries its own data wherever it runs.
        std::function<QCoro::Task<int>(db::AppDatabase&)> work = [episodeIds,
                                                                  movieIds](db::AppDatabase& tx) -> QCoro::Task<int> {
            const qint64 e = co_await deleteEpisodeRowsByIds(tx, episodeIds);
            const qint64 m = co_await deleteMoviesByIdBatched(tx, movieIds);
            co_return int(e + m);
        };
        removed = co_await database.transaction(std::move(work));
    }
    if (const std::optional<QString> summary = choice.skipped.summary())
        logLine(QStringLiteral("purgeStaleEntries"), *summary);
    // Reached only when the deletes did not throw. The time is read here, so the next interval
    // counts from the end of the purge.
    if (services.preferences) {
        const qint64 end = services.now ? services.now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
        co_await kLastPurgeKey.store(*services.preferences, end);
    }
    co_return removed;
}

}  // namespace vtb_purge_detail

bool skipIfRootUnreachable(const QString& path, const StorageHealth* health, SkippedRootsTally& tally)
{
    if (!health)
        return false;
    const std::optional<StorageHealthEntry> root = health->unreachableRootFor(path);
    if (!root)
        return false;
    // Each call on an unreachable path adds to the tally, so ask once per row or the summary
    // counts a file twice.
    tally.add(*root);
    return true;
}

// Example: of three episodes, id 1 is in `present`, id 2 is not and its root is reachable, id 3
// lies under an unreachable root. Only 2 lands in `episodeIds`; 3 is counted in `skipped`.
StaleEntryChoice chooseStaleEntries(const QList<PathAndId>& episodes, const QList<PathAndId>& movies,
                                    const QSet<QString>& present, const StorageHealth* health)
{
    StaleEntryChoice choice;
    const auto decide = [&](const QList<PathAndId>& rows, QList<qint64>& gone) {
        for (const PathAndId& row : rows) {
            // Must come before the look into `present`: that set leaves out paths under
            // unreachable roots, so an unplugged drive would otherwise lose all its rows.
            if (skipIfRootUnreachable(row.path, health, choice.skipped))
                continue;
            if (!present.contains(row.path))
                gone << row.id;
        }
    };
    decide(episodes, choice.episodeIds);
    decide(movies, choice.movieIds);
    return choice;
}

QCoro::Task<> VtbController::maybeAutoPurge()
{
    PreferencesAccess* prefs = m_services.preferences;
    // An unset switch is not equal to true, so the purge stays off until it is switched on.
    if (!prefs || vtb_purge_detail::kPurgeEnabledKey.stored(*prefs) != true)
        co_return;
    const double days = vtb_purge_detail::kPurgeDaysKey.stored(*prefs).value_or(30);
    const qint64 last = vtb_purge_detail::kLastPurgeKey.stored(*prefs).value_or(0);
    // Compared as doubles because the day count may be fractional: 0.5 gives 43200000 ms, the
    // default 30 gives 2592000000 ms.
    if (double(nowMs() - last) >= days * double(kOneDayMs))
        co_await purgeStaleEntries();
}

QCoro::Task<int> VtbController::purgeStaleEntries()
{
    holdBusy(true);
    // Copied before the wait, because `this` may be gone after it; the local copy is what may be
    // read then.
    const std::shared_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    int removed = 0;
    try {
        removed = co_await vtb_purge_detail::purgeGoneRows(m_services);
    } catch (...) {
        // Kept and rethrown later, so that the busy state is released on failure as well as on
        // success.
        failure = std::current_exception();
    }
    if (*alive)
        holdBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return removed;
}

QCoro::Task<> VtbController::maybeRunScheduledIntegrityScan()
{
    PreferencesAccess* prefs = m_services.preferences;
    if (!prefs)
        co_return;
    const QString schedule = vtb_purge_detail::kScanScheduleKey.stored(*prefs).value_or(QStringLiteral("manual"));
    if (schedule == QLatin1String("manual"))
        co_return;
    // Any stored text other than "manual" and "weekly" means 30 days; weekly is 604800000 ms.
    const qint64 interval = schedule == QLatin1String("weekly") ? 7 * kOneDayMs : 30 * kOneDayMs;
    if (nowMs() - vtb_purge_detail::kLastScanKey.stored(*prefs).value_or(0) < interval)
        co_return;
    // The callback, the clock and `prefs` are held in locals, so nothing after the scan reads a
    // member of a controller that may have gone.
    const std::function<QCoro::Task<>()> scan = m_services.runIntegrityScan;
    const std::function<QDateTime()> now = m_services.now;
    co_await scan();
    const qint64 end = now ? now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    co_await vtb_purge_detail::kLastScanKey.store(*prefs, end);
}

}  // namespace pel
