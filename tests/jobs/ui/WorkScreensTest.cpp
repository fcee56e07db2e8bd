// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/ui/LibraryDiffPanel.h"
#include "jobs/ui/MaintenancePage.h"
#include "jobs/ui/ProcessingPanel.h"
#include "jobs/ui/WorkStatusIndicator.h"
#include "core/ui/KitControls.h"
#include "core/ui/UiScaleScope.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Exercises the background-work widgets and the library diff panel through their public state and
// simulated clicks. The processing tests share one center, task list and gate: entries put into
// the center are shown after a refresh or rebuild, while the indicator follows a gate change by
// itself. The maintenance tests record a failed run before the page is built, then click at
// computed positions in its list. The diff test holds the load back with a promise, so that the
// loading view can be seen before the result.
db::LibraryDiffEntry testDiffEntry(const QString& path)
{
    db::LibraryDiffEntry e;
    e.filePath = path;
    return e;
}

using namespace std::chrono_literals;

// The id doubles as the title, so a test needs to name an entry only once. The running state is
// what makes the entry count in the indicator and bring up the pause button.
BackgroundJobEntry runningEntry(const QString& id)
{
    BackgroundJobEntry e;
    e.id = id;
    e.title = id;
    e.state = ProcessingState::running;
    return e;
}

class WorkScreensTest : public ::testing::Test {
protected:
    // Hands out pointers into the fixture, so a widget built from them must not outlive the test
    // body. The worker and core numbers are fixed, which keeps the result independent of the
    // machine.
    ProcessingPanelModel::Sources sources()
    {
        ProcessingPanelModel::Sources s;
        s.tasks = &tasks;
        s.gate = &gate;
        s.workers = [] { return 2; };
        s.cores = 4;
        return s;
    }
    // Declared before the tasks because they are constructed from it, and members are initialised
    // in declaration order.
    ProcessingCenter center;
    ProcessingTasks tasks{center};
    BackgroundJobGate gate;
};

TEST_F(WorkScreensTest, IndicatorFollowsTheCountAndThePause)
{
    WorkStatusIndicator indicator(sources());
    EXPECT_EQ(indicator.label(), "Idle");
    gate.setPaused(true);
    EXPECT_EQ(indicator.label(), "Idle");  // a pause with nothing running is not shown
    EXPECT_EQ(indicator.toolTip(), "Processing — nothing running");
    for (const char* id : {"a", "b", "c"})
        center.upsert(runningEntry(QString::fromLatin1(id)));
    // Refreshing by hand means the checks do not depend on when new center entries would be drawn.
    indicator.refresh();
    EXPECT_EQ(indicator.label(), "Paused");
    EXPECT_EQ(indicator.runningCount(), 3);
    EXPECT_EQ(indicator.toolTip(), "Paused — 3 waiting; resume from the panel");
    gate.setPaused(false);  // the gate's change redraws at once
    EXPECT_EQ(indicator.label(), "Processing");
    EXPECT_EQ(indicator.toolTip(), "Processing — 3 running");
}

TEST_F(WorkScreensTest, PanelPausesAndResumesGatedWork)
{
    ProcessingPanel panel(sources());
    // In fatal mode a model that breaks the item model contract, for instance during the rebuilds
    // below, aborts the run instead of only logging.
    QAbstractItemModelTester tester(panel.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    panel.show();
    // Asks for the explicit hidden flag, which does not depend on the window having appeared on
    // screen yet.
    EXPECT_TRUE(panel.pauseButton()->isHidden());
    center.upsert(runningEntry("scan"));
    panel.model()->rebuild();
    ASSERT_FALSE(panel.pauseButton()->isHidden());
    EXPECT_EQ(panel.pauseButton()->text(), "Pause background work");

    // A job waiting at the gate while paused goes on after Resume.
    QTest::mouseClick(panel.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(gate.paused());
    bool ran = false;
    // The job is started but not awaited here: the gate is paused, and only the second click lets
    // the job go on, so awaiting now would never get to that click.
    auto job = gate.run<void>(
        [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        },
        QStringLiteral("Library rescan"));
    panel.model()->rebuild();
    EXPECT_EQ(panel.pauseButton()->text(), "Resume background work");
    EXPECT_FALSE(ran);
    QTest::mouseClick(panel.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(gate.paused());
    test::await(std::move(job));
    EXPECT_TRUE(ran);
}

// The sweep has already failed once when a page is built on this fixture, while the other two jobs
// have not run. That gives one job needing attention and two ordinary rows.
class MaintenancePageTest : public ::testing::Test {
protected:
    MaintenancePageTest()
    {
        jobs::SchedulerEnv env;
        env.preferences = prefs;
        env.gate = &gate;
        env.onlineMode = [] { return true; };
        scheduler = std::make_unique<jobs::BackgroundMaintenanceScheduler>(env);
        for (const char* id : {"library_rescan", "duplicate_scan"})
            scheduler->registerJob(jobs::BackgroundJobSpec::plain(QString::fromLatin1(id), QString::fromLatin1(id),
                                                                  60min, []() -> QCoro::Task<> { co_return; }));
        // Without a co_ keyword this lambda is a plain function that throws as it is called, not a
        // coroutine that fails when awaited. The scheduler has to record that kind of failure as
        // well.
        scheduler->registerJob(
            jobs::BackgroundJobSpec::plain(QStringLiteral("integrity_sweep"), QStringLiteral("Integrity sweep"), 60min,
                                           []() -> QCoro::Task<> { throw std::runtime_error("disk on fire"); }));
        test::await(scheduler->runJobNow(QStringLiteral("integrity_sweep")));
        notifier = std::make_unique<jobs::ScheduledJobsNotifier>(*scheduler);
    }
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    std::unique_ptr<jobs::BackgroundMaintenanceScheduler> scheduler;
    // Built from the scheduler and declared after it, so it is destroyed first.
    std::unique_ptr<jobs::ScheduledJobsNotifier> notifier;
};

TEST_F(MaintenancePageTest, FailedFirstAndRunNowFromTheRow)
{
    QStringList started;
    // The callback only notes the id and runs nothing, so the rows keep their order between the
    // clicks.
    jobs::MaintenancePage page(*notifier, [&started](const QString& id) { started << id; });
    QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.summary()->text(), "1 job needs attention");
    // The failed job was registered last, so its place at row 0 comes from the model's ordering.
    const QModelIndex first = page.model()->index(0);
    EXPECT_EQ(first.data(jobs::ScheduledJobsModel::IdRole).toString(), "integrity_sweep");
    EXPECT_EQ(first.data(jobs::ScheduledJobsModel::ErrorRole).toString(), "disk on fire");
    EXPECT_EQ(first.data(jobs::ScheduledJobsModel::RunLabelRole).toString(), "Run again");

    const QModelIndex second = page.model()->index(1);
    // The run button is painted by the delegate and is no widget, so its place has to be computed.
    // The font size and scale must match those used for painting, or the click could miss it.
    const QRect row = page.list()->visualRect(second);
    QFont font = page.list()->font();
    font.setPointSizeF(uiScaleOf(page.list()).fontSize(9.5));
    const QRect button = jobs::ScheduledJobsDelegate::runButtonRect(
        row, second.data(jobs::ScheduledJobsModel::RunLabelRole).toString(), font, uiScaleOf(page.list()));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(started, QStringList{"library_rescan"});
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    EXPECT_EQ(started.size(), 1);  // only the button runs a job
}

TEST(LibraryDiffPanelTest, LoadsThenShowsTheChangesOrTheFailure)
{
    db::LibraryDiff diff;
    diff.previousCapturedAt = QDateTime::currentDateTime().addDays(-1);
    diff.latestCapturedAt = QDateTime::currentDateTime();
    diff.added = {testDiffEntry(QStringLiteral("/lib/a.mkv"))};
    // A promise cannot be copied, so it is shared between the test and the load function. Until it
    // is finished the load stays suspended.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    jobs::LibraryDiffPanel panel([gate, diff]() -> QCoro::Task<db::LibraryDiff> {
        co_await gate->future();
        co_return diff;
    });
    EXPECT_EQ(panel.view(), jobs::LibraryDiffView::loading);
    // The spy is attached before the promise is finished, so the signal cannot slip by unseen.
    QSignalSpy shown(&panel, &jobs::LibraryDiffPanel::shown);
    gate->finish();
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(panel.view(), jobs::LibraryDiffView::changes);

    jobs::LibraryDiffPanel failing([]() -> QCoro::Task<db::LibraryDiff> {
        // The load fails before it ever suspends, so the failed view is there as soon as the
        // constructor returns. The co_return below is never reached but makes the lambda a
        // coroutine.
        throw std::runtime_error("disk gone");
        co_return db::LibraryDiff{};
    });
    EXPECT_EQ(failing.view(), jobs::LibraryDiffView::failed);
}

}  // namespace
}  // namespace pel
