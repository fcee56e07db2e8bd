// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/postindex/PostIndexJobs.h"
#include "jobs/upkeep/MaintenanceServices.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/jobs/postindex/PostIndexTestPasses.h"
#include "tests/jobs/upkeep/OwnedJobWorld.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace pel;

namespace maintenance_services_test {

// Builds the program's maintenance services over a real temporary database and walks them through
// a session: creating the scheduler, adding the two jobs registered separately, running jobs, then
// the pass after indexing and the resumes. The order matters, since registering a job before the
// scheduler exists does nothing. The doubles here record notifications and report any backup asked
// for, while the job peers come from the shared test world. Some steps go on after their task has
// ended, so the test polls for the end state before its locals are destroyed.
class Sink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap details) override
    {
        sent << details;
        co_return;
    }
    QList<QVariantMap> sent;
};

// No backup is due in this test: one asked for is a fault.
class UnaskedBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString folder, BackupTrigger) override
    {
        // Marks the test failed without stopping it, so the job still gets a value back and ends
        // normally.
        ADD_FAILURE() << "a backup to " << folder.toStdString() << " was asked for";
        co_return QString();
    }
};

TEST(MaintenanceServices, TheProgramsSchedulerPassAndResumesOverARealDatabase)
{
    dbtest::StartupDatabase database;
    auto prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    ProcessingCenter processing;
    Sink sink;
    // The pointer has no owner, so the links do not delete the database. It is declared first and
    // therefore outlives everything built over it.
    MaintenanceLinks links(std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), &*database), *prefs, gate,
                           processing);
    links.notifications = &sink;
    links.appDataFolder = database.dir.filePath(QStringLiteral("app"));
    links.timings.firstTick = std::chrono::hours(1);  // the test runs the jobs itself
    links.postIndex.compliance.snapshot = [] { return NamingSettings(); };
    test::PostIndexTestPasses passes(*database, links.appDataFolder);
    test::OwnedJobWorld owned(*database, prefs, links.appDataFolder);
    UnaskedBackups backups;
    MaintenanceServices maintenance(
        links, owned.peers(), backups, passes.passes(),
        StoreTriggerServices::FileRunner{
            [](PipelineTemplate, QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("completed"); },
            [] { return std::make_shared<int>(0); }});

    EXPECT_FALSE(maintenance.scheduler());
    maintenance.registerPipelineScheduleJob();  // no scheduler yet: nothing
    // Creating the registry twice must give the same scheduler, so the pointer taken in between
    // stays valid and no job is registered a second time.
    maintenance.createBackgroundJobRegistry();
    jobs::BackgroundMaintenanceScheduler* scheduler = maintenance.scheduler();
    ASSERT_TRUE(scheduler);
    maintenance.createBackgroundJobRegistry();
    EXPECT_EQ(maintenance.scheduler(), scheduler);
    EXPECT_EQ(scheduler->jobs().size(), 16);
    maintenance.registerPipelineScheduleJob();
    maintenance.registerScheduledBackupJob();
    // The two separate registrations bring the 16 jobs of the registry to 18.
    EXPECT_EQ(scheduler->jobs().size(), 18);

    // Not due by the schedule: no backup service is asked.
    test::await(scheduler->runJobNow(QStringLiteral("scheduled_backups")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("scheduled_backups"))->ok);
    test::await(scheduler->runJobNow(QStringLiteral("pipeline_schedules")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("pipeline_schedules"))->ok);
    test::await(scheduler->runJobNow(QStringLiteral("codec_backfill")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("codec_backfill"))->ok);
    test::await(scheduler->runJobNow(QStringLiteral("file_identity_backfill")));
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("file_identity_backfill"))->ok);

    // The pass asks the scheduler for its jobs: a job that fails is recorded
    // failed, while the step it shares an entry with ends done.
    test::await(maintenance.runPostIndexJobs(2, database.dir.path()));
    // Awaiting the call does not mean that the pass is over. Both the single notification and the
    // end of the running state are waited for, since either may come first.
    QTRY_VERIFY_WITH_TIMEOUT(sink.sent.size() == 1 && !maintenance.postIndexJobs().isRunning(), 20000);
    const auto duplicates = processing.findById(QStringLiteral("duplicate_scan"));
    ASSERT_TRUE(duplicates);
    EXPECT_EQ(duplicates->state, ProcessingState::done);
    ASSERT_TRUE(scheduler->lastRunRecord(QStringLiteral("duplicate_scan")));
    // The world's duplicate scan body throws on purpose, which makes this record a failed one.
    EXPECT_FALSE(scheduler->lastRunRecord(QStringLiteral("duplicate_scan"))->ok);

    maintenance.pipelineAfterScan(database.dir.path(), 0);
    test::await(maintenance.scheduleTranscodeAutoResume());  // no queue: nothing to resume
    // Work started by the two calls above may still hold the gate. Waiting for zero keeps it from
    // running on into the destruction of the locals it uses.
    QTRY_VERIFY_WITH_TIMEOUT(gate.running() == 0, 10000);
}

}  // namespace maintenance_services_test
