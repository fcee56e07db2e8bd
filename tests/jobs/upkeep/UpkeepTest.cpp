// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/services/LibraryBackupService.h"
#include "core/types/Failures.h"
#include "jobs/backup/BackupFolders.h"
#include "jobs/backup/BackupOperationGate.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "jobs/upkeep/SchedulerStartWork.h"
#include "jobs/upkeep/StartupResumes.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

using namespace pel;
using namespace std::chrono_literals;

namespace upkeep_test {

// Records the waits asked for and runs a step just before each ends.
struct Waits {
    // Grows over the whole life of the object, so a test that repeats a step sees the earlier
    // waits too.
    QList<std::chrono::milliseconds> asked;
    // Runs once for each wait and may be left empty. Tests use it to change the world in mid-wait,
    // such as closing the program, or to look at a state that exists only then.
    std::function<void()> during;
    // The returned function records the length and ends without suspending, so a delay of 25
    // seconds costs no time. It holds a pointer to this object, which must therefore outlive the
    // step using it.
    Sleeper sleeper()
    {
        return [this](std::chrono::milliseconds ms) -> QCoro::Task<> {
            asked << ms;
            if (during)
                during();
            co_return;
        };
    }
};

// ---- readability repair and probe backlog ----------------------------------

class RepairTest : public ::testing::Test {
protected:
    // Stores a row already marked readable, so only its bitrate in kb/s and its size in bytes
    // decide whether the repair sends it back.
    qint64 addEpisode(const QString& path, qint64 bitrate, qint64 size)
    {
        db::LibraryEpisode e = test::videoRow<db::LibraryEpisode>(path);
        e.integrityStatus = QStringLiteral("OK");
        e.bitrateKbps = bitrate;
        e.fileSize = size;
        return test::await(database->upsertLibraryEpisode(e));
    }
    // Reads the column straight from the table, past any cached object. The path must have been
    // stored before, since the first row is taken without a check.
    QString statusOf(const QString& path)
    {
        const db::Values args{db::Value(path)};
        return test::await(
                   database->select(QStringLiteral("SELECT integrity_status FROM library_episodes WHERE file_path = ?"),
                                    args))
            .rows[0][0]
            .text();
    }
    // Builds the repair over the fixture's own members, so it may be used only within the test
    // body. The disposed check is left unset, and a test that needs one adds it.
    ReadabilityRepair repair()
    {
        ReadabilityRepair r;
        r.database = &*database;
        r.preferences = &prefs;
        // Only notes which job was asked for, so no scheduler is needed.
        r.runJobNow = [this](QString id) -> QCoro::Task<> {
            jobsRun << id;
            co_return;
        };
        // Reads the member at the time of the call, so a test can change it between runs. The job
        // id makes no difference.
        r.isJobEnabled = [this](QString) { return jobEnabled; };
        r.sleep = waits.sleeper();
        return r;
    }

    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    Waits waits;
    QStringList jobsRun;
    bool jobEnabled = true;
};

TEST_F(RepairTest, WeakStampsGoBackOnceAndTheCheckStartsEarly)
{
    // Below 16 kb/s or below 16 MiB goes back; the bounds themselves stay.
    addEpisode(QStringLiteral("/tv/small.mkv"), 4000, 16777215);
    // Each row isolates one bound. The small file is one byte below 16 MiB (16777216) at a good
    // rate, and the slow one has 15 kb/s at a large size, so either reason alone is enough. The
    // last row sits exactly on both bounds and must stay.
    addEpisode(QStringLiteral("/tv/slow.mkv"), 15, 900'000'000);
    addEpisode(QStringLiteral("/tv/bounds.mkv"), 16, 16777216);
    LogCapture log;
    test::await(repairReadabilityStamps(repair()));
    EXPECT_EQ(statusOf(QStringLiteral("/tv/small.mkv")), QStringLiteral("Unknown"));
    EXPECT_EQ(statusOf(QStringLiteral("/tv/slow.mkv")), QStringLiteral("Unknown"));
    EXPECT_EQ(statusOf(QStringLiteral("/tv/bounds.mkv")), QStringLiteral("OK"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("ReadabilityStampRepair: 2 row(s) marked readable go back to the readability check")));
    // One wait of 25 seconds is asked for, although two rows went back: the check is started once
    // for the whole repair.
    EXPECT_EQ(waits.asked, QList<std::chrono::milliseconds>{25000ms});
    EXPECT_EQ(jobsRun, QStringList{QStringLiteral("integrity_sweep")});
    EXPECT_EQ(kReadabilityRepairFlag.stored(prefs), true);

    // Once per installation.
    addEpisode(QStringLiteral("/tv/later.mkv"), 15, 16777216);
    // The new row has 15 kb/s and would be sent back by a first run. It stays because the stored
    // flag ends the second run early, so no second check is asked for either.
    test::await(repairReadabilityStamps(repair()));
    EXPECT_EQ(statusOf(QStringLiteral("/tv/later.mkv")), QStringLiteral("OK"));
    EXPECT_EQ(jobsRun.size(), 1);
}

TEST_F(RepairTest, WhenTheEarlyCheckIsLeftOut)
{
    struct Case {
        const char* name;
        bool rowToRepair;
        bool schedulerOn;
        bool jobOn;
        bool disposedDuringWait;
    };
    // Every case that has a row to repair changes just one of the other conditions, so a check
    // started by mistake points at that condition.
    const QList<Case> cases = {
        {"nothing to repair", false, true, true, false},
        {"scheduler switched off", true, false, true, false},
        {"job switched off", true, true, false, false},
        {"scheduler gone during the wait", true, true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag set by the case before would end this run at once, and the case would pass
        // without testing anything.
        test::await(kReadabilityRepairFlag.remove(prefs));
        test::await(BoolPreference("pel_bg_scheduler_enabled").store(prefs, c.schedulerOn));
        jobEnabled = c.jobOn;
        jobsRun.clear();
        if (c.rowToRepair)
            addEpisode(QStringLiteral("/tv/%1.mkv").arg(++n), 15, 16777216);
        // Shared between the wait and the disposed check, so that the wait can flip what the
        // repair sees next.
        auto disposed = std::make_shared<bool>(false);
        // The flag changes only inside the wait. The repair thus starts on a living scheduler and
        // has to ask again afterwards.
        waits.during = [disposed, c] { *disposed = c.disposedDuringWait; };
        ReadabilityRepair r = repair();
        r.disposed = [disposed] { return *disposed; };
        test::await(repairReadabilityStamps(r));
        EXPECT_TRUE(jobsRun.isEmpty());
        // The flag stands for the repair of the rows, not for the check that follows it, so
        // leaving out the check must not make the repair run again.
        EXPECT_EQ(kReadabilityRepairFlag.stored(prefs), true) << "set whatever the count";
    }
}

TEST_F(RepairTest, AFailedRepairLeavesTheFlagForTheNextStart)
{
    // A closed database makes the repair's own queries fail.
    database->close();
    LogCapture log;
    // The failure is logged and not thrown, so a start of the program would go on.
    test::await(repairReadabilityStamps(repair()));
    // The flag must be absent here. Were it stored in spite of the failure, the weak rows would
    // never be repaired.
    EXPECT_FALSE(kReadabilityRepairFlag.stored(prefs).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Readability stamp repair failed: ")));
}

TEST(ProbeResume, ResumesOnlyAfterSetupAndUnlessDisposed)
{
    struct Case {
        const char* name;
        bool pending;
        bool setup;
        bool disposed;
        bool drains;
    };
    // A drain needs a pending backlog, a finished setup and a program still open after the wait.
    // The first case has all three, and each of the others lacks exactly one.
    const QList<Case> cases = {
        {"restore left a backlog", true, true, false, true},
        {"before setup finished", true, false, false, false},
        {"no backlog", false, true, false, false},
        {"closed within the wait", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        test::await(BoolPreference("probe_drain_pending").store(prefs, c.pending));
        test::await(BoolPreference("onboarding_completed").store(prefs, c.setup));
        Waits waits;
        auto disposed = std::make_shared<bool>(false);
        // Closing happens during the wait, so the step must look again once the wait is over.
        waits.during = [disposed, c] { *disposed = c.disposed; };
        int drains = 0;
        ProbeResume r;
        r.preferences = &prefs;
        r.drainProbeBacklog = [&drains]() -> QCoro::Task<> {
            ++drains;
            co_return;
        };
        r.disposed = [disposed] { return *disposed; };
        r.sleep = waits.sleeper();
        LogCapture log;
        test::await(resumeProbeBacklog(r));
        EXPECT_EQ(drains, c.drains ? 1 : 0);
        // The length of the wait is checked only where a drain is due. The other cases settle just
        // the outcome, not whether a wait came first.
        if (c.drains) {
            EXPECT_EQ(waits.asked, QList<std::chrono::milliseconds>{20000ms});
            EXPECT_TRUE(log.contains(QStringLiteral("Resuming the probe backlog a restore started")));
        }
    }
}

TEST(StartupTimers, TheRealTimersFire)
{
    // The delays are milliseconds here, so the real timer path is the one under test.
    MemoryPreferences prefs;
    test::await(BoolPreference("probe_drain_pending").store(prefs, true));
    test::await(BoolPreference("onboarding_completed").store(prefs, true));
    int drains = 0;
    ProbeResume r;
    r.preferences = &prefs;
    r.drainProbeBacklog = [&drains]() -> QCoro::Task<> {
        ++drains;
        co_return;
    };
    // The sleep function is left unset, which selects the real timer, and the delay is shortened
    // to keep the test quick.
    r.delay = 30ms;
    QElapsedTimer clock;
    clock.start();
    test::await(resumeProbeBacklog(r));
    EXPECT_EQ(drains, 1);
    // The bound is 5 ms below the 30 ms delay because a timer may fire slightly early. It still
    // proves that the step did not run at once.
    EXPECT_GE(clock.elapsed(), 25);

    SubtitleJobsResume s;
    int resumed = 0;
    s.resumeQueue = [&resumed]() -> QCoro::Task<> {
        ++resumed;
        co_return;
    };
    s.delay = 15ms;
    // No shell check is set here, and the queue is resumed all the same: an unset check does not
    // hold it back.
    test::await(resumeSubtitleJobsAfterStart(s));
    EXPECT_EQ(resumed, 1);
}

// ---- subtitle and transcode resumes ----------------------------------------

TEST(SubtitleResume, WaitsAndAsksOnlyWhileTheShellIsShown)
{
    Waits waits;
    int resumed = 0;
    SubtitleJobsResume s;
    s.resumeQueue = [&resumed]() -> QCoro::Task<> {
        ++resumed;
        co_return;
    };
    s.sleep = waits.sleeper();
    bool shown = true;
    // Captured by reference, so clearing the variable below changes the answer for the second call
    // without building a new step.
    s.shellShown = [&shown] { return shown; };
    test::await(resumeSubtitleJobsAfterStart(s));
    EXPECT_EQ(resumed, 1);
    // Checked before the second call, as the list keeps growing.
    EXPECT_EQ(waits.asked, QList<std::chrono::milliseconds>{15000ms});
    shown = false;
    test::await(resumeSubtitleJobsAfterStart(s));
    // The count is still the 1 of the first call, so a hidden shell left the queue alone.
    EXPECT_EQ(resumed, 1);
}

// Stands in for the transcode queue and counts what the resume step asks of it. It keeps each
// value given to the pending flag, because the final value alone cannot show whether the flag was
// raised in between.
class FakeQueue final : public TranscodeResumeTarget {
public:
    QList<QDateTime> queuedJobTimes() const override { return times; }
    void setResumePending(bool p) override
    {
        pending = p;
        pendingHistory << p;
    }
    QCoro::Task<> notifyChanged() override
    {
        ++notifies;
        co_return;
    }
    QCoro::Task<> resume() override
    {
        ++resumes;
        co_return;
    }
    QList<QDateTime> times;
    bool pending = false;
    QList<bool> pendingHistory;
    int notifies = 0;
    int resumes = 0;
};

TEST(TranscodeResume, RecentJobsResumeAfterTheDelayOlderOnesWait)
{
    // A fixed time keeps the ages of the jobs exact, whatever the real clock says.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    struct Case {
        const char* name;
        QList<QDateTime> queued;
        bool setsPending;
        bool resumes;
    };
    // One recent job is enough, even beside one a week old. The second case sits just past the
    // limit: 73 hours is one hour more than three days.
    const QList<Case> cases = {
        {"yesterday and a week ago", {now.addDays(-1), now.addDays(-7)}, true, true},
        {"only older than three days", {now.addSecs(-73 * 3600), now.addDays(-7)}, false, false},
        {"nothing queued", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeQueue queue;
        queue.times = c.queued;
        Waits waits;
        bool pendingDuringWait = false;
        // The flag is true only while the wait lasts, so it has to be read from inside it.
        waits.during = [&] { pendingDuringWait = queue.pending; };
        TranscodeAutoResume r;
        r.queue = &queue;
        r.clock = [now] { return now; };
        r.sleep = waits.sleeper();
        test::await(scheduleTranscodeAutoResume(r));
        EXPECT_EQ(pendingDuringWait, c.setsPending);
        EXPECT_FALSE(queue.pending) << "the flag is cleared after the wait";
        EXPECT_EQ(queue.resumes, c.resumes ? 1 : 0);
        EXPECT_EQ(queue.notifies, 1) << "published once before or once instead of resuming";
        // The wait is the same in all three cases, even with nothing queued.
        EXPECT_EQ(waits.asked, QList<std::chrono::milliseconds>{20000ms});
        if (!c.setsPending) {
            EXPECT_FALSE(queue.pendingHistory.contains(true)) << "never set for old jobs";
        }
    }
}

// ---- scheduled backups ------------------------------------------------------

TEST(BackupSchedule, DueDecisionsAndRetryDelays)
{
    const QDateTime now(QDate(2026, 1, 20), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* name;
        bool enabled;
        QString folder;
        int hours;
        std::optional<QDateTime> last;
        BackupDue expected;
    };
    // Switched off comes before everything else, and a blank folder before the question of time.
    // The interval of 168 hours is inclusive: 167 hours ago is too early, exactly 168 is due. A
    // last run in the future, as after the clock was set back, counts as due, or backups could
    // stop until that time came round.
    const QList<Case> cases = {
        {"off", false, "/b", 168, std::nullopt, BackupDue::off},
        {"blank folder", true, "  ", 168, std::nullopt, BackupDue::noFolder},
        {"never ran", true, "/b", 168, std::nullopt, BackupDue::due},
        {"167 hours ago", true, "/b", 168, now.addSecs(-167 * 3600), BackupDue::notYet},
        {"168 hours ago", true, "/b", 168, now.addSecs(-168 * 3600), BackupDue::due},
        {"last run in the future", true, "/b", 168, now.addSecs(3600), BackupDue::due},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideBackupSchedule(c.enabled, c.folder, c.hours, c.last, now), c.expected) << c.name;

    // The wait grows with the failures in a row: 1 hour up to the first, 3 after the second, and 6
    // from the third on, where it stays.
    EXPECT_EQ(backupRetryDelay(0), 1h);
    EXPECT_EQ(backupRetryDelay(1), 1h);
    EXPECT_EQ(backupRetryDelay(2), 3h);
    EXPECT_EQ(backupRetryDelay(3), 6h);
    EXPECT_EQ(backupRetryDelay(9), 6h);

    MemoryPreferences prefs;
    // An interval of 0 would make a backup due at every tick, so the stored value is passed over
    // and the default of 168 hours is read.
    test::await(IntPreference("backup_schedule_interval_hours").store(prefs, qint64(0)));
    EXPECT_EQ(backupScheduleIntervalHours(prefs), 168);
    // The schedule was never switched on in these preferences, so there is no interval to give.
    EXPECT_FALSE(backupScheduleIntervalIfEnabled(prefs).has_value());
    test::await(TextPreference("backup_schedule_last_run").store(prefs, QStringLiteral("yesterday-ish")));
    EXPECT_FALSE(backupScheduleLastRun(prefs).has_value()) << "an unreadable time counts as never";
}

TEST(BackupSchedule, ForeignEntriesAndNewestFirst)
{
    test::TempDir dir;
    dir.write(QStringLiteral("library_export.pel.enc"), "x");
    dir.write(QStringLiteral("notes.txt"), "x");
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    // A file with the program's export ending is no foreign entry, while an ordinary text file and
    // an unrelated folder are.
    EXPECT_FALSE(isForeignBackupEntry(QFileInfo(dir.filePath(QStringLiteral("library_export.pel.enc")))));
    EXPECT_TRUE(isForeignBackupEntry(QFileInfo(dir.filePath(QStringLiteral("notes.txt")))));
    EXPECT_TRUE(isForeignBackupEntry(QFileInfo(dir.filePath(QStringLiteral("sub")))));

    const QDateTime t(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Two entries share the newest time. They must keep the order they came in, b before d, so the
    // result is the same each time.
    const auto sorted = newestFirst({{t, "a"}, {t.addDays(2), "b"}, {t.addDays(1), "c"}, {t.addDays(2), "d"}});
    QStringList order;
    for (const auto& p : sorted)
        order << p.second;
    EXPECT_EQ(order, (QStringList{"b", "d", "c", "a"}));
}

// Notes each call before it may fail, so a failed attempt counts as having reached the service. A
// success also creates the backup folder on disk, and a later run then finds it there.
class CountingBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString folder, BackupTrigger trigger) override
    {
        calls << folder;
        triggers << trigger;
        if (fail)
            throw std::runtime_error("disk full");
        // As a real backup does: the folder then holds it.
        QDir().mkpath(folder + QStringLiteral("/pel_backup_1"));
        co_return folder + QStringLiteral("/pel_backup_1");
    }
    QStringList calls;
    QList<BackupTrigger> triggers;
    bool fail = false;
};

TEST(BackupSchedule, OnlyADueBackupReachesTheBackupService)
{
    test::TempDir dir;
    MemoryPreferences prefs;
    CountingBackups backups;
    QDateTime now(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
    ScheduledBackupRun run(prefs, backups);
    run.supportFolder = dir.path();
    // Reads the variable by reference, so the test moves time simply by assigning to it.
    run.clock = [&now] { return now; };

    test::await(runScheduledBackupIfDue(run));
    EXPECT_TRUE(backups.calls.isEmpty()) << "off by default";

    test::await(BoolPreference("backup_schedule_enabled").store(prefs, true));
    test::await(runScheduledBackupIfDue(run));
    // With no folder chosen, the run uses one named backup below the support folder.
    ASSERT_EQ(backups.calls, QStringList{dir.filePath(QStringLiteral("backup"))});
    EXPECT_EQ(backups.triggers, QList<BackupTrigger>{BackupTrigger::scheduled});
    EXPECT_EQ(TextPreference("backup_schedule_last_folder").stored(prefs), dir.filePath(QStringLiteral("backup")));

    // One hour of the 168 has passed since the good run.
    now = now.addSecs(3600);
    test::await(runScheduledBackupIfDue(run));
    EXPECT_EQ(backups.calls.size(), 1) << "not yet due again";

    // Two failures in a row: the next try waits 3 hours and names 6.
    now = now.addDays(8);
    backups.fail = true;
    // Eight days are more than the 168 hours, so the backup is due and fails. This is the first
    // failure, and it holds the next try back for 1 hour.
    EXPECT_THROW(test::await(runScheduledBackupIfDue(run)), std::exception);
    // One second more than that hour, so the second try is let through.
    now = now.addSecs(3601);
    QString reported;
    // The text is wanted here and not only the throw. If nothing is thrown, the string stays empty
    // and the comparison fails.
    try {
        test::await(runScheduledBackupIfDue(run));
    } catch (const std::exception& e) {
        reported = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(reported, QStringLiteral("The automatic backup to ") + dir.filePath(QStringLiteral("backup")) +
                            QStringLiteral(" could not be made. Check that the folder can be written to and has free "
                                           "space. PEL tries again in 3 hours. (disk full)"));
    EXPECT_EQ(IntPreference("backup_schedule_failures").stored(prefs), 2);
    // The stored problem keeps the sentence for the user and the cause from the service apart.
    const Json problem = Json::parse(TextPreference("backup_schedule_last_problem").stored(prefs)->toStdString());
    EXPECT_EQ(problem["detail"], "disk full");
    EXPECT_TRUE(QString::fromStdString(problem["message"].get<std::string>())
                    .endsWith(QStringLiteral("PEL tries again in 3 hours.")));
    // Taken after both failed tries, so the checks do not rest on how many calls there were
    // before.
    const int before = int(backups.calls.size());
    now = now.addSecs(2 * 3600);
    test::await(runScheduledBackupIfDue(run));
    EXPECT_EQ(backups.calls.size(), before) << "within the 3-hour back-off";
    // Together with the 2 hours above this makes 3 hours and 1 second since the second failure,
    // just past the back-off.
    now = now.addSecs(3600 + 1);
    EXPECT_THROW(test::await(runScheduledBackupIfDue(run)), std::exception);
    const Json third = Json::parse(TextPreference("backup_schedule_last_problem").stored(prefs)->toStdString());
    EXPECT_TRUE(QString::fromStdString(third["message"].get<std::string>())
                    .endsWith(QStringLiteral("PEL tries again in 6 hours.")));

    // No folder: a problem, and no backup.
    test::await(TextPreference("vtb_backup_folder").store(prefs, QStringLiteral("   ")));
    // Emptied so that a call made by the next run would be seen on its own.
    backups.calls.clear();
    // The clock has not moved since the third failure, so a 6-hour back-off is in force, yet the
    // missing folder is still reported. Unlike a failed backup, it does not make the run throw.
    test::await(runScheduledBackupIfDue(run));
    EXPECT_TRUE(backups.calls.isEmpty());
    const Json none = Json::parse(TextPreference("backup_schedule_last_problem").stored(prefs)->toStdString());
    EXPECT_EQ(none["message"], "Automatic backups are on, but no backup folder is chosen. Choose one above.");
    // The new problem replaces the old one whole, so the cause of the earlier failure is not left
    // behind.
    EXPECT_FALSE(none.contains("detail"));
}

TEST(BackupSchedule, AFailingServiceIsReachedOnlyWhenDueAndItsFailureIsRecorded)
{
    test::TempDir dir;
    MemoryPreferences prefs;
    CountingBackups failing;
    failing.fail = true;
    ScheduledBackupRun run(prefs, failing);
    run.supportFolder = dir.path();
    // The service would throw if it were asked, so a quiet end proves that the run stopped before
    // it.
    test::await(runScheduledBackupIfDue(run));  // off: nothing reaches it
    test::await(BoolPreference("backup_schedule_enabled").store(prefs, true));
    EXPECT_THROW(test::await(runScheduledBackupIfDue(run)), std::exception);
    // Exactly 1, so the run made while the schedule was off left no failure behind.
    EXPECT_EQ(IntPreference("backup_schedule_failures").stored(prefs), 1);
}

TEST(BackupSchedule, ADueRunWaitsForTheGateAndRefusesAFolderWhoseDriveIsGone)
{
    test::TempDir dir;
    MemoryPreferences prefs;
    CountingBackups backups;
    backup::BackupOperationGate gate;
    const QString folder = dir.filePath(QStringLiteral("drive"));
    QDir().mkpath(folder);
    test::await(BoolPreference("backup_schedule_enabled").store(prefs, true));
    // The blanks around the path are there on purpose: the service must be given the path without
    // them.
    test::await(TextPreference("vtb_backup_folder").store(prefs, QStringLiteral("  ") + folder + QStringLiteral(" ")));
    bool gone = false;
    ScheduledBackupRun run(prefs, backups);
    run.supportFolder = dir.path();
    run.gate = &gate;
    // Answers from the variable whatever the path, so the test can pull the drive and put it back
    // between runs.
    run.driveDisconnected = [&gone](const QString&) { return gone; };

    // Another backup operation runs: nothing happens and nothing is recorded.
    ASSERT_TRUE(gate.tryStart(BackupActivity::restore));
    test::await(runScheduledBackupIfDue(run));
    EXPECT_TRUE(backups.calls.isEmpty());
    EXPECT_FALSE(TextPreference("backup_schedule_last_problem").stored(prefs).has_value());
    gate.finish();

    // A gone drive counts only for the folder of the last successful run.
    gone = true;
    // The drive is reported gone, but no run into this folder has succeeded yet, so the backup
    // goes ahead. Only this success makes the report count from now on.
    test::await(runScheduledBackupIfDue(run));
    ASSERT_EQ(backups.calls, QStringList{folder}) << "the blanks around the folder are dropped";
    // A gate left taken would block each later backup and restore.
    EXPECT_FALSE(gate.running()) << "the gate is free again";
    const std::optional<QString> lastRun = TextPreference("backup_schedule_last_run").stored(prefs);
    ASSERT_TRUE(lastRun.has_value());
    EXPECT_FALSE(lastRun->endsWith(QLatin1Char('Z'))) << "stored as local time without a zone";
    // Text without a zone is parsed as local time, so the stored value comes back as the moment it
    // was written for.
    EXPECT_EQ(QDateTime::fromString(*lastRun, Qt::ISODateWithMs).timeSpec(), Qt::LocalTime);

    // Moves the last run far into the past so that a backup is due again. The last successful
    // folder stays stored, which is why the gone drive now matters.
    test::await(TextPreference("backup_schedule_last_run").store(prefs, QStringLiteral("2020-01-01T00:00:00")));
    try {
        test::await(runScheduledBackupIfDue(run));
        ADD_FAILURE() << "a gone drive fails the run";
    } catch (const std::exception& e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith(QStringLiteral("The backup folder's drive isn't connected (")))
            << e.what();
    }
    // Still the single call of the good run: the drive is checked before the service is asked.
    EXPECT_EQ(backups.calls.size(), 1);
    // A counted failure would stretch the time to the next try to hours. Without one the run can
    // go ahead soon after the drive is back, as the message promises.
    EXPECT_FALSE(IntPreference("backup_schedule_failures").stored(prefs).has_value()) << "no failure is counted";
    const Json problem = Json::parse(TextPreference("backup_schedule_last_problem").stored(prefs)->toStdString());
    EXPECT_EQ(problem["message"],
              "The backup folder's drive isn't connected (" + folder.toStdString() +
                  "), so no backup was made. Connect the drive or choose another folder. PEL tries again every 15 "
                  "minutes.");

    // An unreachable folder fails the run too, without counting a failure.
    run.reachable = [](const QString&) { return false; };
    EXPECT_THROW(test::await(runScheduledBackupIfDue(run)), std::exception);
    EXPECT_FALSE(IntPreference("backup_schedule_failures").stored(prefs).has_value());

    // A backup started elsewhere while this one got ready is left to the next tick.
    gone = false;
    // Reports itself busy from inside the service, after the run has passed its own checks. The
    // gate test above covers only an operation that was already going when the run began.
    struct Busy final : db::LibraryBackupService {
        QCoro::Task<QString> backUp(QString, BackupTrigger) override
        {
            throw BackupBusy(BackupActivity::backup);
            co_return QString();
        }
    } busy;
    // The service is given at construction, so a second run is needed. It takes over the folder,
    // gate and drive check of the first, but not the reachable function that refuses.
    ScheduledBackupRun toBusy(prefs, busy);
    toBusy.supportFolder = run.supportFolder;
    toBusy.gate = run.gate;
    toBusy.driveDisconnected = run.driveDisconnected;
    // The last run is still the one from 2020, so the backup is due and the busy service is really
    // asked. Its refusal is neither thrown on nor counted as a failure.
    EXPECT_NO_THROW(test::await(runScheduledBackupIfDue(toBusy)));
    EXPECT_FALSE(IntPreference("backup_schedule_failures").stored(prefs).has_value());
}

TEST(BackupSchedule, AnEmptyFolderOnItsParentsFileSystemIsAnUnmountedDrive)
{
    test::TempDir dir;
    // All these folders lie on one file system, as a mount point does while its drive is absent.
    // Then only the content tells them apart.
    QDir().mkpath(dir.filePath(QStringLiteral("mnt/empty")));
    QDir().mkpath(dir.filePath(QStringLiteral("mnt/full")));
    dir.write(QStringLiteral("mnt/full/file"), "x");
    struct Case {
        const char* name;
        QString folder;
        bool disconnected;
    };
    // A missing folder is judged by the nearest one above it that exists: mnt/empty makes it
    // disconnected, while mnt/full, which has an entry, does not. The root has no parent to
    // compare with, and a blank path names no folder, so neither counts as a lost drive.
    const Case cases[] = {
        {"empty folder", dir.filePath(QStringLiteral("mnt/empty")), true},
        {"missing folder below an empty one", dir.filePath(QStringLiteral("mnt/empty/backups/pel")), true},
        {"folder with an entry", dir.filePath(QStringLiteral("mnt/full")), false},
        {"missing folder below a full one", dir.filePath(QStringLiteral("mnt/full/backups")), false},
        {"the root", QStringLiteral("/"), false},
        {"blank", QStringLiteral(" "), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBackupDriveDisconnected(c.folder), c.disconnected) << c.name;
    const std::optional<QList<quint64>> devices = readDeviceNumbers({dir.path(), dir.filePath(QStringLiteral("mnt"))});
    ASSERT_TRUE(devices.has_value());
    // One number for each path, even though both folders lie on the same device.
    EXPECT_EQ(devices->size(), 2);
    // A path that does not exist gives no list at all, not an empty one, so a caller cannot take
    // the failure for an answer.
    EXPECT_FALSE(readDeviceNumbers({dir.filePath(QStringLiteral("nothing here"))}).has_value());
}

}  // namespace upkeep_test
