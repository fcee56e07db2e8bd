// SPDX-License-Identifier: GPL-3.0-or-later
// Library roots: removing a root with its rows and their Track Record
// entries, a root's kind changed into Home media and back, and watching a
// large tree. Each also reports the longest the interface thread went without
// serving its event loop ("ui_busy_max_ms").

#include "core/fs/RecursiveWatcher.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/vestibra/VtbController.h"

#include "bench/support/BenchSupport.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace pel;

namespace {

// Ticks every 2 ms on the interface thread and keeps the longest gap.
class UiBusyProbe {
public:
    UiBusyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0)
                m_max = std::max(m_max, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(2);
    }
    double maxMs() const { return double(m_max) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_max = 0;
};

// CPU time of every thread of the process: on a shared machine the wall time
// also counts the waits for a core.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct RootSetup {
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    std::unique_ptr<db::AppDatabase> database;
    PathAccessGuard guard;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
    db::LibraryRoot root;

    RootSetup(int episodes, int films)
    {
        pel::bench::application();
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        guard.setRootsSource(test::desktopRoots());
        syncWait(guard.loadAllowedRoots());
        root.path = QStringLiteral("/media/library");
        root.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(root));
        std::function<int(db::SqliteConnection&)> fill = [episodes, films](db::SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < episodes + films; ++i) {
                const bool film = i >= episodes;
                const QString path = QStringLiteral("/media/library/%1 %2/file %3.mkv")
                                         .arg(film ? QStringLiteral("Film") : QStringLiteral("Show"))
                                         .arg(i / 100)
                                         .arg(i);
                c.execute(QStringLiteral("INSERT INTO ") +
                              (film ? QStringLiteral("library_movies") : QStringLiteral("library_episodes")) +
                              QStringLiteral(" (file_path, file_name, extension, match_status, integrity_status, "
                                             "quality_verdict, match_confidence, file_size, added_at) VALUES (?, ?, "
                                             "'.mkv', 'Matched', 'OK', 'good', 90, 1000000, 0)"),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1))});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        syncWait(database->onWorker(std::move(fill)));
        ScanServices s;
        s.database = database.get();
        s.guard = &guard;
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        VtbServices v;
        v.database = database.get();
        v.scans = scans.get();
        v.guard = &guard;
        controller = std::make_unique<VtbController>(std::move(v));
    }
    ~RootSetup()
    {
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        controller.reset();
        scans.reset();
        database->close();
    }
};

void BM_RemoveRootWithItems(benchmark::State& state)
{
    const int rows = int(state.range(0));
    double busy = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RootSetup setup(rows, 0);
        UiBusyProbe probe;
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        const int removed = syncWait(setup.controller->removeLibraryRoot(setup.root.id, true));
        state.PauseTiming();
        cpu = processCpuMs() - cpuBefore;
        busy = std::max(busy, probe.maxMs());
        if (removed != rows)
            state.SkipWithError("not every row was removed");
        state.ResumeTiming();
    }
    state.counters["ui_busy_max_ms"] = busy;
    state.counters["process_cpu_ms"] = cpu;
}
BENCHMARK(BM_RemoveRootWithItems)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TvToHomeAndBack(benchmark::State& state)
{
    const int rows = int(state.range(0));
    double busy = 0;
    double toHomeMs = 0;
    double backMs = 0;
    double toHomeCpu = 0;
    double backCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RootSetup setup(rows * 4 / 5, rows / 5);
        UiBusyProbe probe;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        double cpuBefore = processCpuMs();
        const RootKindChangeResult toHome =
            syncWait(setup.controller->updateLibraryRootType(setup.root.id, QStringLiteral("Home")));
        toHomeMs = double(clock.nsecsElapsed()) / 1e6;
        toHomeCpu = processCpuMs() - cpuBefore;
        clock.restart();
        cpuBefore = processCpuMs();
        const RootKindChangeResult back =
            syncWait(setup.controller->updateLibraryRootType(setup.root.id, QStringLiteral("TV")));
        backMs = double(clock.nsecsElapsed()) / 1e6;
        backCpu = processCpuMs() - cpuBefore;
        state.PauseTiming();
        busy = std::max(busy, probe.maxMs());
        if (toHome.movedToHome.first + toHome.movedToHome.second != rows ||
            back.putBack.first + back.putBack.second != rows)
            state.SkipWithError("not every row moved and came back");
        state.ResumeTiming();
    }
    state.counters["to_home_ms"] = toHomeMs;
    state.counters["back_ms"] = backMs;
    state.counters["to_home_cpu_ms"] = toHomeCpu;
    state.counters["back_cpu_ms"] = backCpu;
    state.counters["ui_busy_max_ms"] = busy;
}
BENCHMARK(BM_TvToHomeAndBack)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WatchLargeTree(benchmark::State& state)
{
    pel::bench::application();
    const int folders = int(state.range(0));
    QTemporaryDir dir;
    for (int i = 0; i < folders; ++i)
        QDir().mkpath(dir.filePath(QStringLiteral("Show %1/Season %2").arg(i / 10).arg(i % 10)));
    double busy = 0;
    for (auto _ : state) {
        UiBusyProbe probe;
        RecursiveWatcher watcher(dir.path(), {});
        const bool started = syncWait(watcher.start());
        state.PauseTiming();
        busy = std::max(busy, probe.maxMs());
        if (!started || watcher.watchCount() < folders)
            state.SkipWithError("the tree was not watched whole");
        state.ResumeTiming();
    }
    state.counters["ui_busy_max_ms"] = busy;
}
BENCHMARK(BM_WatchLargeTree)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
