// SPDX-License-Identifier: GPL-3.0-or-later
// The Queue tab with 2,000 jobs: opened and drawn once, and one progress
// report of the running job repainted; the Profiles tab with 200 profiles
// opened. Each prints its target beside what it measured.
#include "bench/media/MediaBenchApp.h"
#include "core/guard/PathAccessGuard.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/ui/TranscodeProfilesTab.h"
#include "media/transcode/ui/TranscodeQueueTab.h"

#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace pel;

namespace {

// Builds a queue of made-up jobs and times the tabs' drawing with a hand-held timer. The struct
// fills a state that has no database behind it, then points a service at that state, and the queue
// cases hand the service to the tab. Two cases time a tab from construction to its first grabbed
// frame; the third keeps one tab alive and times a refresh with its repaint. Each case gives every
// round's seconds to the benchmark library, and its mean and worst milliseconds to the printed
// line.
struct QueueOf {
    explicit QueueOf(int n)
    {
        state = std::make_unique<TranscodeQueueState>(nullptr, guard);
        for (int i = 0; i < n; ++i) {
            TranscodeJob j;
            j.jobNumber = state->takeJobNumber();
            // The number is padded to three digits, so job 7 is E007 and job 1999 is E1999.
            j.fileName = QStringLiteral("Show - S01E%1.mkv").arg(i, 3, 10, QLatin1Char('0'));
            j.inputPath = QStringLiteral("/media/tv/Show/Season 1/") + j.fileName;
            j.outputPath = j.inputPath + QStringLiteral("_transcoding.mkv");
            j.profileId = -2;
            j.profileName = QStringLiteral("Space Saver");
            j.inputSizeBytes = 2'000'000'000;
            j.durationSeconds = 2700;
            j.estimatedRunTime = std::chrono::seconds(900);
            // One running, a quarter finished (some failed), the rest waiting.
            if (i == 0) {
                // Job 0 must be the running one: the repaint case moves the progress of the first
                // job in the list.
                j.status = TranscodeStatus::running;
                j.progress = 0.3;
                j.speed = 1.4;
            } else if (i % 4 == 0) {
                // Multiples of 8 fail and the other multiples of 4 complete: job 4 completes, job
                // 8 fails, job 12 completes. With 2,000 jobs that makes 250 completed, 249 failed
                // and 1,500 left at the default status.
                j.status = i % 8 == 0 ? TranscodeStatus::failed : TranscodeStatus::completed;
                if (j.status == TranscodeStatus::failed)
                    j.errorMessage = QStringLiteral("FFmpeg exited with code 1");
                j.outputSizeBytes = 900'000'000;
            }
            state->mutableJobs().append(j);
        }
        TranscodeQueueSetup setup;
        setup.state = state.get();
        service = std::make_unique<TranscodeQueueService>(std::move(setup));
    }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // service goes before the state it points to, and the state before the guard it was given.
    PathAccessGuard guard;
    std::unique_ptr<TranscodeQueueState> state;
    std::unique_ptr<TranscodeQueueService> service;
};

// Only prints: a measured time above the target fails nothing.
void report(const char* what, double targetMs, double meanMs, double worstMs)
{
    std::printf("%s: target %.0f ms / measured %.2f ms (worst %.2f ms)\n", what, targetMs, meanMs, worstMs);
}

// From the tab made to its first frame drawn.
void BM_QueueTabOpen2000(benchmark::State& state)
{
    // Qt needs its application object before any widget or pixmap is made.
    bench::mediaApplication();
    QueueOf queue(2000);
    double worst = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TranscodeQueueTabLinks links;
        links.queue = queue.service.get();
        TranscodeQueueTab tab(links);
        tab.resize(1100, 700);
        tab.show();
        // show() alone leaves painting to the event loop, which does not run here. grab() renders
        // the tab at once, so the first frame falls inside the measured time.
        const QPixmap frame = tab.grab();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        // The library takes seconds: 25 ms is passed as 0.025. With manual time, destroying the
        // tab at the end of the round is not counted.
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(frame.width());
    }
    // The divisor is at least 1, so a loop that never ran gives a mean of 0 and no division by
    // zero.
    report("queue tab with 2,000 jobs opens", 100, total / std::max(1, runs), worst);
}
BENCHMARK(BM_QueueTabOpen2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One progress report of the running job: the tab reads the queue again and
// the list repaints what changed, on the interface thread.
void BM_QueueTabProgressRepaint2000(benchmark::State& state)
{
    bench::mediaApplication();
    QueueOf queue(2000);
    TranscodeQueueTabLinks links;
    links.queue = queue.service.get();
    TranscodeQueueTab tab(links);
    tab.resize(1100, 700);
    tab.show();
    // Draws the first frame before the loop, so its cost is not charged to the first progress
    // report.
    tab.grab();
    double worst = 0;
    double total = 0;
    int runs = 0;
    double step = 0;
    for (auto _ : state) {
        // Every round has a new value to show: progress goes from 0.3001 in the first round to
        // 0.32 in the 200th.
        step += 0.0001;
        queue.state->mutableJobs()[0].progress = 0.3 + step;
        QElapsedTimer timer;
        timer.start();
        tab.refresh();
        // repaint() paints before it returns, where update() would only queue the work and leave
        // it outside the timer. An item view draws its rows on its viewport, so that is the widget
        // to repaint.
        tab.view()->viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        state.SetIterationTime(ms / 1000.0);
    }
    report("queue tab progress update repaints", 2, total / std::max(1, runs), worst);
}
BENCHMARK(BM_QueueTabProgressRepaint2000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

// From the tab made, with 200 custom profiles read, to its first frame.
void BM_ProfilesTabOpen200(benchmark::State& state)
{
    bench::mediaApplication();
    QList<TranscodeProfile> custom;
    for (int i = 0; i < 200; ++i) {
        TranscodeProfile p;
        p.id = i + 1;
        p.name = QStringLiteral("Profile %1").arg(i);
        // The number runs from 18 to 27 and starts over every ten profiles, in step with the
        // quality value below.
        p.description = QStringLiteral("HEVC at CRF %1 for the living-room box").arg(18 + i % 10);
        p.targetVideoCodec = QStringLiteral("hevc");
        p.qualityValue = 18 + i % 10;
        // The optional is spelled out because a QString and nullopt have no common type for the
        // conditional. Profiles 0, 3, 6 and so on get a resolution, 67 of the 200.
        p.targetResolution = i % 3 == 0 ? std::optional<QString>(QStringLiteral("1080p")) : std::nullopt;
        custom << p;
    }
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    double worst = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TranscodeProfilesTab tab;
        // Filling the tab is part of the measured time; making the profiles and capabilities is
        // not.
        tab.setContents(custom, caps);
        tab.resize(1100, 700);
        tab.show();
        const QPixmap frame = tab.grab();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(frame.width());
    }
    report("profiles tab with 200 profiles opens", 50, total / std::max(1, runs), worst);
}
BENCHMARK(BM_ProfilesTabOpen200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
