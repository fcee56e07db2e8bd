// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/LibraryHistory.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/VestibraSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/DashboardQueries.h"
#include "library/vestibra/VtbDaily.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace pel::db {

// Named: coroutine frames hold it.
namespace library_history_detail {
// Records how the library's size develops and fills in missing file dates. maybeTakeDaily stores a
// snapshot of the totals and then thins the older ones, so that each time bucket keeps one.
// backfillFileDates collects undated rows, reads their files in the pool and writes the dates
// found in one transaction. Two free functions count films by release year and files by creation
// month. LibraryHistory itself holds only its setup; the time of the last snapshot lives in the
// preferences.
struct DatedFile {
    qint64 id = 0;
    QString path;
    QString name;
    qint64 createdSecs = 0;
    qint64 modifiedSecs = 0;
    bool found = false;
};
QList<DatedFile> readFileDates(QList<DatedFile> files, const QString& kind);

// The pool's work: the dates of one table's files.
struct ReadDates {
    QList<DatedFile> rows;
    QString kind;
    QList<DatedFile> operator()() const { return readFileDates(rows, kind); }
};

}  // namespace library_history_detail
using library_history_detail::DatedFile;

namespace {

// Below this many snapshots nothing is thinned, however old they are.
constexpr int kThinFromRows = 100;
constexpr qint64 kDayMs = 86400000;

// Reads a number from a database value. A real loses its fraction, so 3.9 gives 3; null and text
// give 0.
qint64 integerOr0(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return qint64(v.real());
    return 0;
}

}  // namespace

// Reads the dates of the files that exist; a missing file is passed over.
QList<DatedFile> library_history_detail::readFileDates(QList<DatedFile> files, const QString& kind)
{
    // Each file has its own try block, so one that cannot be read is logged and the rest are still
    // done. Its found flag stays false, which keeps it out of the write.
    for (DatedFile& f : files) {
        try {
            const QFileInfo info(f.path);
            if (!info.exists())
                continue;
            // On Linux the inode change time is the closest to a creation time.
            const QDateTime changed = info.metadataChangeTime();
            const QDateTime modified = info.lastModified();
            // Caught a few lines below; it only serves to log this file and go on to the next.
            if (!changed.isValid() || !modified.isValid())
                throw std::runtime_error("the file status cannot be read");
            f.createdSecs = changed.toSecsSinceEpoch();
            f.modifiedSecs = modified.toSecsSinceEpoch();
            f.found = true;
        } catch (const std::exception& e) {
            logLine(
                QStringLiteral("LibraryScanController"),
                QStringLiteral("backfillFileDates: %1 %2 failed — %3").arg(kind, f.name, QString::fromUtf8(e.what())));
        }
    }
    return files;
}

namespace {

constexpr IntPreference kDateBackfillKey{"vtb_last_date_backfill_ms"};

// Relies on the query's column order: id, path, name. A path or name that is not text becomes
// empty.
QCoro::Task<QList<DatedFile>> undatedRows(AppDatabase& db, Table table)
{
    const QueryResult r = co_await rowsWithoutFileDates(db, table);
    QList<DatedFile> out;
    out.reserve(qsizetype(r.rows.size()));
    for (const Values& row : r.rows) {
        DatedFile f;
        f.id = integerOr0(row[0]);
        f.path = row[1].isText() ? row[1].text() : QString();
        f.name = row[2].isText() ? row[2].text() : QString();
        out << f;
    }
    co_return out;
}

QCoro::Task<> writeDates(AppDatabase& db, Table table, QList<DatedFile> files)
{
    for (const DatedFile& f : files) {
        // Rows of files not found are left alone; otherwise the zero defaults would be stored as
        // dates in 1970.
        if (!f.found)
            continue;
        co_await setFileDates(db, table, f.id, f.createdSecs, f.modifiedSecs);
    }
}

}  // namespace

// The three key shapes differ, as in "2024-3-13", "2024-W11" and "2024-3", so a day, a week and a
// month never share a bucket. The limits are exact instants, while the key uses the local calendar
// date. A snapshot exactly 90 days old already falls into a week.
QString snapshotBucketKey(const QDateTime& date, const QDateTime& now)
{
    const QDateTime dayLimit = now.addMSecs(-90 * kDayMs);
    const QDateTime weekLimit = now.addMSecs(-365 * kDayMs);
    const QDate d = date.toLocalTime().date();
    if (date > dayLimit)
        return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
    if (date > weekLimit) {
        // The ISO week formula: Wednesday 13 March 2024 is day 73 of the year and day 3 of the
        // week, so (73 - 3 + 10) / 7 gives 11. The calendar year goes into the key, so a week
        // across New Year is split: 31 December 2022 is "2022-W52" and 1 January 2023 is
        // "2023-W0".
        const int week = (d.dayOfYear() - d.dayOfWeek() + 10) / 7;
        return QStringLiteral("%1-W%2").arg(d.year()).arg(week);
    }
    return QStringLiteral("%1-%2").arg(d.year()).arg(d.month());
}

QList<qint64> snapshotsToThin(QList<StatsSnapshotRow> rows, const QDateTime& now)
{
    QList<qint64> doomed;
    if (rows.size() < kThinFromRows)
        return doomed;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StatsSnapshotRow& a, const StatsSnapshotRow& b) { return a.date < b.date; });
    // Maps each bucket to the index of the row it keeps so far.
    QHash<QString, qsizetype> kept;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = snapshotBucketKey(rows[i].date, now);
        const auto it = kept.find(key);
        if (it == kept.end()) {
            // Rows come oldest first, so a later row of the same bucket replaces the kept one,
            // whose id is then doomed. Of ids 5, 6 and 7 taken in that order within one week, 5
            // and 6 go. With equal dates the first one stays.
            kept.insert(key, i);
        } else if (rows[i].date > rows[*it].date) {
            doomed << rows[*it].id;
            *it = i;
        } else {
            doomed << rows[i].id;
        }
    }
    return doomed;
}

QCoro::Task<QMap<int, qint64>> countFilmsByReleaseYear(AppDatabase& database)
{
    const QueryResult r = co_await filmsByReleaseYear(database);
    QMap<int, qint64> out;
    for (const Values& row : r.rows) {
        // The year may be stored as text or as an integer; any other type leaves the string empty,
        // fails the conversion and is passed over.
        QString y;
        if (row[0].isText())
            y = row[0].text();
        else if (row[0].isInteger())
            y = QString::number(row[0].integer());
        bool ok = false;
        const int year = y.trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Adds rather than assigns, because "1999", " 1999" and the integer 1999 arrive as
        // separate rows but mean the same year.
        out[year] += integerOr0(row[1]);
    }
    co_return out;
}

QCoro::Task<QMap<QString, qint64>> countFilesByCreationMonth(AppDatabase& database)
{
    // Midnight in local time, in seconds since the epoch.
    const qint64 since = QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    QMap<QString, qint64> out;
    for (const Table table : {tables::libraryEpisodes, tables::libraryMovies}) {
        const QueryResult r = co_await filesByCreationMonthOf(database, table, since);
        for (const Values& row : r.rows) {
            const QString bucket = row[0].isText() ? row[0].text() : QString();
            if (bucket.isEmpty())
                continue;
            // Both tables add to the same map, so a month holds episodes and movies together.
            out[bucket] += integerOr0(row[1]);
        }
    }
    co_return out;
}

QDateTime LibraryHistory::now() const
{
    return m_setup.now ? m_setup.now() : QDateTime::currentDateTime();
}

QCoro::Task<SnapshotTotals> LibraryHistory::captureTotals()
{
    const QueryResult r = co_await snapshotTotalsNow(*m_setup.database);
    SnapshotTotals t;
    if (!r.rows.empty()) {
        const Values& row = r.rows.front();
        t.episodeCount = integerOr0(row[0]);
        t.episodeBytes = integerOr0(row[1]);
        t.movieCount = integerOr0(row[2]);
        t.movieBytes = integerOr0(row[3]);
    }
    co_return t;
}

// Reads the totals first and dates the row afterwards, with the clock from the setup.
QCoro::Task<qint64> LibraryHistory::capture()
{
    const SnapshotTotals t = co_await captureTotals();
    StatsSnapshotRow row;
    row.id = 0;
    row.date = now();
    row.tvFileCount = t.episodeCount;
    row.tvTotalSizeBytes = t.episodeBytes;
    row.movieFileCount = t.movieCount;
    row.movieTotalSizeBytes = t.movieBytes;
    const qint64 id = co_await m_setup.database->upsertStatsSnapshot(row);
    co_return id;
}

// The rows and the clock are read once, and the choice is left to snapshotsToThin; this only
// deletes what it names.
QCoro::Task<int> LibraryHistory::thin()
{
    const QList<StatsSnapshotRow> rows = co_await m_setup.database->allStatsSnapshots();
    const QList<qint64> doomed = snapshotsToThin(rows, now());
    int deleted = 0;
    for (const qint64 id : doomed) {
        co_await deleteStatsSnapshot(*m_setup.database, id);
        ++deleted;
    }
    if (deleted > 0)
        logLine(QStringLiteral("StatsSnapshot"),
                QStringLiteral("StatsSnapshot retention: pruned %1 old snapshots").arg(deleted));
    co_return deleted;
}

QCoro::Task<> LibraryHistory::maybeTakeDaily()
{
    PreferencesAccess* prefs = m_setup.preferences;
    if (prefs && !VestibraSettings::autoSnapshotEnabled.read(*prefs))
        co_return;
    // Without preferences the last time is 0, so a snapshot is due on every call.
    const qint64 last = prefs ? VestibraSettings::lastSnapshotMs.read(*prefs) : 0;
    // Counts 24 full hours rather than calendar days: after a snapshot at 20:00 the next is due at
    // 20:00 the day after.
    if (now().toMSecsSinceEpoch() - last < kDayMs)
        co_return;
    co_await capture();
    // Stored only after the capture has succeeded, so a failed one is tried again on the next
    // call.
    if (prefs) {
        const qint64 at = now().toMSecsSinceEpoch();
        co_await VestibraSettings::lastSnapshotMs.store(*prefs, at);
    }
    // Runs after the capture so the new snapshot takes part and can replace an older one in its
    // bucket.
    co_await thin();
}

QCoro::Task<int> LibraryHistory::backfillFileDates(bool force)
{
    if (!runOncePerDay(m_setup.preferences, kDateBackfillKey, force, now().toMSecsSinceEpoch()))
        co_return 0;
    AppDatabase& db = *m_setup.database;
    const QList<DatedFile> episodeRows = co_await undatedRows(db, tables::libraryEpisodes);
    const QList<DatedFile> movieRows = co_await undatedRows(db, tables::libraryMovies);
    library_history_detail::ReadDates readEpisodes{episodeRows, QStringLiteral("episode")};
    library_history_detail::ReadDates readMovies{movieRows, QStringLiteral("movie")};
    // The movies are read only after the episodes are done, so the two lists do not compete for
    // the disk.
    const QList<DatedFile> episodes = co_await runInPool(std::move(readEpisodes));
    const QList<DatedFile> movies = co_await runInPool(std::move(readMovies));
    int updated = 0;
    for (const QList<DatedFile>* list : {&episodes, &movies})
        for (const DatedFile& f : *list)
            updated += f.found ? 1 : 0;
    if (updated > 0) {
        // A coroutine lambda reaches its captures through the closure object, not through its own
        // frame, so the closure is held in a named local across the co_await. Both tables are
        // written in the same transaction, so a failure leaves neither half updated.
        const std::function<QCoro::Task<>(AppDatabase&)> write = [episodes, movies](AppDatabase& tx) -> QCoro::Task<> {
            co_await writeDates(tx, tables::libraryEpisodes, episodes);
            co_await writeDates(tx, tables::libraryMovies, movies);
        };
        co_await db.transaction<void>(write);
    }
    logLine(QStringLiteral("LibraryScanController"),
            QStringLiteral("backfillFileDates: updated %1 items").arg(updated));
    // Comes after the transaction, so the refreshed statistics see the new dates; with nothing
    // updated there is nothing to refresh.
    if (updated > 0 && m_setup.refreshStatsCache)
        m_setup.refreshStatsCache();
    co_return updated;
}

}  // namespace pel::db
