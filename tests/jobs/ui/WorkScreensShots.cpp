// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the Processing panel under its indicator and of the Maintenance page.

#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/ui/LibraryDiffPanel.h"
#include "jobs/ui/MaintenancePage.h"
#include "jobs/ui/ProcessingPanel.h"
#include "jobs/ui/SubtitleBanners.h"
#include "jobs/ui/WorkStatusIndicator.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Renders the processing panel, the maintenance page and the subtitle banners with made-up data
// and saves a picture of each. Every test first sets up its state once, then builds a new widget
// tree for each shot frame, shows it in a window of that frame's size and saves it. The models and
// schedulers stay outside the loop, so the pictures of a test show the same state. The tests check
// that saving worked, not what the pictures look like.
db::LibraryDiffEntry shotDiffEntry(const QString& path)
{
    db::LibraryDiffEntry e;
    e.filePath = path;
    return e;
}

using namespace std::chrono_literals;

// Makes an entry for the panel. A total without a value stands for work whose size is not known,
// as opposed to a total of zero.
BackgroundJobEntry shotEntry(const QString& id, const QString& title, ProcessingState state, qint64 done,
                             std::optional<qint64> total, const QString& step = {})
{
    BackgroundJobEntry e;
    e.id = id;
    e.title = title;
    e.state = state;
    e.done = done;
    e.total = total;
    e.step = step;
    const QDateTime now = QDateTime::currentDateTime();
    e.startedAt = now.addSecs(-240);
    // Running and queued entries get no finish time. For the others it is set back by 700 seconds
    // per character of the id, so ids of different length show different ages: the 12 characters
    // of server_audit give 8400 seconds.
    if (state != ProcessingState::running && state != ProcessingState::queued)
        e.finishedAt = now.addSecs(-id.size() * 700);
    return e;
}

TEST(RenderShots, ProcessingPanel)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    // Declared before tasks, which is built on it and must be destroyed first.
    ProcessingCenter center;
    ProcessingTasks tasks(center);
    BackgroundJobGate gate;
    center.upsert(shotEntry("index:1", "Indexing folder", ProcessingState::running, 1240, 5230,
                            "The.Long.Voyage.Home.S03E07.Twelve.Nights.Under.Northern.Skies.1080p.mkv"));
    BackgroundJobEntry transcode = shotEntry("transcode:4", "Transcode · Compact 1080p", ProcessingState::running, 57,
                                             100, "Harbour Lights (2019)");
    // Marks 57 of 100 as a percentage and not as a count of items, unlike the indexing row above.
    transcode.isPercent = true;
    center.upsert(transcode);
    // Running without a total, so no share of the work can be worked out for this row.
    center.upsert(shotEntry("duplicate_scan", "Duplicate scan", ProcessingState::running, 0, std::nullopt));
    center.upsert(shotEntry("transcode:5", "Transcode · Compact 1080p", ProcessingState::queued, 0, std::nullopt,
                            "Winter Garden.mkv"));
    center.upsert(shotEntry("library_rescan", "Library rescan", ProcessingState::done, 0, std::nullopt));
    // Kept in a variable because the error text is not among the parameters of shotEntry().
    BackgroundJobEntry failed =
        shotEntry("server_audit", "Server match audit", ProcessingState::failed, 0, std::nullopt);
    failed.error = QStringLiteral("The server at 192.168.1.20 did not answer within 30 seconds.");
    center.upsert(failed);
    // Rows of the services' own progress.
    QList<SubtitleGenQueueEntry> generating(1);
    generating[0].key = QStringLiteral("r1");
    generating[0].status = SubtitleGenRunStatus::running;
    generating[0].request.path = QStringLiteral("/media/TV/Harbour Lights/S01E02.mkv");
    generating[0].message = QStringLiteral("Transcribing chunk 4 of 12");
    generating[0].chunksDone = 3;
    generating[0].totalChunks = 12;
    // The source is a function that the tasks can call again later. It holds its own copy of the
    // list, so changes to generating after this line would not show.
    tasks.setSource(TaskSource::subtitleGeneration, [generating] { return subtitleGenerationRows(generating); });
    TranscodeAnalysisSnapshot estimating;
    estimating.isAnalyzing = true;
    estimating.filesScanned = 41;
    // Gives the rows of a running analysis by the same route, again from a copy.
    tasks.setSource(TaskSource::transcodeAnalysis, [estimating] { return transcodeAnalysisRows(estimating); });
    bool ran = false;
    // The task is kept so that it can be awaited after the pictures. Its body writes to ran by
    // reference, so the test must not return before it has ended.
    auto waiting = gate.run<void>(
        [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        },
        QStringLiteral("Codec backfill"));
    // Stays paused for all frames, so the pictures show the paused state.
    gate.setPaused(true);

    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        ProcessingPanelModel::Sources sources;
        // The indicator and the panel get the same tasks and gate, so both describe the same work.
        sources.tasks = &tasks;
        sources.gate = &gate;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* header = new QHBoxLayout;
        // Pushes the indicator to the right edge; the stretch in the body row does the same for
        // the panel.
        header->addStretch(1);
        auto* indicator = new WorkStatusIndicator(sources, content);
        header->addWidget(indicator);
        column->addLayout(header);
        auto* body = new QHBoxLayout;
        body->addStretch(1);
        // Aligned to the top, the panel keeps its own height instead of being stretched to the
        // window's.
        body->addWidget(new ProcessingPanel(sources, content), 0, Qt::AlignTop);
        column->addLayout(body, 1);
        // Deleted at the end of each frame, while the tasks and the gate its widgets point to
        // still exist.
        std::unique_ptr<QWidget> window(test::showInShotWindow(content, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("processing_panel"), frame));
    });
    // The gate has to open before the wait. A job still held by it would never end, and the await
    // would hang.
    gate.setPaused(false);
    test::await(std::move(waiting));
    EXPECT_TRUE(ran);
}

TEST(RenderShots, MaintenancePage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    // Shared with the scheduler's environment; the test keeps its own handle to switch a job off
    // further down.
    auto prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    jobs::SchedulerEnv env;
    env.preferences = prefs;
    env.gate = &gate;
    // Reports the app as offline, so the pictures do not depend on a network.
    env.onlineMode = [] { return false; };
    jobs::BackgroundMaintenanceScheduler scheduler(env);
    // A counted job returns a number with its result, here always 3. A plain job returns nothing.
    const auto ok = []() -> QCoro::Task<std::optional<qint64>> { co_return 3; };
    scheduler.registerJob(jobs::BackgroundJobSpec::plain(
        QStringLiteral("server_audit"), QStringLiteral("Server match audit"), 1440min,
        []() -> QCoro::Task<> { co_return; }, true));
    scheduler.registerJob(jobs::BackgroundJobSpec::counted(QStringLiteral("library_rescan"),
                                                           QStringLiteral("Library rescan"), 360min, ok));
    scheduler.registerJob(jobs::BackgroundJobSpec::plain(QStringLiteral("duplicate_scan"),
                                                         QStringLiteral("Duplicate scan"), 1440min,
                                                         []() -> QCoro::Task<> { co_return; }));
    // Throws so that the page has a failed run to show. Nothing in this test catches it, so the
    // scheduler must turn it into a result when the job is run below.
    scheduler.registerJob(jobs::BackgroundJobSpec::plain(
        QStringLiteral("integrity_sweep"), QStringLiteral("Integrity sweep"), 1440min,
        []() -> QCoro::Task<> { throw std::runtime_error("Could not open /media/films: permission denied"); }));
    scheduler.registerJob(jobs::BackgroundJobSpec::counted(QStringLiteral("art_cache_purge"),
                                                           QStringLiteral("Artwork cache purge"), 1440min, ok));
    // One run that succeeds and one that fails. The other jobs are never started here and stand
    // for jobs without a last run.
    test::await(scheduler.runJobNow(QStringLiteral("library_rescan")));
    test::await(scheduler.runJobNow(QStringLiteral("integrity_sweep")));
    // Switches this job off through its stored setting, which adds a disabled row to the picture.
    test::await(
        jobs::BackgroundMaintenanceScheduler::enabledKey(QStringLiteral("art_cache_purge")).store(*prefs, false));
    // Created after the runs and the switch-off, so that state is already there when the notifier
    // starts.
    jobs::ScheduledJobsNotifier notifier(scheduler);

    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* page = new jobs::MaintenancePage(notifier, [](const QString&) {});
        db::LibraryDiff diff;
        // The compared states are two days and one hour old.
        diff.previousCapturedAt = QDateTime::currentDateTime().addSecs(-2 * 86400);
        diff.latestCapturedAt = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < 3; ++i)
            diff.added << shotDiffEntry(QStringLiteral("/lib/New Film %1.mkv").arg(i));
        diff.removed << shotDiffEntry(QStringLiteral("/lib/Old.mkv"));
        // The loader owns a copy of the diff, because it may be called when the local variable is
        // already gone.
        auto* panel = new jobs::LibraryDiffPanel([diff]() -> QCoro::Task<db::LibraryDiff> { co_return diff; });
        // Opens the section of added files so that its three entries are in the picture.
        panel->toggleSection(QStringLiteral("Added"));
        page->setTopCard(panel);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("maintenance_page"), frame));
    });
}

TEST(RenderShots, SubtitleBanners)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    QList<db::SubtitleGenJob> stored;
    // A very long name and a short one show how a row copes with its width. The second job is
    // stored as running and is still given to the banner for paused jobs.
    for (const auto& [id, name, chunks, status] :
         {std::tuple{qint64(4), "The.Long.Voyage.Home.S03E07.Twelve.Nights.Under.Northern.Skies.1080p.mkv", 14,
                     "paused"},
          std::tuple{qint64(9), "Harbour Lights (2019).mkv", 6, "running"}}) {
        db::SubtitleGenJob job;
        job.id = id;
        job.audioPath = QStringLiteral("/media/Films/") + QString::fromUtf8(name);
        job.totalSuperChunks = chunks;
        job.status = QString::fromUtf8(status);
        stored << job;
    }
    SubtitleGenQueueState jobs;
    for (const SubtitleGenRunStatus s : {SubtitleGenRunStatus::completed, SubtitleGenRunStatus::failed,
                                         SubtitleGenRunStatus::running, SubtitleGenRunStatus::queued}) {
        SubtitleGenQueueEntry e;
        e.status = s;
        jobs << e;
    }
    // Turns the running and the queued job into completed ones. That leaves one failure among four
    // ended jobs, the state in which the banner reports errors.
    SubtitleGenQueueState finished = jobs;
    finished[2].status = SubtitleGenRunStatus::completed;
    finished[3].status = SubtitleGenRunStatus::completed;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Empty links are enough for these banners, since their content is handed over by
        // showStored() and showJobs() and nothing is clicked.
        auto* paused = new PausedSubtitleJobsBanner(SubtitleBannerLinks{}, content);
        paused->showStored(stored);
        column->addWidget(paused);
        auto* running = new SubtitleGenerationBanner(SubtitleBannerLinks{}, content);
        running->showJobs(jobs);
        column->addWidget(running);
        // The same type as the banner above it, fed with the finished state, so one picture holds
        // both looks.
        auto* errors = new SubtitleGenerationBanner(SubtitleBannerLinks{}, content);
        errors->showJobs(finished);
        column->addWidget(errors);
        // Takes up the spare height, so the banners stay at the top at their own size.
        column->addStretch(1);
        std::unique_ptr<QWidget> window(test::showInShotWindow(content, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("subtitle_banners"), frame));
    });
}

}  // namespace
}  // namespace pel
