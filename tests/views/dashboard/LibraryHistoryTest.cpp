// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "views/dashboard/LibraryHistory.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace historytest {

// Checks how library snapshots are taken daily and thinned with age, how films and files are
// counted over time, and how missing file dates are filled from disk. LibraryHistory gets a
// database, preferences, a clock and a refresh callback, so a test moves time by changing the
// variable its clock reads. The time of the last run is kept in the preferences, and a later call
// is measured against it. Ages count from this fixed noon, which keeps the bucket keys the same on
// whatever day the tests run.
const QDateTime kHistoryNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0));

// Thinning is tested on the id and the date alone, so the other figures keep their defaults.
StatsSnapshotRow snapshot(qint64 id, const QDateTime& date)
{
    StatsSnapshotRow r;
    r.id = id;
    r.date = date;
    return r;
}

// Expects a query whose first row starts with an integer, as SELECT COUNT(*) gives; an empty
// result would have no front row to read.
qint64 count(AppDatabase& db, const QString& sql)
{
    return syncWait(db.select(sql)).rows.front()[0].integer();
}

}  // namespace historytest

using namespace historytest;

TEST(SnapshotThinning, BucketKeysByAge)
{
    struct Case {
        QDateTime date;
        QDateTime now;
        const char* key;
    };
    const QDateTime end2025 = QDateTime(QDate(2025, 6, 30), QTime(12, 0));
    // Under 90 days the key is a day, from 90 days a week of the year, and for the oldest a month.
    // The week numbers agree with (day of year - weekday + 10) / 7: 17 March 2026 is day 76 and a
    // Tuesday, so (76 - 2 + 10) / 7 = 12. Nothing carries into the neighbouring year, hence W53
    // and W0 at its ends.
    const Case cases[] = {
        {QDateTime(QDate(2026, 4, 7), QTime(8, 0)), kHistoryNow, "2026-4-7"},
        {kHistoryNow.addMSecs(-90LL * 86400000), kHistoryNow, "2026-W12"},  // exactly 90 days: the week rule
        {QDateTime(QDate(2024, 12, 31), QTime(12, 0)), end2025, "2024-W53"},
        {QDateTime(QDate(2025, 1, 1), QTime(12, 0)), end2025, "2025-W1"},
        {QDateTime(QDate(2027, 1, 1), QTime(12, 0)), QDateTime(QDate(2027, 6, 1), QTime(12, 0)), "2027-W0"},
        {QDateTime(QDate(2024, 2, 10), QTime(12, 0)), kHistoryNow, "2024-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(snapshotBucketKey(c.date, c.now), QString::fromLatin1(c.key));
    }
}

TEST(SnapshotThinning, EachBucketKeepsItsNewestFromAHundredRows)
{
    QList<StatsSnapshotRow> rows;
    // 90 daily rows, then weekly ones: each in a bucket of its own.
    for (int i = 0; i < 99; ++i)
        rows << snapshot(i + 1, kHistoryNow.addDays(i < 90 ? -i : -90 - (i - 89) * 7).addSecs(-60));
    rows << snapshot(500, kHistoryNow.addSecs(-30));  // same day as row 1, later
    // The first 99 rows share no bucket, so none goes. Row 500 falls on the day of row 1 and is 30
    // seconds later, so row 1 is the one dropped.
    EXPECT_TRUE(snapshotsToThin(rows.mid(0, 99), kHistoryNow).isEmpty());
    EXPECT_EQ(snapshotsToThin(rows, kHistoryNow), (QList<qint64>{1}));

    // Daily rows a hundred days back, then a year's worth of older days:
    // at most one a week key between 90 and 365 days, one a month beyond.
    QList<StatsSnapshotRow> many;
    for (int i = 0; i < 800; ++i)
        many << snapshot(i + 1, kHistoryNow.addDays(-i).addSecs(-60));
    const QList<qint64> doomed = snapshotsToThin(many, kHistoryNow);
    // Walks the rows that survive: a key met twice would mean a bucket that kept two of them.
    QSet<QString> keys;
    for (const StatsSnapshotRow& r : many)
        if (!doomed.contains(r.id)) {
            const QString key = snapshotBucketKey(r.date, kHistoryNow);
            EXPECT_FALSE(keys.contains(key)) << key.toStdString();
            keys.insert(key);
        }
    EXPECT_EQ(keys.size(), many.size() - doomed.size());
    EXPECT_FALSE(doomed.contains(1));  // the newest of its day
}

TEST(Snapshots, DailyCaptureStampsAndWaitsADay)
{
    dbtest::StartupDatabase db;
    LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/a.mkv"));
    e.fileSize = 700;
    syncWait(db->upsertLibraryEpisode(e));
    MemoryPreferences prefs;
    QDateTime now = kHistoryNow;
    // The clock is a lambda reading `now` by reference, so assigning to `now` moves the time for
    // this same object.
    LibraryHistory history({&*db, &prefs, [&now] { return now; }, {}});

    syncWait(history.maybeTakeDaily());  // a fresh install: taken at once
    const QList<StatsSnapshotRow> rows = syncWait(db->allStatsSnapshots());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].tvFileCount, 1);
    EXPECT_EQ(rows[0].tvTotalSizeBytes, 700);
    EXPECT_EQ(rows[0].movieFileCount, 0);
    EXPECT_EQ(IntPreference("vtb_last_snapshot_ms").stored(prefs), kHistoryNow.toMSecsSinceEpoch());

    // 23 hours after the stored time nothing is taken; at 24 hours the second snapshot is.
    now = kHistoryNow.addSecs(23 * 3600);
    syncWait(history.maybeTakeDaily());
    EXPECT_EQ(syncWait(db->allStatsSnapshots()).size(), 1);
    now = kHistoryNow.addSecs(24 * 3600);
    syncWait(history.maybeTakeDaily());
    EXPECT_EQ(syncWait(db->allStatsSnapshots()).size(), 2);

    // With the preference off, even a gap of several days takes nothing.
    prefs.values.insert("vtb_auto_snapshot_enabled", false);
    now = kHistoryNow.addDays(5);
    syncWait(history.maybeTakeDaily());
    EXPECT_EQ(syncWait(db->allStatsSnapshots()).size(), 2);
}

TEST(Snapshots, ThinningDeletesTheRowsTheRuleDrops)
{
    dbtest::StartupDatabase db;
    for (int i = 0; i < 120; ++i) {
        // The division puts i = 2k and 2k + 1 on the same day, k days back, with the even one a
        // second later. The 120 rows thus fill 60 days, all within the 90 that have a bucket per
        // day, so 60 rows go and 60 stay. Id 0 lets each upsert add a row of its own.
        StatsSnapshotRow r = snapshot(0, kHistoryNow.addDays(-i / 2).addSecs(-i));  // two a day
        syncWait(db->upsertStatsSnapshot(r));
    }
    LibraryHistory history({&*db, nullptr, [] { return kHistoryNow; }, {}});
    EXPECT_EQ(syncWait(history.thin()), 60);
    EXPECT_EQ(syncWait(db->allStatsSnapshots()).size(), 60);
}

TEST(TimelineCounts, ReleaseYearsAndCreationMonths)
{
    dbtest::StartupDatabase db;
    struct Film {
        const char* path;
        std::optional<QString> year;
        std::optional<QDateTime> created;
        std::optional<QDateTime> added;
    };
    const QDateTime march2024 = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
    const Film films[] = {
        {"/m/1.mkv", "2010", march2024, std::nullopt},
        {"/m/2.mkv", "2010 ", std::nullopt, march2024},  // creation date missing: the indexing date
        {"/m/3.mkv", "soon", QDateTime(QDate(1975, 5, 1), QTime(12, 0), Qt::UTC), std::nullopt},
        {"/m/4.mkv", "", std::nullopt, std::nullopt},
        {"/m/5.mkv", std::nullopt, QDateTime(QDate(2025, 1, 2), QTime(12, 0), Qt::UTC), std::nullopt},
    };
    for (const Film& f : films) {
        LibraryMovie m = dbtest::libraryMovie(QString::fromLatin1(f.path));
        m.year = f.year;
        m.fileCreatedAt = f.created;
        m.addedAt = f.added;
        syncWait(db->upsertLibraryMovie(m));
    }
    LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/a.mkv"));
    e.fileCreatedAt = march2024;
    syncWait(db->upsertLibraryEpisode(e));

    // The blank after the second "2010" does not matter, while "soon", an empty year and a missing
    // one are left out.
    EXPECT_EQ(syncWait(countFilmsByReleaseYear(*db)), (QMap<int, qint64>{{2010, 2}}));
    // March 2024 holds the first film, the second by its indexing date, and the episode. The film
    // dated 1975 and the one without dates are not counted.
    EXPECT_EQ(syncWait(countFilesByCreationMonth(*db)), (QMap<QString, qint64>{{"2024-03", 3}, {"2025-01", 1}}));
}

TEST(FileDateBackfill, FillsEmptyDatesFromFilesOncePerDay)
{
    dbtest::StartupDatabase db;
    test::TempDir dir;
    const QString present = dir.filePath("show/a.mkv");
    QDir().mkpath(dir.filePath("show"));
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Of the three rows only this one can be dated: the next has no file on disk, and the film
    // already has its creation date.
    LibraryEpisode a = dbtest::libraryEpisode(present);
    syncWait(db->upsertLibraryEpisode(a));
    LibraryEpisode gone = dbtest::libraryEpisode(dir.filePath("show/gone.mkv"));
    syncWait(db->upsertLibraryEpisode(gone));
    LibraryMovie dated = dbtest::libraryMovie(dir.filePath("film.mkv"));
    dated.fileCreatedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    syncWait(db->upsertLibraryMovie(dated));

    MemoryPreferences prefs;
    QDateTime now = kHistoryNow;
    int refreshes = 0;
    LibraryHistory history({&*db, &prefs, [&now] { return now; }, [&refreshes] { ++refreshes; }});
    EXPECT_EQ(syncWait(history.backfillFileDates()), 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(count(*db,
                    "SELECT COUNT(*) FROM library_episodes WHERE file_created_at IS NOT NULL AND "
                    "file_modified_at IS NOT NULL"),
              1);
    EXPECT_EQ(count(*db,
                    "SELECT COUNT(*) FROM library_episodes WHERE file_path LIKE '%gone.mkv' AND "
                    "file_created_at IS NULL"),
              1);
    EXPECT_EQ(IntPreference("vtb_last_date_backfill_ms").stored(prefs), kHistoryNow.toMSecsSinceEpoch());

    // Within a day nothing runs; a forced run does, and finds nothing left to date.
    LibraryEpisode b = dbtest::libraryEpisode(present + ".copy");
    QFile::copy(present, present + ".copy");
    syncWait(db->upsertLibraryEpisode(b));
    now = kHistoryNow.addSecs(3600);
    EXPECT_EQ(syncWait(history.backfillFileDates()), 0);
    // The forced run dates the copied file, and a second one has nothing left. The refresh
    // callback ran for the two runs that dated something, not for those that returned 0.
    EXPECT_EQ(syncWait(history.backfillFileDates(true)), 1);
    EXPECT_EQ(syncWait(history.backfillFileDates(true)), 0);
    EXPECT_EQ(refreshes, 2);
    // The clock stood an hour later for the forced runs, yet the stored time is still that of the
    // first run.
    EXPECT_EQ(IntPreference("vtb_last_date_backfill_ms").stored(prefs), kHistoryNow.toMSecsSinceEpoch());
}
