// SPDX-License-Identifier: GPL-3.0-or-later
// The Analysis tab's list of 10,000 candidates: painted once its data is
// set, and sorted again by another column. Then the whole tab over a library
// of 10k to 100k files, changed the ways a user and the analysis change it,
// the HDR files of a new result reaching the page's HDR tab, open and not,
// and scrolled to the end of a long list, the ticked photos gathered,
// and the library views' set of files worth shrinking after a new result,
// each held to one frame of the interface thread.
#include "bench/media/MediaBenchApp.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "core/guard/PathAccessGuard.h"
#include "database/access/TableWatch.h"
#include "database/state/DatabaseProviders.h"
#include "tests/database/state/CountingSummaryLoader.h"
#include "media/analysis/TranscodeSavingsSummary.h"
#include "media/transcode/ShrinkConvertTabChoice.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/ui/AnalysisTab.h"
#include "media/transcode/ui/ShrinkConvertScreen.h"
#include "media/transcode/ui/ShrinkListView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <utility>

using namespace pel;

namespace {

QList<db::FileSavingsEstimate> candidates(int n)
{
    QList<db::FileSavingsEstimate> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        db::FileSavingsEstimate e;
        e.filePath = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001).mkv").arg((i * 7919) % n);
        e.fileName = QStringLiteral("Film %1 (2001).mkv").arg((i * 7919) % n);
        // In 64 bits: past 20,504 files the product overflows an int, and the
        // compiler may then take the loop for one that never ends.
        e.currentSizeBytes = 2'000'000'000 + (qint64(i) * 104729 % 9973) * 100'000;
        e.currentCodec = QStringLiteral("h264");
        e.currentResolution = QStringLiteral("1920x1080");
        e.estimatedTargetSizeBytes = e.currentSizeBytes / 2;
        e.estimatedSavingsBytes = e.currentSizeBytes - e.estimatedTargetSizeBytes;
        e.estimatedSavingsPercent = 50;
        e.recommendedProfileName = QStringLiteral("Space Saver");
        e.recommendedProfileId = -2;
        e.recommendation = QStringLiteral("Convert to HEVC to save about 1.2 GB (50%).");
        e.kind = QStringLiteral("movie");
        out << e;
    }
    return out;
}

// From the data arriving to the first frame of the list drawn.
void BM_SavingsListFirstPaint10000(benchmark::State& state)
{
    bench::mediaApplication();
    const QList<db::FileSavingsEstimate> data = candidates(10000);
    for (auto _ : state) {
        ShrinkListView view({});
        view.resize(1000, 600);
        view.show();
        QElapsedTimer timer;
        timer.start();
        view.setEstimates(data);
        const QPixmap frame = view.grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_SavingsListFirstPaint10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Another order chosen, up to the rows handed to the view.
void BM_SavingsListSort10000(benchmark::State& state)
{
    bench::mediaApplication();
    ShrinkListView view({});
    view.resize(1000, 600);
    view.setEstimates(candidates(10000));
    const auto settled = [&view] { return bench::waitFor([&view] { return view.isSettled(); }, 60000); };
    settled();
    int round = 0;
    const ShrinkListSort orders[] = {ShrinkListSort::name, ShrinkListSort::size, ShrinkListSort::saving};
    for (auto _ : state) {
        view.setSort(orders[round++ % 3]);
        // A list this long is sorted on the pool: done once the rows are in
        // the view, and nothing is left running into the next case.
        if (!settled()) {
            state.SkipWithError("the sorted rows never reached the view");
            return;
        }
        benchmark::DoNotOptimize(view.rowsModel()->rowCount());
    }
}
BENCHMARK(BM_SavingsListSort10000)->Unit(benchmark::kMillisecond);

// A library's mix: films, episodes, home videos and photos, a tenth HDR, a
// third with little to gain, some with a note about the graphics card.
QList<db::FileSavingsEstimate> library(int n)
{
    static const QString kinds[] = {QStringLiteral("movie"), QStringLiteral("tv"), QStringLiteral("tv"),
                                    QStringLiteral("home"), QStringLiteral("photo")};
    QList<db::FileSavingsEstimate> out = candidates(n);
    for (int i = 0; i < n; ++i) {
        db::FileSavingsEstimate& e = out[i];
        e.kind = kinds[i % 5];
        e.notWorthwhile = i % 3 == 0;
        e.isHdr = i % 10 == 1;
        if (e.isHdr)
            e.hdrFormat = QStringLiteral("HDR10");
        if (i % 7 == 0)
            e.hardwareNote = QStringLiteral("No AV1 encoder here.");
        if (i % 11 == 0)
            e.recommendedProfileName = QStringLiteral("Passthrough");
    }
    return out;
}

enum class Change { newResult, oneFileMeasured, progressOnly, filterText, photosTile, sortByName, selectAllPhotos };

const char* changeName(Change c)
{
    switch (c) {
        case Change::newResult: return "a new analysis result";
        case Change::oneFileMeasured: return "one file's measured result";
        case Change::progressOnly: return "measuring progress";
        case Change::filterText: return "typing a name filter";
        case Change::photosTile: return "the Photos tile";
        case Change::sortByName: return "sorting by name";
        case Change::selectAllPhotos: return "ticking every shown photo";
    }
    return "";
}

// The Analysis tab over `n` estimates; each round makes one change and waits
// for the tab to settle. The figure is the longest stretch the interface
// thread spent away from its event loop in any round.
void BM_AnalysisTabLongestTurn(benchmark::State& state)
{
    bench::mediaApplication();
    const int n = int(state.range(0));
    const auto change = Change(state.range(1));
    TranscodeAnalysisSnapshot snapshot;
    snapshot.estimates = library(n);
    snapshot.summary = summarizeTranscodeAnalysis(snapshot.estimates);
    snapshot.lastScanAt = QDateTime::currentDateTime();
    snapshot.targetCodec = QStringLiteral("hevc");
    AnalysisTabLinks links;
    links.state = [&snapshot] { return snapshot; };
    links.analyze = [](std::optional<QString>) {};
    links.measure = [] {};
    links.list.convertPictures = [](const QList<db::FileSavingsEstimate>&) {};
    AnalysisTab tab(std::move(links));
    tab.resize(1200, 800);
    tab.show();
    ShrinkListView* list = tab.list();
    const auto settle = [&] { return bench::waitFor([&] { return list->isSettled(); }, 60000); };
    settle();
    if (change == Change::selectAllPhotos) {
        list->setKindFilter(QStringLiteral("photo"));
        settle();
    }
    double worst = 0;
    double worstCpu = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // The analysis's own work, before it publishes: the new list made,
        // the one it replaces let go of on the pool.
        QList<db::FileSavingsEstimate> next;
        if (change == Change::newResult) {
            next = library(n);
            next[round % n].estimatedSavingsBytes += round;
        } else if (change == Change::oneFileMeasured) {
            next = snapshot.estimates;
            db::FileSavingsEstimate& e = next[(round * 37) % n];
            e.measuredSavingsBytes = e.estimatedSavingsBytes + round;
            e.measuredSavingsPercent = 48;
        }
        if (!next.isEmpty())
            db::releaseOffInterfaceThread(std::exchange(snapshot.estimates, std::move(next)));
        QElapsedTimer since;
        since.start();
        {
            bench::BusyWatch watch;
            switch (change) {
                case Change::newResult: tab.refresh(); break;
                case Change::oneFileMeasured:
                    ++snapshot.measuredCount;
                    tab.refresh();
                    break;
                case Change::progressOnly:
                    snapshot.isMeasuring = true;
                    ++snapshot.measuredCount;
                    tab.refresh();
                    break;
                case Change::filterText: list->setFilterText(round % 2 ? QStringLiteral("Film 12") : QString()); break;
                case Change::photosTile: list->pressKind(QStringLiteral("photo")); break;
                case Change::sortByName:
                    list->setSort(round % 2 ? ShrinkListSort::name : ShrinkListSort::saving);
                    break;
                case Change::selectAllPhotos: list->toggleShownPhotos(); break;
            }
            settle();
            QCoreApplication::processEvents();
            worst = std::max(worst, watch.longestMs());
            worstCpu = std::max(worstCpu, watch.longestCpuMs());
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
    }
    std::printf(
        "analysis tab at %d files, %s, longest turn: target 16 ms / measured %.1f ms "
        "(processor time of the longest-working turn %.1f ms)\n",
        n, changeName(change), worst, worstCpu);
    std::fflush(stdout);
}
BENCHMARK(BM_AnalysisTabLongestTurn)
    ->ArgsProduct({{10000, 50000, 100000}, benchmark::CreateDenseRange(0, 6, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

// What a Shrink & Convert screen needs around it: an empty queue and analysis.
TranscodeQueueSetup queueSetup(TranscodeQueueState* state)
{
    TranscodeQueueSetup setup;
    setup.state = state;
    return setup;
}

struct ScreenRig {
    PathAccessGuard guard;
    TranscodeQueueState queueState{nullptr, guard};
    TranscodeQueueService queue{queueSetup(&queueState)};
    TranscodeAnalysisController analysis{TranscodeAnalysisLinks{}};

    ShrinkConvertLinks links()
    {
        ShrinkConvertLinks out;
        out.analysis = &analysis;
        out.queue = &queue;
        return out;
    }
};

// The HDR files of a new analysis result over `n` files (a tenth HDR), as
// the page's pass over the estimates delivers them, with the HDR tab open or
// another tab open. The figure is the longest turn until its cards are made.
void BM_HdrTabLongestTurn(benchmark::State& state)
{
    bench::mediaApplication();
    const int n = int(state.range(0));
    const bool open = state.range(1) != 0;
    ScreenRig rig;
    const ShrinkConvertLinks links = rig.links();
    const int tabBefore = std::exchange(shrinkConvertTab(), open ? 3 : 0);
    {
        ShrinkConvertScreen screen(links);
        screen.resize(1200, 800);
        screen.show();
        // Without a library the first run ends at once; nothing else changes the rows after it.
        bench::waitFor([&] { return !rig.analysis.state().isAnalyzing; }, 60000);
        bench::waitFor([] { return false; }, 200);
        double worst = 0;
        double worstCpu = 0;
        int round = 0;
        for (auto _ : state) {
            ++round;
            QList<db::FileSavingsEstimate> hdr;
            for (db::FileSavingsEstimate& e : library(n))
                if (e.isHdr)
                    hdr.append(std::move(e));
            hdr[round % hdr.size()].estimatedSavingsBytes += round;
            QElapsedTimer since;
            since.start();
            {
                bench::BusyWatch watch;
                db::releaseOffInterfaceThread(screen.hdrModel()->replaceEstimates(std::move(hdr)));
                bench::waitFor([] { return false; }, 300);
                QCoreApplication::processEvents();
                worst = std::max(worst, watch.longestMs());
                worstCpu = std::max(worstCpu, watch.longestCpuMs());
            }
            state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        }
        std::printf(
            "HDR files of a new result at %d files, HDR tab %s, longest turn: target 16 ms / measured %.1f ms "
            "(processor time of the longest-working turn %.1f ms)\n",
            n, open ? "open" : "not open", worst, worstCpu);
        std::fflush(stdout);
    }
    shrinkConvertTab() = tabBefore;
    bench::waitFor([] { return false; }, 100);
}
BENCHMARK(BM_HdrTabLongestTurn)
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// Waits in a running event loop, as the window does: deferred deletions are
// carried out there, and not by a bare processEvents().
bool loopUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// The HDR tab of 10,000 HDR files scrolled to its end, so that every card is
// made, then a new result: the longest turn until the new list shows its
// first cards and every old card is deleted.
void BM_HdrTabScrolledDeepNewResult(benchmark::State& state)
{
    bench::mediaApplication();
    ScreenRig rig;
    const ShrinkConvertLinks links = rig.links();
    const int tabBefore = std::exchange(shrinkConvertTab(), 3);
    const auto hdrOf = [](int round) {
        QList<db::FileSavingsEstimate> hdr;
        for (db::FileSavingsEstimate& e : library(100000))
            if (e.isHdr)
                hdr.append(std::move(e));
        hdr[round % hdr.size()].estimatedSavingsBytes += round;
        return hdr;
    };
    {
        ShrinkConvertScreen screen(links);
        screen.resize(1200, 800);
        screen.show();
        loopUntil([&] { return !rig.analysis.state().isAnalyzing; }, 60000);
        loopUntil([] { return false; }, 200);
        auto* area = screen.findChild<QScrollArea*>(QStringLiteral("hdr-list"));
        // The page of cards shown; a replaced one leaves the list's layout at once.
        const auto page = [area] { return area->widget()->layout()->itemAt(0)->widget(); };
        const auto built = [&page] { return page()->layout()->count() - 1; };
        int total = 0;
        double worst = 0;
        double worstCpu = 0;
        int round = 0;
        db::releaseOffInterfaceThread(screen.hdrModel()->replaceEstimates(hdrOf(round)));
        for (auto _ : state) {
            // As a user scrolls: each time the end is reached, more cards follow.
            total = screen.hdrModel()->rowCount();
            while (built() < total) {
                const int before = built();
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                if (!loopUntil([&] { return built() > before; }, 5000))
                    break;
            }
            loopUntil([] { return false; }, 300);
            const QPointer<QWidget> oldCards = page();
            QList<db::FileSavingsEstimate> hdr = hdrOf(++round);
            QElapsedTimer since;
            since.start();
            {
                bench::BusyWatch watch;
                db::releaseOffInterfaceThread(screen.hdrModel()->replaceEstimates(std::move(hdr)));
                loopUntil([&] { return !oldCards && built() > 0; }, 120000);
                loopUntil([] { return false; }, 100);
                worst = std::max(worst, watch.longestMs());
                worstCpu = std::max(worstCpu, watch.longestCpuMs());
            }
            state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        }
        std::printf(
            "HDR tab scrolled to its end (%d cards), a new result, longest turn: target 16 ms / measured %.1f ms "
            "(processor time of the longest-working turn %.1f ms)\n",
            total, worst, worstCpu);
        std::fflush(stdout);
    }
    shrinkConvertTab() = tabBefore;
    loopUntil([] { return false; }, 100);
}
BENCHMARK(BM_HdrTabScrolledDeepNewResult)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A right click or the convert button over 100,000 shown rows, every photo
// ticked: the ticked photos gathered from the rows shown.
void BM_TickedPhotos100000(benchmark::State& state)
{
    bench::mediaApplication();
    ShrinkListActions actions;
    actions.convertPictures = [](const QList<db::FileSavingsEstimate>&) {};
    ShrinkListView view(std::move(actions));
    view.resize(1200, 800);
    view.show();
    const auto settle = [&] { return bench::waitFor([&] { return view.isSettled(); }, 60000); };
    view.setShowEverything(true);
    view.setEstimates(library(100000));
    settle();
    view.setKindFilter(QStringLiteral("photo"));
    settle();
    view.toggleShownPhotos();
    settle();
    view.setKindFilter(std::nullopt);
    settle();
    double worst = 0;
    qsizetype ticked = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<db::FileSavingsEstimate> photos = view.tickedPhotos();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        ticked = photos.size();
        state.SetIterationTime(ms / 1e3);
    }
    std::printf("ticked photos (%lld) among 100000 shown rows: target 16 ms / measured %.1f ms\n",
                static_cast<long long>(ticked), worst);
    std::fflush(stdout);
}
BENCHMARK(BM_TickedPhotos100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// New estimates published to the library views: the set of paths worth
// shrinking that their badges read, up to the new set delivered.
void BM_ShrinkCandidatesPush(benchmark::State& state)
{
    bench::mediaApplication();
    const int n = int(state.range(0));
    test::CountingSummaryLoader summaries;
    db::DatabaseProviders providers(summaries);
    StreamProvider<QSet<QString>>& candidates = providers.shrinkCandidatePaths();
    candidates.listen();
    bench::waitFor([&] { return candidates.value().has_value(); }, 60000);
    double worst = 0;
    double worstCpu = 0;
    int round = 0;
    for (auto _ : state) {
        QList<db::FileSavingsEstimate> next = library(n);
        // Each round one more file has nothing to gain, so each set differs.
        for (int i = 0; i <= round % 50; ++i)
            next[i * 3 + 1].notWorthwhile = true;
        ++round;
        const qsizetype before = candidates.value() ? candidates.value()->size() : -1;
        QElapsedTimer since;
        since.start();
        {
            bench::BusyWatch watch;
            providers.transcodeAnalysis().setEstimates(std::move(next));
            bench::waitFor([&] { return candidates.value() && candidates.value()->size() != before; }, 60000);
            QCoreApplication::processEvents();
            worst = std::max(worst, watch.longestMs());
            worstCpu = std::max(worstCpu, watch.longestCpuMs());
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
    }
    providers.dispose();
    std::printf(
        "shrink candidates pushed at %d files, longest turn: target 16 ms / measured %.1f ms "
        "(processor time of the longest-working turn %.1f ms)\n",
        n, worst, worstCpu);
    std::fflush(stdout);
}
BENCHMARK(BM_ShrinkCandidatesPush)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

}  // namespace
