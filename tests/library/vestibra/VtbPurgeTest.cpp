// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbController.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace vtb_purge_test {

using pel::syncWait;

// These tests run a VtbController against a real temporary folder tree, a startup database,
// in-memory preferences and a clock fixed at kNow. Each one stores library rows and preferences,
// drives a controller coroutine to its end with syncWait, then reads back the tables, the time
// stamps and, in some tests, the log or the busy signal. Because the clock does not move, a run
// that succeeded can be recognised by a stamp exactly equal to kNow. The table-driven tests share
// one fixture across their cases, so they reset the state they use between cases.
constexpr qint64 kDay = 86400000;
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);

// A library on real folders: one root that exists, one whose drive is gone.
class VtbPurgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        present = tree.filePath(QStringLiteral("tv"));
        tree.write(QStringLiteral("tv/Show/e1.mkv"), "x");
        tree.write(QStringLiteral("tv/film.mkv"), "x");
        // Only the path is built; nothing creates this folder, which is what makes the root
        // unreachable.
        offline = tree.filePath(QStringLiteral("unplugged"));
        sources.roots = {present, offline};
        VtbServices v;
        v.database = &*database;
        v.preferences = &prefs;
        v.storageHealth = &health;
        v.storageSources = &sources;
        // Counts the call before it can throw, and reads failScan at call time, so a test may set
        // the flag after SetUp.
        v.runIntegrityScan = [this]() -> QCoro::Task<> {
            ++scans;
            if (failScan)
                throw PelError(QStringLiteral("scan failed"));
            co_return;
        };
        v.now = [this] { return now; };
        controller = std::make_unique<VtbController>(std::move(v));
    }

    // Stores a row only and never touches the disk. A path counts as gone simply because SetUp
    // wrote no file there.
    qint64 episode(const QString& path)
    {
        auto row = test::videoRow<db::LibraryEpisode>(path);
        return syncWait(database->upsertLibraryEpisode(row));
    }
    qint64 film(const QString& path)
    {
        auto row = test::videoRow<db::LibraryMovie>(path);
        return syncWait(database->upsertLibraryMovie(row));
    }
    // Sorted by id, so a test can compare the result with a list of ids in the order it inserted
    // them.
    QList<qint64> ids(const QString& table)
    {
        QList<qint64> out;
        const db::QueryResult r =
            syncWait(database->select(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id")));
        for (const db::Values& row : r.rows)
            out << row[0].integer();
        return out;
    }

    test::TempDir tree;
    QString present;
    QString offline;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    test::LibraryRootsOnly sources;
    StorageHealth health;
    QDateTime now = kNow;
    int scans = 0;
    bool failScan = false;
    // Declared last so that it is destroyed first: it was given pointers to the database,
    // preferences, health and sources above, and its callbacks capture the fixture.
    std::unique_ptr<VtbController> controller;
};

TEST_F(VtbPurgeTest, GoneFilesOnReachableDrivesGoAndUnreachableOnesStayCounted)
{
    const qint64 kept = episode(present + QStringLiteral("/Show/e1.mkv"));
    episode(present + QStringLiteral("/Show/e2.mkv"));  // gone
    const qint64 offEpisode = episode(offline + QStringLiteral("/Show/e1.mkv"));
    const qint64 keptFilm = film(present + QStringLiteral("/film.mkv"));
    film(present + QStringLiteral("/gone.mkv"));
    const qint64 offFilm = film(offline + QStringLiteral("/film.mkv"));

    LogCapture log;
    QSignalSpy busy(controller.get(), &VtbController::busyChanged);
    // The two removed are e2.mkv and gone.mkv, one from each table; the rows under the offline
    // root are not part of the number.
    EXPECT_EQ(syncWait(controller->purgeStaleEntries()), 2);

    EXPECT_EQ(ids(QStringLiteral("library_episodes")), (QList<qint64>{kept, offEpisode}));
    EXPECT_EQ(ids(QStringLiteral("library_movies")), (QList<qint64>{keptFilm, offFilm}));
    // One episode and one film are offline, and a single message counts them together. The match
    // stops before the reason, so its wording is not pinned.
    const QString prefix =
        QStringLiteral("purgeStaleEntries: 2 files in ") + offline + QStringLiteral(" were not checked because ");
    EXPECT_TRUE(log.contains(prefix)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(IntPreference("vtb_last_purge_ms").stored(prefs), kNow.toMSecsSinceEpoch());
    ASSERT_EQ(busy.size(), 2);
    EXPECT_TRUE(busy[0][0].toBool());
    EXPECT_FALSE(busy[1][0].toBool());
    EXPECT_FALSE(controller->busy());
}

TEST_F(VtbPurgeTest, APurgeThatRemovesNothingStillStampsAndLogsNoTally)
{
    // With the offline root dropped there is nothing unchecked to report, so any line with the
    // purge prefix would be an unwanted tally.
    sources.roots = {present};
    episode(present + QStringLiteral("/Show/e1.mkv"));
    LogCapture log;
    EXPECT_EQ(syncWait(controller->purgeStaleEntries()), 0);
    EXPECT_EQ(ids(QStringLiteral("library_episodes")).size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("purgeStaleEntries:")));
    EXPECT_EQ(IntPreference("vtb_last_purge_ms").stored(prefs), kNow.toMSecsSinceEpoch());
}

// A file whose existence cannot be told ends the purge before anything is
// deleted; the stamp stays, so the next opening tries again.
TEST_F(VtbPurgeTest, AFailedExistenceCheckDeletesNothingAndKeepsTheStamp)
{
    // A small value that cannot be confused with kNow, so an overwritten stamp would show.
    prefs.values.insert(QStringLiteral("vtb_last_purge_ms"), qint64(5));
    // This row alone would be purged. Its survival shows that the failed check on the next row
    // prevents every deletion, not just its own.
    episode(present + QStringLiteral("/Show/gone.mkv"));
    // A single 300-character name is over the usual 255-byte limit, so the file system reports an
    // error instead of a plain absence.
    episode(present + u'/' + QString(300, u'x') + QStringLiteral("/e.mkv"));  // too long a name to test
    try {
        syncWait(controller->purgeStaleEntries());
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot check existence of file");
    }
    EXPECT_EQ(ids(QStringLiteral("library_episodes")).size(), 2);
    EXPECT_EQ(IntPreference("vtb_last_purge_ms").stored(prefs), 5);
    EXPECT_FALSE(controller->busy());
}

TEST_F(VtbPurgeTest, ScheduledPurgeRunsOnlyWhenSwitchedOnAndDue)
{
    struct Case {
        const char* name;
        std::optional<bool> enabled;
        std::optional<qint64> days;
        // A negative value leaves the stamp unset, which stands for never purged.
        qint64 lastDaysAgo;
        bool runs;
    };
    // The limit is inclusive: with 30 days set, a stamp 29 days old is not due, while one 30 days
    // old, 1'800'000'000'000 - 30 * 86400000 = 1'797'408'000'000, is.
    const Case cases[] = {
        {"off by default, whatever the rest", std::nullopt, 1, 400, false},
        {"switched off", false, 30, 400, false},
        {"29 of 30 days", true, 30, 29, false},
        {"30 of 30 days", true, 30, 30, true},
        {"30 days by default", true, std::nullopt, 30, true},
        {"days as stored", true, 2, 2, true},
        {"never purged", true, 30, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.values.clear();
        // An empty optional leaves the key out altogether, so the controller's own default is what
        // gets tested.
        if (c.enabled)
            prefs.values.insert(QStringLiteral("vtb_auto_purge_enabled"), *c.enabled);
        if (c.days)
            prefs.values.insert(QStringLiteral("vtb_auto_purge_days"), *c.days);
        if (c.lastDaysAgo >= 0)
            prefs.values.insert(QStringLiteral("vtb_last_purge_ms"), kNow.toMSecsSinceEpoch() - c.lastDaysAgo * kDay);
        const qint64 gone = episode(present + QStringLiteral("/Show/gone.mkv"));
        syncWait(controller->maybeAutoPurge());
        EXPECT_EQ(!ids(QStringLiteral("library_episodes")).contains(gone), c.runs);
        // No case uses 0 days, so a stamp equal to kNow can only come from this run. Both
        // directions are checked: a skipped purge must not stamp.
        EXPECT_EQ(IntPreference("vtb_last_purge_ms").stored(prefs) == kNow.toMSecsSinceEpoch(), c.runs);
        // A skipped purge leaves its row behind; clearing the table keeps it out of the next case.
        syncWait(database->execute(QStringLiteral("DELETE FROM library_episodes")));
    }
}

TEST_F(VtbPurgeTest, IntegrityScanFollowsItsSchedule)
{
    struct Case {
        const char* name;
        std::optional<QString> schedule;
        qint64 lastDaysAgo;  // -1: never
        bool runs;
    };
    // Weekly turns due between 6 and 7 days and monthly between 29 and 30. An unknown text such as
    // "daily" still counts as a schedule, unlike "manual" or a missing key.
    const Case cases[] = {
        {"manual by default", std::nullopt, -1, false},
        {"manual", QStringLiteral("manual"), 400, false},
        {"weekly, 6 days", QStringLiteral("weekly"), 6, false},
        {"weekly, 7 days", QStringLiteral("weekly"), 7, true},
        {"monthly, 29 days", QStringLiteral("monthly"), 29, false},
        {"monthly, 30 days", QStringLiteral("monthly"), 30, true},
        {"any other text, 30 days", QStringLiteral("daily"), 30, true},
        {"first after choosing one", QStringLiteral("weekly"), -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.values.clear();
        // The callback keeps adding to this counter, so each case must start from zero to expect 0
        // or 1.
        scans = 0;
        if (c.schedule)
            prefs.values.insert(QStringLiteral("vtb_integrity_scan_schedule"), *c.schedule);
        if (c.lastDaysAgo >= 0)
            prefs.values.insert(QStringLiteral("vtb_last_integrity_scan_ms"),
                                kNow.toMSecsSinceEpoch() - c.lastDaysAgo * kDay);
        syncWait(controller->maybeRunScheduledIntegrityScan());
        EXPECT_EQ(scans, c.runs ? 1 : 0);
        EXPECT_EQ(IntPreference("vtb_last_integrity_scan_ms").stored(prefs) == kNow.toMSecsSinceEpoch(), c.runs);
    }
}

TEST_F(VtbPurgeTest, AFailedIntegrityScanLeavesItsStamp)
{
    // Weekly with no stamp is due at once, so the call is sure to reach the failing scan.
    prefs.values.insert(QStringLiteral("vtb_integrity_scan_schedule"), QStringLiteral("weekly"));
    failScan = true;
    EXPECT_THROW(syncWait(controller->maybeRunScheduledIntegrityScan()), PelError);
    // Tests that the key is absent, not just that it differs from kNow. With no stamp the schedule
    // remains due, so a later call can scan again.
    EXPECT_FALSE(TextPreference("vtb_last_integrity_scan_ms").isSet(prefs));
}

}  // namespace vtb_purge_test
}  // namespace pel
