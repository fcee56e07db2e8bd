// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "jobs/upkeep/OwnedJobBodies.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "library/metadata/MissingEpisodes.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/jobs/upkeep/OwnedJobWorld.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <stdexcept>

using namespace pel;

namespace job_wiring_test {

// Checks that upkeep jobs, once joined to the scheduler, run their real bodies and leave the right
// trace: a run record, a preference, a count or a stored result. The fixture builds a registry
// over in-memory preferences with no job bodies, and a test registers the one it needs by id
// before it runs it. The test of the owned bodies skips the scheduler and calls them directly over
// a real database and folder tree. Preferences decide whether a job has anything to do, so several
// tests run the same job before and after setting one.
class SchedulerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        jobs::SchedulerEnv env;
        env.preferences = prefs;
        env.gate = &gate;
        scheduler = jobs::createBackgroundJobRegistry(env, processing, bodies);
    }
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    ProcessingCenter processing;
    jobs::JobBodies bodies;
    // Declared last so that it is destroyed before the gate and the processing center it was built
    // over.
    std::unique_ptr<jobs::BackgroundMaintenanceScheduler> scheduler;
};

// Fails as the backup writer does when it cannot make the backup folder.
class FailingBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString, BackupTrigger) override
    {
        throw std::runtime_error("The backup folder could not be created.");
        // Never reached, but it makes the method a coroutine, so the exception comes out when the
        // task is awaited and not from the call.
        co_return QString();
    }
};

TEST_F(SchedulerWorld, ABackupJobRunThatFailsIsRecordedFailed)
{
    test::TempDir dir;
    FailingBackups failing;
    ScheduledBackupRun run(*prefs, failing);
    // No backup folder is chosen in the preferences, so the run falls back to one below this
    // folder.
    run.supportFolder = dir.path();
    registerScheduledBackupsJob(*scheduler, run);
    ASSERT_TRUE(scheduler->job(QStringLiteral("scheduled_backups")));

    // The schedule is off by default, so this run ends before it reaches the backup service, which
    // would throw. Having nothing to do counts as success.
    test::await(scheduler->runJobNow(QStringLiteral("scheduled_backups")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("scheduled_backups"))->ok) << "not due: nothing to do";

    // With the schedule on and no earlier run stored, a backup is due at once. The service then
    // throws, and the scheduler turns that into a failed record instead of passing it on to the
    // caller.
    test::await(BoolPreference("backup_schedule_enabled").store(*prefs, true));
    test::await(scheduler->runJobNow(QStringLiteral("scheduled_backups")));
    const std::optional<jobs::JobRunRecord> last = scheduler->lastRunRecord(QStringLiteral("scheduled_backups"));
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->ok);
    // Only part of the text is compared because the run wraps the service's message in a longer
    // one that names the folder and the next try.
    EXPECT_TRUE(last->error->contains(QStringLiteral("The backup folder could not be created.")));
}

TEST_F(SchedulerWorld, TheRepairAsksTheSchedulerForTheReadabilityCheck)
{
    dbtest::StartupDatabase database;
    db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(QStringLiteral("/gone/weak.mkv"));
    e.integrityStatus = QStringLiteral("OK");
    // A rate of 8 kb/s and a size of 1000 bytes are both below the repair's bounds of 16 kb/s and
    // 16 MiB, so this row is sure to be sent back and a check to be wanted.
    e.bitrateKbps = 8;
    e.fileSize = 1000;
    test::await(database->upsertLibraryEpisode(e));
    int checks = 0;
    // Replaces the sweep by a counter, so any check the repair asks for shows up in the number.
    jobs::registerJobById(*scheduler, QStringLiteral("integrity_sweep"),
                          [&checks]() -> QCoro::Task<std::optional<qint64>> {
                              ++checks;
                              co_return std::optional<qint64>(1);
                          });
    startSchedulerFollowUps(*scheduler, *database, *prefs, {});
    // The 25-second wait runs on the real timer: only the repair shows at once.
    QTRY_VERIFY_WITH_TIMEOUT(BoolPreference("pel_readability_stamp_repair_v1").stored(*prefs).value_or(false), 5000);
    // The flag is stored before the wait starts, so at this point the repair is finished while the
    // check it wants is still pending.
    EXPECT_EQ(checks, 0);
    scheduler.reset();  // disposed before the wait ends: the wait ends and no check follows
    // Lets everything already queued run, so a check started in spite of the disposal would be
    // counted below.
    test::drainPendingWork();
    EXPECT_EQ(checks, 0);
}

TEST(OwnedJobBodies, TheRescanSumsNewItemsOfEveryRootAndOtherBodiesRun)
{
    dbtest::StartupDatabase database;
    test::TempDir tree;
    tree.write(QStringLiteral("A/Show.S01E01.mkv"), QByteArray(2048, 'x'));
    tree.write(QStringLiteral("B/Film (2001).mkv"), QByteArray(2048, 'x'));
    test::OwnedJobWorld world(*database, std::make_shared<MemoryPreferences>(),
                              database.dir.filePath(QStringLiteral("app")));
    // Each root holds exactly one video, so a rescan that stopped after the first root would
    // report 1 instead of 2.
    for (const char* sub : {"A", "B"}) {
        db::LibraryRoot root;
        root.path = tree.filePath(QString::fromLatin1(sub));
        root.type = QString::fromLatin1(sub) == QLatin1String("A") ? QStringLiteral("TV") : QStringLiteral("Movie");
        test::await(database->upsertLibraryRoot(root));
    }

    OwnedJobs owned(world.services(), world.peers());
    jobs::JobBodies bodies = owned.bodies();
    for (const char* id : {"library_rescan", "move_detection", "codec_backfill", "integrity_sweep",
                           "audio_balance_backfill", "match_confidence_backfill", "subtitle_sweep",
                           "local_artwork_sweep", "movie_overview_backfill", "art_cache_purge", "missing_episode_scan",
                           "trash_cleanup", "duplicate_scan", "server_audit", "preserved_originals_purge"})
        EXPECT_TRUE(bodies.contains(QString::fromLatin1(id))) << id;

    // One new file under A and one under B give 2. The second run finds both already stored and
    // gives 0, which is still a count and differs from the empty value of a body that has none to
    // report.
    EXPECT_EQ(test::await(bodies.value(QStringLiteral("library_rescan"))()), std::optional<qint64>(2));
    EXPECT_EQ(test::await(bodies.value(QStringLiteral("library_rescan"))()), std::optional<qint64>(0));
    EXPECT_EQ(test::await(bodies.value(QStringLiteral("audio_balance_backfill"))()), std::nullopt);
    // The clean-up goes through the registry handed in: none are kept, none go.
    EXPECT_EQ(test::await(bodies.value(QStringLiteral("preserved_originals_purge"))()), std::optional<qint64>(0));
    EXPECT_TRUE(test::await(bodies.value(QStringLiteral("match_confidence_backfill"))()).has_value());
    // The rescans can leave work going in the background. It must end before the world and the
    // database below it are destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!world.scans->hasBackgroundWork(), 20000);
}

TEST_F(SchedulerWorld, TheMissingEpisodeScanWaitsForSetupThenKeepsItsResult)
{
    dbtest::StartupDatabase database;
    // Shares the pointer without owning the database: the owner is empty, so nothing is deleted
    // when the last copy goes. The database object must therefore outlive the service.
    const std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), &*database);
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Lost/Lost.S01E01.mkv"));
    e.showName = QStringLiteral("Lost");
    // The same id ties this row to the cached series and to its episode list below.
    e.seriesTvdbId = 73739;
    e.season = 1;
    e.episode = 1;
    test::await(database->upsertLibraryEpisode(e));
    db::CachedSeriesRow series;
    series.tvdbId = 73739;
    series.name = QStringLiteral("Lost");
    test::await(database->upsertCachedSeries(series));
    QList<db::CachedEpisode> listed;
    for (int n : {1, 2}) {
        db::CachedEpisode c;
        c.seriesTvdbId = 73739;
        c.season = 1;
        c.episode = n;
        // Gives 2004-09-21 and 2004-09-22, both long before the fixed clock, so both episodes
        // count as aired. The library holds only episode 1, which leaves episode 2 missing.
        c.firstAired = QStringLiteral("2004-09-2%1").arg(n);
        listed << c;
    }
    test::await(database->replaceCachedEpisodes(73739, listed));
    const QDateTime stamp(QDate(2026, 3, 10), QTime(9, 30));
    MissingEpisodeService::Setup setup;
    setup.database = shared;
    setup.preferences = prefs;
    // A fixed clock lets the stored time be compared exactly.
    setup.now = [stamp] { return stamp; };
    MissingEpisodeService missing(std::move(setup));

    test::OwnedJobWorld world(*database, prefs, database.dir.filePath(QStringLiteral("app")));
    // The job must work on the very service whose last result is read below, not on the one the
    // world made for itself.
    world.missingEpisodes = &missing;
    OwnedJobs owned(world.services(), world.peers());
    ASSERT_TRUE(jobs::registerJobById(*scheduler, QStringLiteral("missing_episode_scan"),
                                      owned.bodies().value(QStringLiteral("missing_episode_scan"))));

    test::await(scheduler->runJobNow(QStringLiteral("missing_episode_scan")));
    // A scan skipped because setup is unfinished is still a good run. Only the absent result tells
    // it from a real scan.
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("missing_episode_scan"))->ok);
    EXPECT_FALSE(missing.last().result) << "setup is not finished";

    test::await(BoolPreference("onboarding_completed").store(*prefs, true));
    test::await(scheduler->runJobNow(QStringLiteral("missing_episode_scan")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("missing_episode_scan"))->ok);
    ASSERT_TRUE(missing.last().result);
    EXPECT_EQ(missing.last().storedAt, stamp);
    const QList<MissingEpisode> lacking = missing.last().result->missingBySeries.value(QStringLiteral("Lost"));
    ASSERT_EQ(lacking.size(), 1);
    EXPECT_EQ(lacking.front().episode, 2);
}

}  // namespace job_wiring_test
