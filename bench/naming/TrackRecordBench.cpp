// SPDX-License-Identifier: GPL-3.0-or-later
// The Track Record store over a real SQLCipher library of 100k entries: a
// reload and how long it holds the interface thread, the undo of 1,000
// renames, and the reload spacing under a burst of writes.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/support/FixedAllowedRoots.h"

using namespace pel;

namespace track_record_bench {

using pel::bench::application;
using KeyMemory = pel::bench::MemoryKeyStore;

// A library of `count` entries (renames over /media/...), plus what the test adds.
struct Library {
    QTemporaryDir dir;
    KeyMemory keys;
    std::unique_ptr<db::AppDatabase> database;
    MemoryPreferences preferences;
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<FolderRenameService> folderRenames;

    explicit Library(int count, const QStringList& roots = {})
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &keys;
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        auto source = test::desktopRoots();
        source->roots = roots;
        guard.setRootsSource(source);
        syncWait(guard.loadAllowedRoots());
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        std::function<void(db::WriteBatch&)> fill = [count, base](db::WriteBatch& batch) {
            for (int i = 0; i < count; ++i) {
                TrackRecordEntry e = makeTrackRecordEntry(
                    QStringLiteral("/media/tv/Show %1/old %2.mkv").arg(i / 100).arg(i),
                    QStringLiteral("/media/tv/Show %1/Show - S01E%2.mkv").arg(i / 100).arg(i % 100),
                    change_type::rename, QStringLiteral("Sortbay"), std::nullopt,
                    QStringLiteral("batch-%1").arg(i / 50));
                e.changedAt = base.addSecs(i);
                batch.insert(e.toCompanion());
            }
        };
        syncWait(database->batch(std::move(fill)));
        folderRenames = std::make_unique<FolderRenameService>(*database, guard);
    }
    ~Library() { database->close(); }

    std::unique_ptr<TrackRecord> store()
    {
        TrackRecordServices s;
        s.database = database.get();
        s.preferences = &preferences;
        s.guard = &guard;
        s.locks = &locks;
        s.undoServices = std::make_shared<DatabaseUndoServices>(*database, preferences, locks, *folderRenames);
        return std::make_unique<TrackRecord>(std::move(s));
    }
};

// CPU time of the calling (interface) thread, whatever the machine's load.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Nanoseconds this thread spent running and waiting to run, as the
// scheduler counts them.
struct SchedTimes {
    qint64 runNs = 0;
    qint64 waitNs = 0;
};

SchedTimes threadSchedTimes()
{
    SchedTimes t;
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().simplified().split(' ');
        if (parts.size() >= 2) {
            t.runNs = parts[0].toLongLong();
            t.waitNs = parts[1].toLongLong();
        }
    }
    return t;
}

// The longest gap between the ticks of a 1 ms timer on the interface thread
// while `task` runs: how long the thread was held at once, and of that gap
// how long the thread ran and how long it waited for a processor (the rest
// it slept: woken late, or blocked).
struct Stall {
    qint64 longestMs = 0;
    double runMs = 0;
    double waitMs = 0;
    double busiestMs = 0;  // the most the thread ran between two ticks
};

template <class T>
Stall longestStall(QCoro::Task<T>&& task)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    Stall stall;
    double busiest = 0;
    SchedTimes before = threadSchedTimes();
    auto tick = [&] {
        const qint64 now = clock.elapsed();
        const SchedTimes times = threadSchedTimes();
        busiest = std::max(busiest, double(times.runNs - before.runNs) / 1e6);
        if (now - last > stall.longestMs) {
            stall.longestMs = now - last;
            stall.runMs = double(times.runNs - before.runNs) / 1e6;
            stall.waitMs = double(times.waitNs - before.waitNs) / 1e6;
        }
        last = now;
        before = times;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(1);
    syncWait(std::move(task));
    tick();
    stall.busiestMs = busiest;
    return stall;
}

QCoro::Task<> idleWait(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    co_await qCoro(timer).waitForTimeout();
}

void BM_TrackRecordReload100k(benchmark::State& state)
{
    application();
    Library library(100000);
    auto store = library.store();
    Stall stall;
    double busiest = 0;
    double cpu = 0;
    // The probe's first ticks in a process come 20-30 ms late even while
    // the thread waits idle: a first probe of an idle wait takes that.
    longestStall(idleWait(std::chrono::milliseconds(400)));
    for (auto _ : state) {
        const Stall now = longestStall(store->reload());
        busiest = std::max(busiest, now.busiestMs);
        if (now.longestMs > stall.longestMs)
            stall = now;
        // Measured on a reload of its own: the stall probe's 1 ms ticks cost
        // the thread CPU time that is not the reload's.
        const double before = threadCpuMs();
        syncWait(store->reload());
        cpu = std::max(cpu, threadCpuMs() - before);
        if (store->entries().size() != 100000)
            state.SkipWithError(qPrintable(QStringLiteral("%1 entries read, not 100000").arg(store->entries().size())));
    }
    state.counters["interface_stall_ms"] = double(stall.longestMs);
    state.counters["stall_run_ms"] = stall.runMs;
    state.counters["stall_wait_ms"] = stall.waitMs;
    state.counters["interface_busy_max_ms"] = busiest;
    state.counters["interface_cpu_ms"] = cpu;
}
BENCHMARK(BM_TrackRecordReload100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrackRecordUndo1000Renames(benchmark::State& state)
{
    application();
    // Files on tmpfs, so that the figure is the undo's own work.
    QTemporaryDir files(QStringLiteral("/dev/shm/pel-undo-bench-XXXXXX"));
    Library library(99000, {files.path()});
    Stall stall;
    double busiest = 0;
    longestStall(idleWait(std::chrono::milliseconds(400)));
    for (auto _ : state) {
        state.PauseTiming();
        QSet<qint64> ids;
        std::function<QCoro::Task<bool>(db::AppDatabase&)> add;
        QList<TrackRecordEntry> renames;
        const QString round = QString::number(QDateTime::currentMSecsSinceEpoch());
        for (int i = 0; i < 1000; ++i) {
            const QString now = files.filePath(QStringLiteral("%1-new-%2.mkv").arg(round).arg(i));
            QFile(now).open(QIODevice::WriteOnly);
            renames.push_back(makeTrackRecordEntry(files.filePath(QStringLiteral("%1-old-%2.mkv").arg(round).arg(i)),
                                                   now, change_type::rename, QStringLiteral("Sortbay")));
        }
        auto store = library.store();
        syncWait(store->addAll(renames));
        // The program's store holds the whole list before anyone undoes.
        syncWait(store->reload());
        for (const TrackRecordEntry& e : store->entries())
            if (e.sourcePath.startsWith(files.path()) && !e.revertedAt)
                ids.insert(e.id);
        state.ResumeTiming();
        TrackRecordUndoResult result;
        auto undo = [](TrackRecord* on, QSet<qint64> chosen, TrackRecordUndoResult* out) -> QCoro::Task<> {
            *out = co_await on->undo(std::move(chosen));
        };
        // The interface thread keeps its 1 ms ticks going while the undo runs:
        // the longest gap says how long a frame could have waited.
        const Stall now = longestStall(undo(store.get(), ids, &result));
        busiest = std::max(busiest, now.busiestMs);
        if (now.longestMs > stall.longestMs)
            stall = now;
        if (result.undone != 1000)
            state.SkipWithError(qPrintable(
                QStringLiteral("undone %1, first failure: %2").arg(result.undone).arg(result.failures.value(0))));
    }
    state.counters["interface_stall_ms"] = double(stall.longestMs);
    state.counters["stall_run_ms"] = stall.runMs;
    state.counters["stall_wait_ms"] = stall.waitMs;
    state.counters["interface_busy_max_ms"] = busiest;
}
BENCHMARK(BM_TrackRecordUndo1000Renames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TrackRecordBurstOf5000Writes(benchmark::State& state)
{
    application();
    Library library(100000);
    double reloads = 0, closest = 1e9;
    for (auto _ : state) {
        auto store = library.store();
        store->start();
        while (store->reloadCount() < 1 || store->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const int before = store->reloadCount();
        QList<QDateTime> starts;
        QObject::connect(store.get(), &TrackRecord::entriesChanged,
                         [&] { starts.push_back(store->lastReloadStarted()); });
        for (int i = 0; i < 5000; ++i) {
            TrackRecordEntry e =
                makeTrackRecordEntry(QStringLiteral("/burst/%1").arg(i), QStringLiteral("/burst/n%1").arg(i),
                                     change_type::rename, QStringLiteral("Watch"));
            syncWait(library.database->upsertTrackRecordEntry(e));
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000 && (store->isLoading() || store->entries().size() < 105000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        reloads = store->reloadCount() - before;
        for (int i = 1; i < starts.size(); ++i)
            closest = std::min(closest, double(starts[i - 1].msecsTo(starts[i])));
        store->dispose();
    }
    state.counters["reloads"] = reloads;
    state.counters["closest_reloads_ms"] = closest;
}
BENCHMARK(BM_TrackRecordBurstOf5000Writes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace track_record_bench
