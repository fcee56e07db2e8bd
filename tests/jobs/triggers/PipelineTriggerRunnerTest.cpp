// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "jobs/triggers/PipelineTriggerRunner.h"
#include "pipelines/triggers/NewFileSelection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <memory>

using namespace pel;

namespace trigger_runner_test {

const QDateTime kNow = QDateTime(QDate(2026, 5, 4), QTime(12, 0));

class FakeServices final : public TriggerServices {
public:
    QCoro::Task<QList<PipelineTrigger>> listAll() override
    {
        ++lists;
        if (hold) {
            std::shared_ptr<QPromise<void>> h = hold;
            hold.reset();
            QFuture<void> f = h->future();
            co_await f;
        }
        if (!listError.isEmpty())
            throw std::runtime_error(listError.toStdString());
        co_return QList<PipelineTrigger>(triggers);
    }
    QCoro::Task<std::optional<PipelineTemplate>> findPipeline(qint64 id) override
    {
        if (id == brokenTemplate)
            throw std::runtime_error("template table locked");
        if (!pipelines.contains(id))
            co_return std::nullopt;
        PipelineTemplate t;
        t.id = id;
        t.name = pipelines.value(id);
        co_return t;
    }
    QCoro::Task<QStringList> newFilesOf(PipelineTrigger trigger, PipelineTemplate, int limit) override
    {
        newFileAsks << QPair<qint64, int>(trigger.id, limit);
        if (tooMany)
            throw TooManyFiles();
        co_return QStringList(newFiles);
    }
    QCoro::Task<QStringList> unseenPaths(PipelineTemplate, QStringList paths) override
    {
        QStringList left;
        for (const QString& p : paths)
            if (!seen.contains(QFileInfo(p).fileName()))
                left << p;
        co_return left;
    }
    std::shared_ptr<void> holdOverBatch() override
    {
        ++batchHolds;
        const auto held = std::make_shared<int>(0);
        batchHeld = held;
        return held;
    }
    QCoro::Task<QString> runPipelineOnFile(PipelineTemplate, QString path, QString startedBy) override
    {
        ran << QFileInfo(path).fileName();
        heldWhileRunning << !batchHeld.expired();
        startedByTexts << startedBy;
        const QString outcome = outcomes.value(QFileInfo(path).fileName(), QStringLiteral("succeeded"));
        if (outcome == QLatin1String("throw"))
            throw std::runtime_error("executor broke");
        co_return outcome;
    }
    QCoro::Task<> recordRun(qint64 id, QDateTime at, QString result) override
    {
        records << QPair<qint64, QString>(id, result);
        recordTimes << at;
        for (PipelineTrigger& t : triggers)
            if (t.id == id) {
                t.lastResult = result;
                t.lastFiredAt = at;
            }
        co_return;
    }
    QCoro::Task<> addTrigger(PipelineTrigger t) override
    {
        if (addFails)
            throw std::runtime_error("database is read-only");
        added << t;
        co_return;
    }

    QStringList resultsOf(qint64 id) const
    {
        QStringList out;
        for (const auto& r : records)
            if (r.first == id)
                out << r.second;
        return out;
    }

    QList<PipelineTrigger> triggers;
    QHash<qint64, QString> pipelines{{1, QStringLiteral("Tidy")}};
    qint64 brokenTemplate = -1000000;
    QStringList newFiles;
    bool tooMany = false;
    QSet<QString> seen;
    QHash<QString, QString> outcomes;
    QString listError;
    bool addFails = false;
    std::shared_ptr<QPromise<void>> hold;
    int lists = 0;
    QList<QPair<qint64, int>> newFileAsks;
    int batchHolds = 0;
    std::weak_ptr<int> batchHeld;
    QList<bool> heldWhileRunning;
    QStringList ran;
    QStringList startedByTexts;
    QList<QPair<qint64, QString>> records;
    QList<QDateTime> recordTimes;
    QList<PipelineTrigger> added;
};

PipelineTrigger schedule(qint64 id, const QString& folder)
{
    PipelineTrigger t;
    t.id = id;
    t.templateId = 1;
    t.kind = PipelineTriggerKind::schedule;
    t.cadence = ScheduleCadence::intervalHours;
    t.intervalHours = 24;
    t.folder = folder;
    t.createdAt = kNow.addDays(-2);
    return t;
}

PipelineTrigger newFilesTrigger(qint64 id)
{
    PipelineTrigger t = schedule(id, QString());
    t.kind = PipelineTriggerKind::newFiles;
    return t;
}

class TriggerRunnerTest : public ::testing::Test {
protected:
    PipelineTriggerRunner& runner()
    {
        if (!m_runner) {
            PipelineTriggerRunner::Options o;
            o.services = &services;
            o.preferences = &prefs;
            o.processing = &processing;
            o.clock = [] { return kNow; };
            m_runner = std::make_unique<PipelineTriggerRunner>(o);
        }
        return *m_runner;
    }
    void files(int n, const QString& sub = QString())
    {
        for (int i = 0; i < n; ++i)
            dir.write(sub + QStringLiteral("f%1.mkv").arg(i, 2, 10, QLatin1Char('0')), "x");
    }

    test::TempDir dir;
    FakeServices services;
    MemoryPreferences prefs;
    ProcessingCenter processing;
    std::unique_ptr<PipelineTriggerRunner> m_runner;
};

TEST_F(TriggerRunnerTest, AScheduleRunsAtMostTwentyFiles)
{
    files(20);
    services.triggers = {schedule(7, dir.path())};
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.ran.size(), 20);
    EXPECT_EQ(services.ran.first(), QStringLiteral("f00.mkv")) << "files run in text order";
    EXPECT_EQ(services.resultsOf(7), (QStringList{"Running 20 files…", "20 of 20 done"}));
    EXPECT_EQ(services.startedByTexts.first(), QStringLiteral("Schedule (Every 24 hours)"));
    const std::optional<BackgroundJobEntry> task = processing.findById(QStringLiteral("pipeline_trigger_7"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, QStringLiteral("Tidy · Started by: Schedule (Every 24 hours)"));
    EXPECT_EQ(task->state, ProcessingState::done);
    EXPECT_EQ(task->step, QStringLiteral("20 of 20 done"));
    for (const QDateTime& at : services.recordTimes)
        EXPECT_EQ(at, kNow) << "every record of a batch uses the time its check began";

    dir.write(QStringLiteral("f20.mkv"), "x");
    services.ran.clear();
    services.records.clear();
    services.triggers = {schedule(7, dir.path())};
    test::await(runner().checkTriggers());
    EXPECT_TRUE(services.ran.isEmpty());
    EXPECT_EQ(services.resultsOf(7),
              QStringList{QStringLiteral("Skipped: more than 20 files. Triggered runs never process a batch this large "
                                         "without you; drop the files on the run card to run them.")});
}

TEST_F(TriggerRunnerTest, TheSweepSkipsHiddenAndSystemNamesAndGoesDeep)
{
    dir.write(QStringLiteral("a/b/one.mkv"), "x");
    dir.write(QStringLiteral("a/two.mkv"), "x");
    dir.write(QStringLiteral("three.mkv"), "x");
    for (int i = 0; i < 50; ++i)
        dir.write(QStringLiteral(".cache/c%1.mkv").arg(i), "x");
    dir.write(QStringLiteral("@eaDir/thumb.jpg"), "x");
    dir.write(QStringLiteral("$RECYCLE.BIN/old.mkv"), "x");
    dir.write(QStringLiteral("System Volume Information/x"), "x");
    dir.write(QStringLiteral(".hidden.mkv"), "x");
    dir.write(QStringLiteral("_originals/raw.mkv"), "x");
    services.triggers = {schedule(3, dir.path())};
    test::await(runner().checkTriggers());
    QStringList ran = services.ran;
    ran.sort();
    EXPECT_EQ(ran, (QStringList{"one.mkv", "three.mkv", "two.mkv"}));

    const std::optional<QStringList> listed = listSweepFiles(dir.filePath(QStringLiteral(".cache")), 20);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 21) << "listing stops once it holds more than the limit";
    LogCapture log;
    EXPECT_FALSE(listSweepFiles(dir.filePath(QStringLiteral("gone")), 20).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("PipelineTriggerRunner: cannot list ")));
}

TEST_F(TriggerRunnerTest, ScheduleOutcomesBeforeAnyRun)
{
    struct Case {
        const char* name;
        std::function<PipelineTrigger()> make;
        QString result;
    };
    const QList<Case> cases = {
        {"pipeline gone",
         [this] {
             PipelineTrigger t = schedule(1, dir.path());
             t.templateId = 99;
             return t;
         },
         QStringLiteral("Skipped: the pipeline this trigger starts no longer exists.")},
        {"no folder", [] { return schedule(1, QString()); },
         QStringLiteral("Skipped: no folder is chosen for this schedule.")},
        {"folder missing", [this] { return schedule(1, dir.filePath(QStringLiteral("nope"))); },
         QStringLiteral("Skipped: folder not found: ") + dir.filePath(QStringLiteral("nope"))},
        {"empty folder", [this] { return schedule(1, dir.filePath(QStringLiteral("empty"))); },
         QStringLiteral("Nothing to do: the folder had no files.")},
    };
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.records.clear();
        PipelineTrigger t = c.make();
        t.lastResult = c.result;  // a schedule records its skip at every due check
        services.triggers = {t};
        test::await(runner().checkTriggers());
        EXPECT_EQ(services.resultsOf(1), QStringList{c.result});
        EXPECT_TRUE(services.ran.isEmpty());
    }
}

TEST_F(TriggerRunnerTest, AScheduleRunsOnlyFilesThePipelineHasNotRunOn)
{
    files(3);
    services.triggers = {schedule(4, dir.path())};
    services.seen = {QStringLiteral("f00.mkv"), QStringLiteral("f02.mkv")};
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.ran, QStringList{QStringLiteral("f01.mkv")});
    EXPECT_EQ(services.resultsOf(4).last(), QStringLiteral("1 of 1 done"));

    services.records.clear();
    services.ran.clear();
    services.seen.insert(QStringLiteral("f01.mkv"));
    services.triggers = {schedule(4, dir.path())};
    test::await(runner().checkTriggers());
    EXPECT_TRUE(services.ran.isEmpty());
    EXPECT_EQ(
        services.resultsOf(4),
        QStringList{QStringLiteral("Nothing to do: every file in the folder already went through this pipeline.")});
}

TEST_F(TriggerRunnerTest, TheResultLineCountsEveryOutcome)
{
    files(10);
    services.outcomes = {{"f00.mkv", "handled"}, {"f01.mkv", "review"}, {"f02.mkv", "throw"}};
    services.triggers = {schedule(5, dir.path())};
    LogCapture log;
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.ran.size(), 10) << "a failed file does not stop the batch";
    EXPECT_EQ(services.resultsOf(5).last(),
              QStringLiteral("8 of 10 done · 1 with a fallback · 1 failed · 1 need review"));
    const std::optional<BackgroundJobEntry> task = processing.findById(QStringLiteral("pipeline_trigger_5"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state, ProcessingState::failed);
    EXPECT_EQ(task->error, QStringLiteral("1 of 10 failed"));
    EXPECT_EQ(task->step, QStringLiteral("8 of 10 done · 1 with a fallback · 1 failed · 1 need review"));
    EXPECT_TRUE(log.contains(QStringLiteral("PipelineTriggerRunner: run failed for ") + dir.filePath("f02.mkv") +
                             QStringLiteral(": executor broke")));
    // The batch is one run for what waits for its end: held over every file, a failed one too, and let go after.
    EXPECT_EQ(services.batchHolds, 1);
    EXPECT_EQ(services.heldWhileRunning, QList<bool>(10, true));
    EXPECT_TRUE(services.batchHeld.expired());

    BatchCounts c;
    c.total = 4;
    for (const char* o : {"cancelled", "weird", "succeeded", "cancelled"})
        c.count(QString::fromUtf8(o));
    EXPECT_EQ(c.resultLine(), QStringLiteral("1 of 4 done · 1 failed · 2 cancelled"));
}

TEST_F(TriggerRunnerTest, NewFilesTriggersRunTheirFilesAndSkipRepeatedSkips)
{
    services.triggers = {newFilesTrigger(8)};
    services.newFiles = {dir.write(QStringLiteral("in/new.mkv"), "x")};
    test::await(runner().checkTriggers(true));
    EXPECT_EQ(services.ran, QStringList{QStringLiteral("new.mkv")});
    ASSERT_EQ(services.newFileAsks.size(), 1);
    EXPECT_EQ(services.newFileAsks[0].second, 21);

    // No new files: nothing recorded.
    services.records.clear();
    services.newFiles.clear();
    test::await(runner().checkTriggers());
    EXPECT_TRUE(services.records.isEmpty());

    // Too many files and a deleted pipeline are recorded once each.
    services.tooMany = true;
    test::await(runner().checkTriggers());
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.resultsOf(8),
              QStringList{QStringLiteral("Skipped: the folder holds too many files to check every 15 minutes. Use a "
                                         "schedule for a folder this large.")});
    services.records.clear();
    services.pipelines.clear();
    test::await(runner().checkTriggers());
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.resultsOf(8),
              QStringList{QStringLiteral("Skipped: the pipeline this trigger starts no longer exists.")});
}

TEST_F(TriggerRunnerTest, WhichTriggersACheckTakes)
{
    files(1);
    PipelineTrigger disabled = schedule(1, dir.path());
    disabled.enabled = false;
    PipelineTrigger drive = schedule(2, dir.path());
    drive.kind = PipelineTriggerKind::driveAttached;
    drive.serial = QStringLiteral("ABC");
    PipelineTrigger notDue = schedule(3, dir.path());
    notDue.lastFiredAt = kNow.addSecs(-3600);
    services.triggers = {disabled, drive, notDue, schedule(4, dir.path()), newFilesTrigger(5)};
    services.newFiles = {dir.filePath(QStringLiteral("f00.mkv"))};

    test::await(runner().checkTriggers(true));
    EXPECT_TRUE(services.resultsOf(4).isEmpty()) << "an after-scan check leaves schedules alone";
    EXPECT_FALSE(services.resultsOf(5).isEmpty());

    services.records.clear();
    test::await(runner().checkTriggers());
    for (qint64 id : {1, 2, 3})
        EXPECT_TRUE(services.resultsOf(id).isEmpty()) << id;
    EXPECT_FALSE(services.resultsOf(4).isEmpty());
}

TEST_F(TriggerRunnerTest, ChecksAskedForDuringACheckFoldIntoOne)
{
    struct Case {
        const char* name;
        QList<bool> during;  // newFilesOnly of each call made meanwhile
        bool scheduleRunsAfter;
    };
    const QList<Case> cases = {
        {"only after-scan checks", {true, true}, false},
        {"one full check among them", {true, false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files(1);
        services.records.clear();
        services.lists = 0;
        services.triggers = {schedule(4, dir.path())};
        services.hold = std::make_shared<QPromise<void>>();
        services.hold->start();
        std::shared_ptr<QPromise<void>> hold = services.hold;
        m_runner.reset();
        QCoro::Task<> first = runner().checkTriggers(true);
        ASSERT_TRUE(runner().isChecking());
        for (bool onlyNew : c.during)
            test::await(runner().checkTriggers(onlyNew));
        hold->finish();
        test::await(std::move(first));
        EXPECT_EQ(services.lists, 2) << "exactly one further check";
        EXPECT_EQ(!services.resultsOf(4).isEmpty(), c.scheduleRunsAfter);
        EXPECT_FALSE(runner().isChecking());
    }
}

TEST_F(TriggerRunnerTest, FailuresAreContainedPerTrigger)
{
    files(1);
    PipelineTrigger broken = schedule(1, dir.path());
    broken.templateId = services.brokenTemplate;
    services.triggers = {broken, schedule(2, dir.path())};
    LogCapture log;
    test::await(runner().checkTriggers());
    EXPECT_EQ(services.resultsOf(1),
              QStringList{QStringLiteral(
                  "Stopped by an unexpected error. Nothing more was run; it tries again at the next check.")});
    EXPECT_TRUE(log.contains(QStringLiteral("PipelineTriggerRunner: trigger 1 failed: template table locked")));
    EXPECT_FALSE(services.resultsOf(2).isEmpty()) << "the next trigger still runs";

    services.listError = QStringLiteral("no such table");
    test::await(runner().checkTriggers());
    EXPECT_TRUE(log.contains(QStringLiteral("PipelineTriggerRunner: could not read triggers: no such table")));
}

TEST_F(TriggerRunnerTest, SavedSchedulesMoveIntoTriggersOnce)
{
    const auto put = [this](const QString& key, PreferenceValue v) { prefs.values.insert(key, std::move(v)); };
    put(QStringLiteral("pel_pipeline_sched_-2_mode"), QStringLiteral("intervalHours"));
    put(QStringLiteral("pel_pipeline_sched_-2_interval_hours"), qint64(500));
    put(QStringLiteral("pel_pipeline_sched_-2_source_dir"), QStringLiteral("/in"));
    put(QStringLiteral("pel_pipeline_sched_-2_last_run_ms"), qint64(1700000000000));
    put(QStringLiteral("pel_pipeline_sched_-2_last_result"), QStringLiteral("3 of 3 done"));
    put(QStringLiteral("pel_pipeline_sched_9_mode"), QStringLiteral("dailyAt"));
    put(QStringLiteral("pel_pipeline_sched_9_daily_minutes"), qint64(-5));
    put(QStringLiteral("pel_pipeline_sched_12_mode"), QStringLiteral("weekly"));
    put(QStringLiteral("pel_pipeline_sched_12_source_dir"), QStringLiteral("/w"));
    put(QStringLiteral("unrelated"), true);

    services.addFails = true;
    LogCapture log;
    test::await(runner().checkTriggers());
    EXPECT_TRUE(
        log.contains(QStringLiteral("pipeline triggers: moving saved schedules failed: database is read-only")));
    EXPECT_TRUE(TextPreference("pel_pipeline_sched_-2_mode").isSet(prefs)) << "kept for the next try";

    services.addFails = false;
    test::await(runner().checkTriggers());
    EXPECT_TRUE(log.contains(QStringLiteral("pipeline triggers: moved 2 saved schedules")));
    ASSERT_EQ(services.added.size(), 2);
    const PipelineTrigger& interval = services.added[0];
    EXPECT_EQ(interval.templateId, -2);
    EXPECT_EQ(interval.cadence, ScheduleCadence::intervalHours);
    EXPECT_EQ(interval.intervalHours, 168);
    EXPECT_EQ(interval.folder, QStringLiteral("/in"));
    EXPECT_EQ(interval.lastFiredAt, QDateTime::fromMSecsSinceEpoch(1700000000000));
    EXPECT_EQ(interval.lastResult, QStringLiteral("3 of 3 done"));
    EXPECT_EQ(services.added[1].cadence, ScheduleCadence::dailyAt);
    EXPECT_EQ(services.added[1].dailyAtMinutes, 0);
    EXPECT_EQ(services.added[1].intervalHours, 24);
    EXPECT_EQ(prefs.keys(), QStringList{QStringLiteral("unrelated")}) << "every saved key goes, weekly included";

    test::await(runner().checkTriggers());
    EXPECT_EQ(services.added.size(), 2) << "once per run of the program";
}

TEST_F(TriggerRunnerTest, AfterAScanOnlyNewFilesCountAndNothingWaits)
{
    services.triggers = {newFilesTrigger(8)};
    services.newFiles = {dir.write(QStringLiteral("n.mkv"), "x")};
    checkTriggersAfterScan(runner(), 0);
    EXPECT_EQ(services.lists, 0);
    services.hold = std::make_shared<QPromise<void>>();
    services.hold->start();
    std::shared_ptr<QPromise<void>> hold = services.hold;
    checkTriggersAfterScan(runner(), 2);
    EXPECT_TRUE(runner().isChecking()) << "returned while the check still runs";
    hold->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!runner().isChecking(), 5000);
    EXPECT_EQ(services.ran, QStringList{QStringLiteral("n.mkv")});
}

}  // namespace trigger_runner_test
