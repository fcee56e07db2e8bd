// SPDX-License-Identifier: GPL-3.0-or-later
// Hot paths of the library database on real SQLCipher files.
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"

#include "bench/support/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVarLengthArray>

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <ctime>
#include <random>
#include <string>

using namespace pel;
using namespace pel::db;

namespace {

using pel::bench::application;
using pel::bench::MemoryKeyStore;

struct BenchDatabase {
    QTemporaryDir dir;
    MemoryKeyStore store;
    std::unique_ptr<AppDatabase> db;

    BenchDatabase() { reopen(); }
    ~BenchDatabase() { db->close(); }
    void reopen()
    {
        if (db)
            db->close();
        DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        db = std::make_unique<AppDatabase>(createLazyDatabaseConnection(config));
    }
};

// An episode row with every one of its 45 columns filled.
LibraryEpisode fullEpisode(int i)
{
    LibraryEpisode e;
    e.filePath = QStringLiteral("/media/tv/Show %1/Season 01/Show - S01E%2.mkv").arg(i / 100).arg(i % 100);
    e.displayPath = e.filePath;
    e.fileName = QStringLiteral("Show - S01E%1.mkv").arg(i % 100);
    e.extension = QStringLiteral("mkv");
    e.seriesTmdbId = 1000 + i / 100;
    e.seriesTvdbId = 80000 + i / 100;
    e.showName = QStringLiteral("Show %1").arg(i / 100);
    e.season = 1;
    e.episode = i % 100;
    e.episodeTitle = QStringLiteral("Episode title %1").arg(i);
    e.resolution = QStringLiteral("1080p");
    e.fileSize = 1'500'000'000 + i;
    e.fileHash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    e.fileIdentity = QStringLiteral("2049:%1").arg(i);
    e.linkCount = 1;
    e.tracksJson = QStringLiteral("[{\"type\":\"video\",\"codec\":\"h264\"},{\"type\":\"audio\",\"lang\":\"eng\"}]");
    e.frameRate = 23.976;
    e.hasSubtitle = true;
    e.subtitleLanguage = QStringLiteral("eng");
    e.subtitlePath = e.filePath + QStringLiteral(".srt");
    e.matchStatus = QStringLiteral("Matched");
    e.suggestedName = e.fileName;
    e.matchNotes = QStringLiteral("title and year");
    e.matchConfidence = 92;
    e.matchSource = QStringLiteral("auto");
    e.integrityHash = e.fileHash;
    e.integrityStatus = QStringLiteral("OK");
    e.integrityDetail = QStringLiteral("none");
    const QDateTime now = QDateTime::currentDateTime();
    e.integrityCheckedAt = now;
    e.fileDataCheckedAt = now;
    e.videoCodec = QStringLiteral("h264");
    e.audioCodec = QStringLiteral("aac");
    e.audioChannels = 6;
    e.isHdr = false;
    e.hdrFormat = QStringLiteral("none");
    e.bitrateKbps = 8000;
    e.qualityVerdict = QStringLiteral("good");
    e.qualityScore = 0.9;
    e.addedAt = now;
    e.fileCreatedAt = now;
    e.fileModifiedAt = now;
    e.serverSource = QStringLiteral("plex");
    e.isMissing = false;
    e.removalDueAt = now;
    return e;
}

void fill(AppDatabase& db, int rows, int from = 0)
{
    QList<LibraryEpisode> batch;
    for (int i = from; i < from + rows; ++i) {
        batch << fullEpisode(i);
        if (batch.size() == 2000 || i == from + rows - 1) {
            syncWait(db.saveLibraryEpisodes(batch));
            batch.clear();
        }
    }
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

static void BM_SaveLibraryEpisodes(benchmark::State& state)
{
    application();
    BenchDatabase b;
    syncWait(b.db->runStatement(QStringLiteral("SELECT 1")));  // the opening is not part of a save
    const int batchSize = int(state.range(0));
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<LibraryEpisode> rows;
        for (int i = 0; i < batchSize; ++i)
            rows << fullEpisode(next++);
        state.ResumeTiming();
        syncWait(b.db->saveLibraryEpisodes(rows));
    }
    state.SetItemsProcessed(state.iterations() * batchSize);
}
// Enough batches that the growing table, not the first few pages, sets the rate.
BENCHMARK(BM_SaveLibraryEpisodes)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_ReloadAllEpisodes(benchmark::State& state)
{
    application();
    BenchDatabase b;
    fill(*b.db, int(state.range(0)));
    double callerMs = 0;
    double dropMs = 0;
    for (auto _ : state) {
        double dropStart = 0;
        {
            std::function<QCoro::Task<QList<LibraryEpisode>>(AppDatabase&)> readAll =
                [](AppDatabase& d) -> QCoro::Task<QList<LibraryEpisode>> { co_return co_await d.allLibraryEpisodes(); };
            const double before = threadCpuMs();
            const QList<LibraryEpisode> rows = syncWait(b.db->runOffMainIsolate(std::move(readAll)));
            callerMs += threadCpuMs() - before;
            benchmark::DoNotOptimize(rows.size());
            state.PauseTiming();
            dropStart = threadCpuMs();
        }
        // Dropping the rows is the holder's work, whenever it lets them go
        // (here, with the last watcher of the result): counted apart, so that
        // it does not land in the next reload.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dropMs += threadCpuMs() - dropStart;
        state.ResumeTiming();
    }
    state.counters["caller_cpu_ms"] = callerMs / double(state.iterations());
    state.counters["caller_drop_ms"] = dropMs / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReloadAllEpisodes)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {

// The connection's page-cache misses since the last call (each one a page
// read and decrypted).
qint64 takeCacheMisses(AppDatabase& db)
{
    std::function<qint64(SqliteConnection&)> take = [](SqliteConnection& c) {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
        return qint64(current);
    };
    return syncWait(db.onWorker(std::move(take)));
}

// Empties the connection's page cache, so that the next read decrypts every page.
void dropPageCache(AppDatabase& db)
{
    std::function<void(SqliteConnection&)> drop = [](SqliteConnection& c) { sqlite3_db_release_memory(c.handle()); };
    syncWait(db.onWorker(std::move(drop)));
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// One whole reload as the library views make it: its wall time and the
// processor time of every thread, in ms.
struct ReloadTime {
    double wallMs = 0;
    double cpuMs = 0;
};
ReloadTime timedReload(AppDatabase& db, int expected, bool& complete)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    ReloadTime t;
    {
        std::function<QCoro::Task<QList<LibraryEpisode>>(AppDatabase&)> readAll =
            [](AppDatabase& d) -> QCoro::Task<QList<LibraryEpisode>> { co_return co_await d.allLibraryEpisodes(); };
        QList<LibraryEpisode> rows = syncWait(db.runOffMainIsolate(std::move(readAll)));
        t.wallMs = double(clock.nsecsElapsed()) / 1e6;
        t.cpuMs = processCpuMs() - cpuBefore;
        complete = rows.size() == expected;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

}  // namespace

// The whole reload at 10,000, 50,000 and 100,000 rows of one table, the rows
// let go outside the clock: its time per row should not grow with the table.
// Like for like is a reload from an empty page cache at each size (every page
// read and decrypted: the work per row). The best of three reads in a row is
// printed too, each finding the table's pages in the cache, which grows with
// the file: at 100k rows the table is larger than the cache's floor.
static void BM_EpisodeReloadGrowth(benchmark::State& state)
{
    application();
    BenchDatabase b;
    const std::vector<int> sizes = {10000, 50000, 100000};
    // Per row, best of three: wall and processor time (µs), pages decrypted.
    struct PerRow {
        double wallUs = 1e18;
        double cpuUs = 1e18;
        double misses = 0;
    };
    std::vector<PerRow> cold(sizes.size());
    std::vector<PerRow> warm(sizes.size());
    for (auto _ : state) {
        int filled = 0;
        for (size_t k = 0; k < sizes.size(); ++k) {
            fill(*b.db, sizes[k] - filled, filled);
            filled = sizes[k];
            const double rows = sizes[k];
            bool complete = true;
            const auto measure = [&](PerRow& into, bool emptyCacheFirst) {
                if (emptyCacheFirst)
                    dropPageCache(*b.db);
                takeCacheMisses(*b.db);
                const ReloadTime t = timedReload(*b.db, sizes[k], complete);
                into.wallUs = std::min(into.wallUs, t.wallMs * 1e3 / rows);
                into.cpuUs = std::min(into.cpuUs, t.cpuMs * 1e3 / rows);
                into.misses = double(takeCacheMisses(*b.db)) / rows;
            };
            for (int round = 0; round < 3 && complete; ++round)
                measure(cold[k], true);
            for (int round = 0; round < 3 && complete; ++round)
                measure(warm[k], false);
            if (!complete) {
                state.SkipWithError("the reload missed rows");
                return;
            }
        }
    }
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string size = std::to_string(sizes[k] / 1000) + "k";
        state.counters["cold_us_per_row_" + size] = cold[k].wallUs;
        state.counters["cold_cpu_us_per_row_" + size] = cold[k].cpuUs;
        state.counters["cold_pages_per_row_" + size] = cold[k].misses;
        state.counters["warm_us_per_row_" + size] = warm[k].wallUs;
        state.counters["warm_cpu_us_per_row_" + size] = warm[k].cpuUs;
        state.counters["warm_pages_per_row_" + size] = warm[k].misses;
    }
    bench::printTarget("Episode reload from an empty page cache, time per row at 100k against 50k", "<= 1.15",
                       cold[2].wallUs / cold[1].wallUs, "x");
    bench::printTarget("Episode reload from an empty page cache, time per row at 50k against 10k", "<= 1.15",
                       cold[1].wallUs / cold[0].wallUs, "x");
    bench::printTarget("Episode reload again at once (from the page cache), per row at 100k against 50k", "<= 1.15",
                       warm[2].wallUs / warm[1].wallUs, "x");
    bench::printTarget("Episode reload again at once (from the page cache), per row at 50k against 10k", "<= 1.15",
                       warm[1].wallUs / warm[0].wallUs, "x");
}
BENCHMARK(BM_EpisodeReloadGrowth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_EpisodeByPath(benchmark::State& state)
{
    application();
    BenchDatabase b;
    fill(*b.db, 10000);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 9999);
    for (auto _ : state) {
        const QString path = fullEpisode(pick(rng)).filePath;
        benchmark::DoNotOptimize(syncWait(b.db->episodeByPath(path)));
    }
}
BENCHMARK(BM_EpisodeByPath)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_OpenAtVersion54(benchmark::State& state)
{
    application();
    BenchDatabase b;
    fill(*b.db, 1000);
    for (auto _ : state) {
        b.reopen();
        syncWait(b.db->runStatement(QStringLiteral("SELECT 1")));
    }
}
BENCHMARK(BM_OpenAtVersion54)->Unit(benchmark::kMillisecond);

// The same rows written straight through the worker's connection, without
// records: separates SQLite's share from the record conversions'.
static void BM_SaveEpisodesRawStatements(benchmark::State& state)
{
    application();
    BenchDatabase b;
    syncWait(b.db->runStatement(QStringLiteral("SELECT 1")));
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<QString, Values>> statements;
        for (int i = 0; i < 1000; ++i) {
            const ColumnMap map = fullEpisode(next++).toCompanion().columnValues();
            statements.emplace_back(
                insertSql(QStringLiteral("library_episodes"), map.presentColumns(), InsertMode::OrIgnore),
                map.presentValues());
        }
        state.ResumeTiming();
        std::function<void(SqliteConnection&)> run = [&statements](SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            for (const auto& [sql, args] : statements)
                c.execute(sql, args);
            c.execute(QStringLiteral("COMMIT"));
        };
        syncWait(b.db->onWorker(std::move(run)));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SaveEpisodesRawStatements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The reload's parts on the worker: stepping the rows alone, and turning them
// into records without keeping them.
static void BM_StepAllEpisodeRows(benchmark::State& state)
{
    application();
    BenchDatabase b;
    fill(*b.db, int(state.range(0)));
    const bool convert = state.range(1) != 0;
    for (auto _ : state) {
        std::function<qint64(SqliteConnection&)> run = [convert](SqliteConnection& c) {
            qint64 seen = 0;
            c.queryEach(QStringLiteral("SELECT * FROM \"library_episodes\""), {},
                        [&seen, convert](const QStringList& labels, const Values& values) {
                            if (convert)
                                seen += LibraryEpisode::readRow(labels, values).id;
                            else
                                seen += qint64(values.size());
                        });
            return seen;
        };
        benchmark::DoNotOptimize(syncWait(b.db->onWorker(std::move(run))));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepAllEpisodeRows)
    ->ArgsProduct({{50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The batch save against the same loop written straight on SQLite, over the
// same encrypted database and table: one prepared insert of every column but
// the id, each row's values bound and stepped, in one transaction, both from
// the same kind of records (the loop turns each into its values too, as any
// writer of these rows must). The two take turns on one growing table, so
// neither meets a smaller one. Target: the save at least 0.9 of the loop's rate.
static void BM_BatchSaveAgainstTheSameLoop(benchmark::State& state)
{
    application();
    BenchDatabase b;
    syncWait(b.db->runStatement(QStringLiteral("SELECT 1")));
    const int batchSize = 1000;
    QStringList columns;
    for (const ColumnDescriptor& c : LibraryEpisode::table().columns)
        if (QLatin1String(c.name) != QLatin1String("id"))
            columns << QString::fromUtf8(c.name);
    const QByteArray sql = insertSql(QStringLiteral("library_episodes"), columns, InsertMode::OrIgnore).toUtf8();
    int next = 0;
    qint64 saveNs = 0;
    qint64 loopNs = 0;
    // Prepared once, as the save keeps its statement, and finalised on the worker.
    sqlite3_stmt* insert = nullptr;
    // The log is written back before each write, outside the clock: otherwise
    // the write that crosses the log's limit pays for the others' pages too.
    const auto checkpoint = [&b] { syncWait(b.db->runStatement(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))); };
    const auto saveRows = [&](QList<LibraryEpisode> rows) {
        checkpoint();
        QElapsedTimer clock;
        clock.start();
        syncWait(b.db->saveLibraryEpisodes(std::move(rows)));
        saveNs += clock.nsecsElapsed();
    };
    const auto loopRows = [&](QList<LibraryEpisode> rows) {
        checkpoint();
        QElapsedTimer clock;
        clock.start();
        std::function<void(SqliteConnection&)> run = [&sql, &insert, rows = std::move(rows)](SqliteConnection& c) {
            sqlite3* h = c.handle();
            if (!insert && sqlite3_prepare_v3(h, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &insert,
                                              nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(h));
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            QVarLengthArray<QByteArray, 48> texts;
            for (const LibraryEpisode& r : rows) {
                const std::vector<Value> values = r.toValues();
                texts.clear();
                for (int i = 1; i < int(values.size()); ++i) {
                    const Value& v = values[size_t(i)];
                    if (v.isNull()) {
                        sqlite3_bind_null(insert, i);
                    } else if (v.isInteger()) {
                        sqlite3_bind_int64(insert, i, v.integer());
                    } else if (v.isReal()) {
                        sqlite3_bind_double(insert, i, v.real());
                    } else if (v.isText()) {
                        texts.append(v.text().toUtf8());
                        sqlite3_bind_text64(insert, i, texts.back().constData(), sqlite3_uint64(texts.back().size()),
                                            SQLITE_STATIC, SQLITE_UTF8);
                    } else {
                        sqlite3_bind_blob64(insert, i, v.blob().constData(), sqlite3_uint64(v.blob().size()),
                                            SQLITE_TRANSIENT);
                    }
                }
                if (sqlite3_step(insert) != SQLITE_DONE)
                    throw std::runtime_error(sqlite3_errmsg(h));
                sqlite3_reset(insert);
            }
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        };
        syncWait(b.db->onWorker(std::move(run)));
        loopNs += clock.nsecsElapsed();
    };
    const auto fresh = [&next, batchSize] {
        QList<LibraryEpisode> rows;
        for (int i = 0; i < batchSize; ++i)
            rows << fullEpisode(next++);
        return rows;
    };
    int turn = 0;
    for (auto _ : state) {
        // Each from rows made just before it, and in turn about, so that
        // neither always writes after the other.
        if (turn++ % 2 == 0) {
            saveRows(fresh());
            loopRows(fresh());
        } else {
            loopRows(fresh());
            saveRows(fresh());
        }
    }
    std::function<void(SqliteConnection&)> finalize = [&insert](SqliteConnection&) { sqlite3_finalize(insert); };
    syncWait(b.db->onWorker(std::move(finalize)));
    const double rows = double(state.iterations()) * batchSize;
    const QueryResult stored = syncWait(b.db->select(QStringLiteral("SELECT count(*) FROM library_episodes")));
    if (stored.rows.empty() || stored.rows[0][0].integer() != qint64(2 * rows))
        state.SkipWithError("a save or the loop left rows out");
    state.counters["save_rows_per_s"] = rows / (double(saveNs) / 1e9);
    state.counters["loop_rows_per_s"] = rows / (double(loopNs) / 1e9);
    bench::printTarget("Batch save of episodes against the same loop on SQLCipher", ">= 0.90",
                       double(loopNs) / double(saveNs), "x");
}
BENCHMARK(BM_BatchSaveAgainstTheSameLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
