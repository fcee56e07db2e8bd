// SPDX-License-Identifier: GPL-3.0-or-later
// The rename queue over a real SQLCipher library: intake of 10,000 files in
// nested folders, a pass over 5,000 items with an analyser that answers at
// once (with the spacing of its progress publications), the duplicate check
// over 10,000 and 100,000 rows, the chosen-name overlay over 10,000 rows, and
// the walks over the whole queue (folder alignment, a folder's related files,
// the naming rules named again) over 10,000 and 100,000 rows.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include "core/guard/AllowedRootsSource.h"
#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "database/access/AppDatabase.h"
#include "naming/sortbay/ChosenNamesOverlay.h"
#include "naming/sortbay/QueueDuplicates.h"
#include "naming/sortbay/RelatedFiles.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

using namespace pel;

namespace sortbay_bench {

using pel::bench::application;

class Quiet : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

class InstantAnalyser : public QueueItemAnalyser {
public:
    QCoro::Task<> analyseMediaItem(db::MediaItem& item, std::function<void(const QString&)> progress) override
    {
        progress(QStringLiteral("Looking up..."));
        item.status = QStringLiteral("Ready");
        item.newName = QStringLiteral("Named ") + item.fileName;
        co_return;
    }
    void rememberIdentifiedShow(const db::MediaItem&) override {}
};

// A chosen show name becomes "<name> - SxxEyy<ext>".
class Planner : public OrganiseNamingPlanner {
public:
    bool hasEpisodeMarker(const QString&, const QString&) const override { return false; }
    QString tvDestinationFolder(const QString& show, const QString&, const QString&, std::optional<int>) const override
    {
        return show;
    }
    QString movieDestinationFolder(const QString&, const QString&, const QString&, const std::optional<QString>&,
                                   const std::optional<QString>&, const std::optional<QString>&) const override
    {
        return {};
    }
    bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions&,
                        bool force) const override
    {
        const std::optional<QString> name = chosen.showName(item.tvdbId, item.tmdbId);
        if (!name || (!force && *name == item.namePartsJson))
            return false;
        item.newName = *name +
                       QStringLiteral(" - S%1E%2")
                           .arg(item.season.value_or(1), 2, 10, QLatin1Char('0'))
                           .arg(item.episode.value_or(1), 2, 10, QLatin1Char('0')) +
                       item.extension;
        item.destinationPath = *name;
        item.namePartsJson = *name;
        return true;
    }
    bool isInTargetFolder(const QueueNamingItem& item, const QString&) const override
    {
        return item.newName == item.fileName;
    }
};

struct Library {
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore keys;
    std::unique_ptr<db::AppDatabase> database;

    Library()
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &keys;
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    ~Library() { database->close(); }

    void clearQueue() { syncWait(database->runStatement(QStringLiteral("DELETE FROM media_items"))); }

    void insert(const QList<db::MediaItem>& rows)
    {
        std::function<QCoro::Task<>(db::AppDatabase&)> fill = [rows](db::AppDatabase& tx) -> QCoro::Task<> {
            for (db::MediaItem row : rows)
                co_await tx.putMediaItem(row);
        };
        syncWait(database->transaction(std::move(fill)));
    }
};

// What an intake needs beside its database: a guard that allows the one
// root the files are under, an instant analyser, and no content analysis,
// placement or notices.
struct IntakeRig {
    explicit IntakeRig(const QString& root)
    {
        auto roots = test::desktopRoots();
        roots->roots = {root};
        guard.setRootsSource(roots);
        syncWait(guard.loadAllowedRoots());
    }
    PathAccessGuard guard;
    InstantAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    Quiet sink;
};

// `count` small files, each with its own bytes, 10 to a folder, three levels deep.
QStringList makeTree(const QString& root, int count, const QString& extension)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString folder =
            root + QStringLiteral("/s%1/d%2/e%3").arg(i / 1000).arg((i / 100) % 10).arg((i / 10) % 10);
        if (i % 10 == 0)
            QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Show %1 - S01E%2").arg(i / 100).arg(i % 100) + extension;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("file ") + QByteArray::number(i));
        files.append(path);
    }
    return files;
}

// Waits for the pass that intake starts, which begins from the event loop
// after intake returns, and for what it leaves queued: the queue has to stay
// idle for a while, since a pass still running when the benchmark ends would
// outlive its database.
void settle(SortbayQueue& queue)
{
    int idleSlices = 0;
    for (int i = 0; i < 100000 && idleSlices < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        idleSlices = queue.enrichmentRunning() || queue.isBusy() ? 0 : idleSlices + 1;
    }
}

// Lets work the queue started and left behind it (its writes among them) end
// while its database is still open: a write answered after the database went
// would land on nothing.
void drain()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_SortbayIntake10000Files(benchmark::State& state)
{
    application();
    QTemporaryDir files;  // not under /dev, which intake leaves alone
    makeTree(files.path(), 10000, QStringLiteral(".mkv"));
    Library library;
    IntakeRig rig(files.path());
    double filesPerSecond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SortbayQueue queue(*library.database, rig.guard, rig.analyser, rig.noContent, rig.lookups, rig.placement,
                           rig.sink);
        library.clearQueue();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const int added = syncWait(queue.processPaths({files.path()}));
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (added != 10000) {
            state.SkipWithError(qPrintable(QStringLiteral("added %1 rows").arg(added)));
            break;
        }
        filesPerSecond = std::max(filesPerSecond, 10000.0 / seconds);
        settle(queue);
        state.ResumeTiming();
    }
    drain();
    state.counters["files_per_s"] = filesPerSecond;
}
BENCHMARK(BM_SortbayIntake10000Files)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The program's peak resident memory since the last reset, in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The peak starts again from what the program holds now.
void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Three intakes of one tree by the same queue, as in the program, each into an
// empty queue and each followed by its pass: what an intake keeps shows as a
// higher peak in the next. Targets: the third peak within 10 % of the first,
// at most 50 us a file, and no interface-thread block over 16 ms.
void BM_SortbayRepeatedIntakes(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    QTemporaryDir files;  // not under /dev, which intake leaves alone
    makeTree(files.path(), count, QStringLiteral(".mkv"));
    Library library;
    IntakeRig rig(files.path());
    auto queue = std::make_unique<SortbayQueue>(*library.database, rig.guard, rig.analyser, rig.noContent, rig.lookups,
                                                rig.placement, rig.sink);
    QList<double> peaks;
    double bestMicros = 1e12;
    double longestBlock = 0;
    double longestOwn = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            state.PauseTiming();
            library.clearQueue();
            resetPeakResident();
            state.ResumeTiming();
            QElapsedTimer clock;
            clock.start();
            double blocked = 0;
            double own = 0;
            int added = 0;
            {
                bench::BusyWatch watch;
                added = syncWait(queue->processPaths({files.path()}));
                blocked = watch.longestMs();
                own = watch.longestCpuMs();
            }
            const double micros = double(clock.nsecsElapsed()) / 1e3 / count;
            state.PauseTiming();
            longestBlock = std::max(longestBlock, blocked);
            longestOwn = std::max(longestOwn, own);
            if (added != count) {
                state.SkipWithError(qPrintable(QStringLiteral("added %1 rows").arg(added)));
                return;
            }
            bestMicros = std::min(bestMicros, micros);
            settle(*queue);
            peaks.append(peakResidentMb());
            state.ResumeTiming();
        }
    }
    queue.reset();
    drain();
    for (int i = 0; i < peaks.size() && i < 3; ++i)
        state.counters["peak_mb_" + std::to_string(i + 1)] = peaks[i];
    state.counters["us_per_file"] = bestMicros;
    state.counters["longest_block_ms"] = longestBlock;
    state.counters["longest_own_cpu_ms"] = longestOwn;
    bench::printTarget(
        ("Sortbay intake of " + std::to_string(count) + " files, longest interface-thread block").c_str(), "<= 16",
        longestBlock, "ms");
    // On a shared machine the rest of a longer block is other work holding the core.
    bench::printTarget(
        ("Sortbay intake of " + std::to_string(count) + " files, interface thread's own time in one block").c_str(),
        "<= 16", longestOwn, "ms");
    if (peaks.size() >= 3 && peaks[0] > 0) {
        bench::printTarget("Sortbay intake, third peak against the first", "<= 1.10", peaks[2] / peaks[0], "x");
        bench::printTarget("Sortbay intake per file", "<= 50", bestMicros, "us");
    }
}
BENCHMARK(BM_SortbayRepeatedIntakes)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// An intake where every file is a copy of one already queued and matched:
// each copy takes over its first copy's match. Target: no interface-thread
// block over 16 ms.
void BM_SortbayIntakeOfCopies(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    QTemporaryDir files;  // not under /dev, which intake leaves alone
    const QString originals = files.filePath(QStringLiteral("originals"));
    const QString copies = files.filePath(QStringLiteral("copies"));
    makeTree(originals, count, QStringLiteral(".mkv"));
    makeTree(copies, count, QStringLiteral(".mkv"));
    Library library;
    IntakeRig rig(files.path());
    // Held so that it goes before the drain: what it leaves at its end runs
    // while its database is still open.
    std::optional<SortbayQueue> held;
    SortbayQueue& queue =
        held.emplace(*library.database, rig.guard, rig.analyser, rig.noContent, rig.lookups, rig.placement, rig.sink);
    double longestBlock = 0;
    double longestOwn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.clearQueue();
        if (syncWait(queue.processPaths({originals})) != count) {
            state.SkipWithError("the originals were not all queued");
            break;
        }
        settle(queue);
        state.ResumeTiming();
        int added = 0;
        {
            bench::BusyWatch watch;
            added = syncWait(queue.processPaths({copies}));
            longestBlock = std::max(longestBlock, watch.longestMs());
            longestOwn = std::max(longestOwn, watch.longestCpuMs());
        }
        state.PauseTiming();
        if (added != count) {
            state.SkipWithError(qPrintable(QStringLiteral("added %1 rows").arg(added)));
            break;
        }
        settle(queue);
        state.ResumeTiming();
    }
    settle(queue);
    held.reset();
    drain();
    state.counters["longest_block_ms"] = longestBlock;
    state.counters["longest_own_cpu_ms"] = longestOwn;
    bench::printTarget(
        ("Sortbay intake of " + std::to_string(count) + " copies, longest interface-thread block").c_str(), "<= 16",
        longestBlock, "ms");
    bench::printTarget(
        ("Sortbay intake of " + std::to_string(count) + " copies, interface thread's own time in one block").c_str(),
        "<= 16", longestOwn, "ms");
}
BENCHMARK(BM_SortbayIntakeOfCopies)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SortbayEnrichment5000Items(benchmark::State& state)
{
    application();
    QTemporaryDir files(QStringLiteral("/dev/shm/pel-enrich-bench-XXXXXX"));
    const QStringList paths = makeTree(files.path(), 5000, QStringLiteral(".mkv"));
    Library library;
    PathAccessGuard guard;
    InstantAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    Quiet sink;
    double itemsPerSecond = 0;
    double closestPublications = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        library.clearQueue();
        QList<db::MediaItem> rows;
        for (const QString& path : paths) {
            db::MediaItem row;
            row.originalPath = path;
            row.fileName = QFileInfo(path).fileName();
            row.extension = QStringLiteral(".mkv");
            row.type = QStringLiteral("Movie");
            row.status = QStringLiteral("Pending");
            rows.append(row);
        }
        library.insert(rows);
        SortbayQueue queue(*library.database, guard, analyser, noContent, lookups, placement, sink);
        QElapsedTimer publications;
        qint64 last = -1;
        QObject::connect(&queue.itemProgress(), &QueueProgressNotifier::progressPublished, [&](const auto&) {
            const qint64 now = publications.elapsed();
            if (last >= 0)
                closestPublications = std::min(closestPublications, double(now - last));
            last = now;
        });
        publications.start();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        syncWait(queue.enrichQueue());
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        itemsPerSecond = std::max(itemsPerSecond, 5000.0 / seconds);
        const db::QueryResult left = syncWait(
            library.database->select(QStringLiteral("SELECT count(*) FROM media_items WHERE status <> 'Ready'")));
        if (left.rows[0][0].integer() != 0) {
            state.SkipWithError("not every item was settled");
            break;
        }
        settle(queue);
        state.ResumeTiming();
    }
    drain();
    state.counters["items_per_s"] = itemsPerSecond;
    state.counters["closest_progress_ms"] = closestPublications;
}
BENCHMARK(BM_SortbayEnrichment5000Items)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Settled episodes, 100 to a show; every 50th is the same file queued twice.
QList<db::MediaItem> episodeRows(int count)
{
    QList<db::MediaItem> rows;
    for (int i = 0; i < count; ++i) {
        db::MediaItem row;
        const int show = i / 100;
        const int episode = i % 100 + 1;
        const bool twice = i % 50 == 49;
        row.originalPath =
            QStringLiteral("/media/in/Show %1/Show %1 - S01E%2.mkv").arg(show).arg(twice ? episode - 1 : episode);
        row.fileName = QFileInfo(row.originalPath).fileName();
        row.extension = QStringLiteral(".mkv");
        row.type = QStringLiteral("TV");
        row.status = QStringLiteral("Ready");
        row.tvdbId = 1000 + show;
        row.season = 1;
        row.episode = twice ? episode - 1 : episode;
        row.fileHash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        row.newName = QStringLiteral("Show %1 - S01E%2.mkv").arg(show).arg(row.episode.value_or(0));
        rows.append(row);
    }
    return rows;
}

// The copies check after a pass, over a queue of settled episodes. Target: no
// interface-thread block over 16 ms.
void BM_CheckQueueDuplicates(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    Library library;
    library.insert(episodeRows(count));
    double longestBlock = 0;
    double longestOwn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(library.database->runStatement(QStringLiteral("UPDATE media_items SET status = 'Ready'")));
        state.ResumeTiming();
        {
            bench::BusyWatch watch;
            syncWait(checkQueueDuplicates(*library.database, std::nullopt, defaultQueueFingerprint()));
            longestBlock = std::max(longestBlock, watch.longestMs());
            longestOwn = std::max(longestOwn, watch.longestCpuMs());
        }
    }
    drain();
    const db::QueryResult flagged = syncWait(
        library.database->select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Duplicate'")));
    state.counters["flagged"] = double(flagged.rows[0][0].integer());
    state.counters["longest_block_ms"] = longestBlock;
    state.counters["longest_own_cpu_ms"] = longestOwn;
    bench::printTarget(
        ("Queue copies check over " + std::to_string(count) + " rows, longest interface-thread block").c_str(), "<= 16",
        longestBlock, "ms");
    bench::printTarget(
        ("Queue copies check over " + std::to_string(count) + " rows, interface thread's own time in one block")
            .c_str(),
        "<= 16", longestOwn, "ms");
}
BENCHMARK(BM_CheckQueueDuplicates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyChosenNames10000Rows(benchmark::State& state)
{
    application();
    Library library;
    library.insert(episodeRows(10000));
    Planner planner;
    int round = 0;
    qint64 updated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<ChosenNameRow> names;
        for (int show = 0; show < 100; ++show)
            names.append(ChosenNameRow{show + 1, QStringLiteral("show"), 1000 + show, std::nullopt,
                                       QStringLiteral("Chosen %1 round %2").arg(show).arg(round)});
        ++round;
        const ChosenNames chosen(names, {});
        ChosenNamesSource source = [chosen](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return chosen; };
        state.ResumeTiming();
        updated = syncWait(applyChosenNamesToQueue(*library.database, source, planner, NamingSettings{}));
    }
    state.counters["rows_updated"] = double(updated);
}
BENCHMARK(BM_ApplyChosenNames10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest interface-thread block, and the most processor time in one
// turn, over every run of a walk.
struct WalkBlocks {
    double wall = 0;
    double cpu = 0;

    void watch(const std::function<void()>& walk)
    {
        bench::BusyWatch watch;
        walk();
        wall = std::max(wall, watch.longestMs());
        cpu = std::max(cpu, watch.longestCpuMs());
    }

    void report(benchmark::State& state, const std::string& what) const
    {
        state.counters["longest_block_ms"] = wall;
        state.counters["longest_own_cpu_ms"] = cpu;
        bench::printTarget((what + ", longest interface-thread block").c_str(), "<= 16", wall, "ms");
        bench::printTarget((what + ", interface thread's own time in one block").c_str(), "<= 16", cpu, "ms");
    }
};

// What a queue needs beside its database when nothing reaches a file or a service.
struct QueueRig {
    PathAccessGuard guard;
    InstantAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    Quiet sink;
};

// Before the watched runs of a walk: one unwatched run, since the first
// statements after a large fill cost more than later ones, then the event
// loop is served until the interface thread stays idle for a while (for at
// most ten seconds), so the fill's aftermath is not counted as the walk's.
void warmUp(const std::function<void()>& walk)
{
    walk();
    for (int i = 0; i < 30; ++i) {
        bench::BusyWatch watch;
        bench::waitFor([] { return false; }, 300);
        if (watch.longestCpuMs() < 2)
            return;
    }
}

qint64 countOf(Library& library, const QString& sql)
{
    return syncWait(library.database->select(sql)).rows[0][0].integer();
}

// The alignment of each folder's episodes on one series after a pass, over
// settled shows whose first candidate names the show: every folder is judged
// in full and nothing moves. Target: no interface-thread block over 16 ms.
void BM_AlignFolderSeries(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    Library library;
    QList<db::MediaItem> rows = episodeRows(count);
    for (db::MediaItem& row : rows)
        row.candidatesJson = QStringLiteral(R"([{"id":%1,"name":"Show %2"}])").arg(*row.tvdbId).arg(*row.tvdbId - 1000);
    library.insert(rows);
    QueueRig rig;
    // Held so that it goes before the drain.
    std::optional<SortbayQueue> held;
    SortbayQueue& queue =
        held.emplace(*library.database, rig.guard, rig.analyser, rig.noContent, rig.lookups, rig.placement, rig.sink);
    const std::function<void()> walk = [&] { syncWait(queue.alignFolderSeries()); };
    warmUp(walk);
    WalkBlocks longest;
    for (auto _ : state)
        longest.watch(walk);
    held.reset();
    drain();
    if (countOf(library, QStringLiteral("SELECT count(*) FROM media_items WHERE status <> 'Ready'")) != 0)
        state.SkipWithError("the alignment moved a settled episode");
    longest.report(state, "Folder alignment over " + std::to_string(count) + " TV rows");
}
BENCHMARK(BM_AlignFolderSeries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The files of one episode's folder offered to a show picked by hand, among
// every TV row of the queue. Target: no interface-thread block over 16 ms.
void BM_RelatedShowGroups(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    Library library;
    library.insert(episodeRows(count));
    // An episode of a show in the middle of the queue; its folder holds 100.
    const qint64 id = countOf(library, QStringLiteral("SELECT min(id) FROM media_items")) + count / 2;
    const QString show = QStringLiteral("Show %1").arg(count / 200);
    int offered = 0;
    const std::function<void()> walk = [&] {
        offered = syncWait(sortbay::relatedShowGroups(*library.database, id, show)).fileCount();
    };
    warmUp(walk);
    WalkBlocks longest;
    for (auto _ : state) {
        longest.watch(walk);
        if (offered != 99) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 files offered").arg(offered)));
            break;
        }
    }
    drain();
    longest.report(state, "Related files of one folder among " + std::to_string(count) + " TV rows");
}
BENCHMARK(BM_RelatedShowGroups)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The naming rules applied again after a rule changed, over a queue of
// settled episodes, which the rules of pictures, music and other files leave
// as they are. Target: no interface-thread block over 16 ms.
void BM_ReapplyNamingRules(benchmark::State& state)
{
    const int count = int(state.range(0));
    application();
    Library library;
    library.insert(episodeRows(count));
    QueueRig rig;
    std::optional<SortbayQueue> held;
    SortbayQueue& queue =
        held.emplace(*library.database, rig.guard, rig.analyser, rig.noContent, rig.lookups, rig.placement, rig.sink);
    int changed = 0;
    const std::function<void()> walk = [&] { changed = syncWait(queue.reapplyNamingRulesToQueue()); };
    warmUp(walk);
    WalkBlocks longest;
    for (auto _ : state) {
        longest.watch(walk);
        if (changed != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 episodes named again").arg(changed)));
            break;
        }
    }
    held.reset();
    drain();
    longest.report(state, "Naming rules applied again over " + std::to_string(count) + " rows");
}
BENCHMARK(BM_ReapplyNamingRules)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace sortbay_bench
