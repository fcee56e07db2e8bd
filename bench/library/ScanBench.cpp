// SPDX-License-Identifier: GPL-3.0-or-later
// Root scans over generated trees of empty files: the first indexing (with an
// ffprobe that answers at once, as a real one would for a healthy file) and
// the rescan of an unchanged tree at 10k, 50k and 100k files, also with the
// check for files that have gone that a user's rescan runs. Each prints its
// files per CPU-second (every thread of the program; a rescan against `find`
// walking the same tree) and the longest interface-thread block.

#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/probe/FileRules.h"
#include "library/probe/ProbeOutput.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <ctime>
#include <string>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

using ScanBenchKeyStore = pel::bench::MemoryKeyStore;

// Answers at once with what ffprobe reports of an ordinary 1080p episode, so
// that the scan's own work is measured, not a process start per file.
class InstantProbe final : public QualityAnalysisService {
public:
    explicit InstantProbe(std::shared_ptr<int> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<QualityAnalysisResult> scoreFile(QString path) const override
    {
        ++*m_runs;
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        r.probeExitCode = 0;
        r.formatName = QStringLiteral("matroska,webm");
        r.videoCodec = QStringLiteral("h264");
        r.audioCodec = QStringLiteral("aac");
        r.audioChannels = 2;
        r.width = 1920;
        r.height = 1080;
        r.resolution = QStringLiteral("1080p");
        r.bitrateKbps = 4500;
        r.durationSeconds = 1320.0;
        r.streamDurationSeconds = 1320.0;
        r.frameRate = 23.976;
        r.verdict = QualityVerdict::good;
        r.tracksJson = tracks();
        co_return r;
    }

private:
    static QString tracks()
    {
        static const QString text = [] {
            const Json probe = Json::parse(R"({"streams": [
        {"index": 0, "codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080},
        {"index": 1, "codec_type": "audio", "codec_name": "aac", "channels": 2, "tags": {"language": "eng"}},
        {"index": 2, "codec_type": "subtitle", "codec_name": "subrip", "tags": {"language": "eng"}}]})");
            return TrackInventory::fromProbe(probe).toJson();
        }();
        return text;
    }
    std::shared_ptr<int> m_runs;
};

// Processor time of the whole program so far (every thread), in seconds.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the raw stat walk over a tree: `find` printing size,
// modification time and inode of every entry, as the yardstick of a rescan.
double findWalkCpuSeconds(const QString& tree)
{
    const auto childCpu = [] {
        rusage use{};
        getrusage(RUSAGE_CHILDREN, &use);
        return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    };
    const double before = childCpu();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {tree, QStringLiteral("-printf"), QStringLiteral("%s %T@ %i\\n")});
    find.waitForFinished(-1);
    return childCpu() - before;
}

struct ScanBenchSetup {
    QTemporaryDir dir;
    ScanBenchKeyStore store;
    std::unique_ptr<db::AppDatabase> database;
    PathAccessGuard guard;
    std::shared_ptr<int> probes = std::make_shared<int>(0);
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> controller;
    db::LibraryRoot root;

    // `perFolder` files in each season folder: 100 as a tidy show library
    // has them, or thousands as a download folder collects them.
    explicit ScanBenchSetup(int files, int perFolder = 100)
    {
        pel::bench::application();
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        guard.setRootsSource(test::desktopRoots());
        syncWait(guard.loadAllowedRoots());
        const QString tree = dir.filePath(QStringLiteral("TV"));
        for (int i = 0; i < files; ++i) {
            const int show = i / 100;
            const QString folder = tree + QStringLiteral("/Show %1/Season 01").arg(i / perFolder);
            if (i % perFolder == 0)
                QDir().mkpath(folder);
            QFile f(folder +
                    QStringLiteral("/Show %1 - S01E%2.mkv").arg(show).arg(i % 100 + 1, 2, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
        }
        root.path = tree;
        root.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(root));
        ScanServices services;
        services.database = database.get();
        services.guard = &guard;
        services.quality = std::make_shared<InstantProbe>(probes);
        controller = std::make_unique<LibraryScanController>(std::move(services), metadata);
    }
    ~ScanBenchSetup()
    {
        while (controller->hasBackgroundWork())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        controller.reset();
        database->close();
    }
    RootScanResult scan(bool detectMissing = false)
    {
        return syncWait(controller->scanLibraryRoot(root, detectMissing));
    }
};

// The second argument is the files per folder: 100, or 5,000 in a layout of
// a few large folders.
void BM_FirstIndexing(benchmark::State& state)
{
    const int files = int(state.range(0));
    const int perFolder = int(state.range(1));
    double longest = 0;
    double longestCpu = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScanBenchSetup setup(files, perFolder);
        // Each write of the scan's batch announces one insert; batches of at most
        // 200 rows need at least files / 200 of them.
        int writes = 0;
        QObject context;
        setup.database->onTableChanges(&context, db::tables::libraryEpisodes, db::UpdateKind::Insert,
                                       [&writes] { ++writes; });
        state.ResumeTiming();
        const double cpuBefore = processCpuSeconds();
        RootScanResult r;
        {
            bench::BusyWatch watch;
            r = setup.scan();
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
        }
        cpu = processCpuSeconds() - cpuBefore;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.counters["batches"] = writes;
        // Resuming the timer after an error aborts the whole program: leave the
        // loop instead, so the fault is reported and the other sizes still run.
        if (r.newFiles != files || *setup.probes != files) {
            state.SkipWithError("not every file was indexed and probed");
            break;
        }
        if (writes < files / 200) {
            state.SkipWithError("a write batch held more than 200 rows");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.counters["files_per_cpu_s"] = cpu > 0 ? files / cpu : 0;
    state.counters["longest_block_ms"] = longest;
    // The interface thread's own share of its longest stretch: the rest is
    // other threads holding its core.
    state.counters["longest_block_cpu_ms"] = longestCpu;
    const std::string size = std::to_string(files) + " files in folders of " + std::to_string(perFolder);
    bench::printTarget(("First indexing of " + size + ", files per CPU-second").c_str(), ">= 10000",
                       cpu > 0 ? files / cpu : 0, "files/s");
    bench::printTarget(("First indexing of " + size + ", longest interface-thread block").c_str(), "<= 16", longest,
                       "ms");
}
BENCHMARK(BM_FirstIndexing)
    ->Args({10000, 100})
    ->Args({50000, 100})
    ->Args({100000, 100})
    ->Args({10000, 5000})
    ->Args({50000, 5000})
    ->Args({100000, 5000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `detectMissing`: with the pass that looks for rows whose files have gone,
// as the rescan a user asks for runs it.
void rescanUnchanged(benchmark::State& state, bool detectMissing)
{
    const int files = int(state.range(0));
    ScanBenchSetup setup(files);
    // Rows as an earlier scan left them, written directly to keep the set-up short.
    QList<db::LibraryEpisode> rows;
    QDirIterator it(setup.root.path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        db::LibraryEpisode e;
        e.filePath = canonicalPathText(info.filePath());
        e.displayPath = e.filePath;
        e.fileName = info.fileName();
        e.extension = QStringLiteral(".mkv");
        e.fileSize = info.size();
        e.fileModifiedAt = info.lastModified();
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        rows << e;
        if (rows.size() == 5000)
            syncWait(setup.database->saveLibraryEpisodes(std::exchange(rows, {})));
    }
    syncWait(setup.database->saveLibraryEpisodes(rows));
    double longest = 0;
    double longestCpu = 0;
    double cpu = 1e12;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        RootScanResult r;
        {
            bench::BusyWatch watch;
            r = setup.scan(detectMissing);
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
        }
        cpu = std::min(cpu, processCpuSeconds() - cpuBefore);
        if (r.newFiles != 0 || *setup.probes != 0)
            state.SkipWithError("the unchanged tree was indexed again");
        if (r.nowMissing != 0 || r.back != 0)
            state.SkipWithError("an unchanged file was marked missing or back");
    }
    state.SetItemsProcessed(state.iterations() * files);
    // The yardstick over the same tree, just after: the same page cache.
    const double findCpu = findWalkCpuSeconds(setup.root.path);
    state.counters["files_per_cpu_s"] = files / cpu;
    state.counters["find_files_per_cpu_s"] = findCpu > 0 ? files / findCpu : 0;
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    const std::string size = std::to_string(files);
    const std::string what =
        "Rescan of " + size + " unchanged files" + (detectMissing ? " with the missing check" : "");
    // The missing check adds a status read of every file: the yardstick is for the walk alone.
    if (!detectMissing)
        bench::printTarget((what + ", per CPU-second against find's").c_str(), ">= 0.50", findCpu / cpu, "x");
    bench::printTarget((what + ", longest interface-thread block").c_str(), "<= 16", longest, "ms");
}

void BM_RescanUnchanged(benchmark::State& state)
{
    rescanUnchanged(state, false);
}
BENCHMARK(BM_RescanUnchanged)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RescanUnchangedWithMissingCheck(benchmark::State& state)
{
    rescanUnchanged(state, true);
}
BENCHMARK(BM_RescanUnchangedWithMissingCheck)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
