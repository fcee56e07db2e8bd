// SPDX-License-Identifier: GPL-3.0-or-later
// The Processing panel over 500 tasks while they report progress: how often
// the panel rebuilds (at most every 100 ms) and what one rebuild with its
// repaint costs the interface thread (at most 5 ms); and over the fourteen
// live sources each reporting ten times a second (at most 2 ms a report).
// Widgets need the widget application, so this runs alone
// (--benchmark_filter=ProcessingPanel).

#include "bench/support/PaintCheck.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/ui/ProcessingPanel.h"
#include "library/identify/LibraryIdentify.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/ScanState.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "media/transcode/TranscodeJob.h"
#include "naming/engine/QueueProgressNotifier.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "servers/matchcheck/MatchChecker.h"
#include "subtitles/balance/AudioBalanceBatch.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/timing/SubtitleSyncCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pel;

namespace processing_panel_bench {

constexpr int kTasks = 500;

bool widgetApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "pel_bench_processing_panel";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: an application torn down among the exit handlers
    // crashes in Qt's input devices.
    static auto* a = new QApplication(argc, argv);
    Q_UNUSED(a);
    return true;
}

BackgroundJobEntry task(int i, int done)
{
    BackgroundJobEntry e;
    e.id = QStringLiteral("task_%1").arg(i);
    e.title = QStringLiteral("Converting file %1 of the library").arg(i);
    e.step = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001).mkv").arg(i);
    e.state = i % 5 == 0 ? ProcessingState::queued : ProcessingState::running;
    e.done = done;
    e.total = 1000;
    e.startedAt = QDateTime::currentDateTime().addSecs(-120);
    return e;
}

// Every task reports progress once a millisecond for the run; the counters
// are the panel's rebuilds per second and the interface-thread time of one.
void ProcessingPanelWith500TasksReportingProgress(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("another benchmark made a non-widget application; run this one alone");
        return;
    }
    ProcessingCenter center;
    ProcessingTasks tasks(center);
    BackgroundJobGate gate;
    for (int i = 0; i < kTasks; ++i)
        center.upsert(task(i, 0));
    ProcessingPanelModel::Sources sources;
    sources.tasks = &tasks;
    sources.gate = &gate;
    sources.workers = [] { return 2; };
    sources.cores = 4;
    ProcessingPanel panel(sources);
    panel.resize(420, 520);
    panel.show();
    QCoreApplication::processEvents();

    double worstMs = 0;
    double rebuildMs = 0;
    double totalMs = 0;
    int rebuilds = 0;
    double seconds = 0;
    int tick = 0;
    for (auto _ : state) {
        // The rebuilds the coalescing lets through over one second of reports.
        const int before = panel.model()->rebuildCount();
        QTimer reports;
        reports.setInterval(1);
        QObject::connect(&reports, &QTimer::timeout, [&] {
            ++tick;
            center.upsert(task(tick % kTasks, tick % 1000));
        });
        QElapsedTimer run;
        run.start();
        reports.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        reports.stop();
        seconds += run.elapsed() / 1000.0;
        rebuilds += panel.model()->rebuildCount() - before;

        // One update as the interface thread pays for it: the rebuild and the repaint.
        for (int i = 0; i < 20; ++i) {
            ++tick;
            center.upsert(task(tick % kTasks, tick % 1000));
            QElapsedTimer one;
            one.start();
            panel.model()->rebuild();
            rebuildMs += one.nsecsElapsed() / 1e6;
            if (!bench::repaintNow(panel.list()->viewport()))
                state.SkipWithError("the list painted nothing");
            const double ms = one.nsecsElapsed() / 1e6;
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
        }
    }
    state.counters["rebuilds_per_s"] = seconds > 0 ? rebuilds / seconds : 0;
    state.counters["update_ms_mean"] = totalMs / std::max<double>(1, 20.0 * double(state.iterations()));
    state.counters["update_ms_worst"] = worstMs;
    state.counters["rebuild_ms_mean"] = rebuildMs / std::max<double>(1, 20.0 * double(state.iterations()));
}
BENCHMARK(ProcessingPanelWith500TasksReportingProgress)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the fourteen live sources of the task list hold while each works.
struct LiveSources {
    ScanState scans;
    QList<TranscodeJob> transcodes;
    QStringList settingUp{QStringLiteral("/media/Films/Setup (2004)/Setup (2004).mkv")};
    QList<SubtitleGenQueueEntry> subtitles;
    AudioBalanceBatchState balance;
    FileDataRefreshState fileData;
    TranscodeAnalysisSnapshot savings;
    QList<QueueItemProgress> lookups;
    SubtitleSyncBatchState sync;
    SortbayIntakeCounters intake;
    matchcheck::BackgroundTaskState match;
    IdentifyProgress identify;
    PipelineRunQueue pipeline;
    RenameProgress rename;

    LiveSources()
    {
        intake.setLookupsRunning(true);
        for (qint64 root : {1, 2}) {
            scans.scanningRoots.insert(root);
            scans.progress[root] = RootScanProgress{
                0, QStringLiteral("/media/TV/Show/S01E01.mkv"), 0, 900, true, QDateTime::currentDateTime()};
        }
        for (int i = 0; i < 3; ++i) {
            TranscodeJob job;
            job.id = i + 1;
            job.status = i == 0 ? TranscodeStatus::running : TranscodeStatus::queued;
            job.profileName = QStringLiteral("HEVC");
            job.inputPath = QStringLiteral("/media/Films/Film %1/Film %1.mkv").arg(i);
            transcodes << job;
        }
        for (int i = 0; i < 2; ++i) {
            SubtitleGenQueueEntry e;
            e.key = QStringLiteral("r%1").arg(i);
            e.status = SubtitleGenRunStatus::running;
            e.request.path = QStringLiteral("/media/TV/Show/S01E0%1.mkv").arg(i + 1);
            e.totalChunks = 40;
            subtitles << e;
        }
        balance.status = AudioBalanceBatchStatus::running;
        balance.total = 500;
        fileData.running = true;
        fileData.total = 2000;
        savings.isMeasuring = true;
        savings.measureTotal = 30;
        for (qint64 id : {11, 12, 13})
            lookups << QueueItemProgress{id, QStringLiteral("Show.S02E0%1.mkv").arg(id), QStringLiteral("Matching")};
        sync.running = true;
        sync.total = 60;
        intake.setBatchTotal(40);
        intake.setPendingCount(25);
        match.scanning = true;
        match.total = 3000;
        identify.running = true;
        identify.total = 800;
        pipeline.enqueue({QStringLiteral("/in/a.mkv"), QStringLiteral("/in/b.mkv"), QStringLiteral("/in/c.mkv")});
        rename = RenameProgress{0, 120, QStringLiteral("Show.S01E01.mkv"), QStringLiteral("Renaming...")};
    }

    void plugInto(ProcessingTasks& tasks)
    {
        tasks.setSource(TaskSource::rootScans, [this] { return rootScanRows(scans); });
        tasks.setSource(TaskSource::transcodeQueue, [this] { return transcodeQueueRows(transcodes); });
        tasks.setSource(TaskSource::transcodeSetup, [this] { return transcodeSetupRows(settingUp); });
        tasks.setSource(TaskSource::subtitleGeneration, [this] { return subtitleGenerationRows(subtitles); });
        tasks.setSource(TaskSource::audioBalance, [this] { return audioBalanceRows(balance); });
        tasks.setSource(TaskSource::fileData, [this] { return fileDataRows(fileData); });
        tasks.setSource(TaskSource::transcodeAnalysis, [this] { return transcodeAnalysisRows(savings); });
        tasks.setSource(TaskSource::sortbayLookups, [this] { return sortbayLookupRows(lookups); });
        tasks.setSource(TaskSource::subtitleSync, [this] { return subtitleSyncRows(sync); });
        tasks.setSource(TaskSource::sortbayIntake, [this] { return intake.rows(); });
        tasks.setSource(TaskSource::matchCheck, [this] { return matchCheckRows(match); });
        tasks.setSource(TaskSource::identify, [this] { return identifyRows(identify); });
        tasks.setSource(TaskSource::pipelineRun, [this] { return pipelineRunRows(pipeline); });
        tasks.setSource(TaskSource::rename, [this] { return renameRows(rename); });
    }

    // One progress report of source `n` (0-13).
    void advance(int n, int tick)
    {
        const QString file = QStringLiteral("/media/TV/Show/S01E%1.mkv").arg(tick % 100);
        switch (n) {
            case 0:
                scans.progress[1].processed = tick % 900;
                scans.progress[1].currentPath = file;
                break;
            case 1: transcodes[0].progress = (tick % 100) / 100.0; break;
            case 2: settingUp[0] = file; break;
            case 3:
                subtitles[0].chunksDone = tick % 40;
                subtitles[0].message = QStringLiteral("Chunk %1").arg(tick % 40);
                break;
            case 4:
                balance.done = tick % 500;
                balance.currentPath = file;
                break;
            case 5:
                fileData.done = tick % 2000;
                fileData.current = file;
                break;
            case 6: savings.measuredCount = tick % 30; break;
            case 7: lookups[0].statusText = QStringLiteral("Step %1").arg(tick % 7); break;
            case 8:
                sync.done = tick % 60;
                sync.currentLabel = file;
                break;
            case 9: intake.setPendingCount(1 + tick % 40); break;
            case 10:
                match.done = tick % 3000;
                match.progressLabel = file;
                break;
            case 11:
                identify.done = tick % 800;
                identify.message = file;
                break;
            case 12: pipeline.enqueue({file}); break;
            default:
                rename.done = tick % 120;
                rename.currentName = file;
                break;
        }
    }
};

// Every one of the fourteen live sources reports ten times a second; the
// counter is what one report costs the interface thread: the list built
// again, the panel's rows rebuilt and repainted (at most 2 ms).
void ProcessingPanelWith14LiveSourcesAt10PerSecond(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("another benchmark made a non-widget application; run this one alone");
        return;
    }
    ProcessingCenter center;
    ProcessingTasks tasks(center);
    BackgroundJobGate gate;
    LiveSources live;
    live.plugInto(tasks);
    ProcessingPanelModel::Sources sources;
    sources.tasks = &tasks;
    sources.gate = &gate;
    sources.workers = [] { return 2; };
    sources.cores = 4;
    ProcessingPanel panel(sources);
    panel.resize(420, 520);
    panel.show();
    QCoreApplication::processEvents();

    double worstMs = 0;
    double totalMs = 0;
    qint64 updates = 0;
    int tick = 0;
    for (auto _ : state) {
        // One second of reports: 14 sources, ten each.
        QTimer reports;
        reports.setInterval(1000 / (14 * 10));
        QObject::connect(&reports, &QTimer::timeout, [&] {
            ++tick;
            QElapsedTimer one;
            one.start();
            live.advance(tick % 14, tick);
            emit tasks.changed();
            panel.model()->rebuild();
            panel.list()->viewport()->repaint();
            const double ms = one.nsecsElapsed() / 1e6;
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
            ++updates;
        });
        reports.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        reports.stop();
    }
    state.counters["rows"] = double(tasks.processingTasks().size());
    state.counters["updates"] = double(updates);
    state.counters["update_ms_mean"] = updates > 0 ? totalMs / double(updates) : 0;
    state.counters["update_ms_worst"] = worstMs;
}
BENCHMARK(ProcessingPanelWith14LiveSourcesAt10PerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace processing_panel_bench
