// SPDX-License-Identifier: GPL-3.0-or-later
// The library actions over a real database: a merge of 2,000 episodes into
// one show, and removing 10,000 selected episodes with the longest stretch the
// interface thread was kept busy meanwhile.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/views/LibraryTabRows.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "security/audit/AuditLog.h"
#include "views/library/actions/SeriesRemoval.h"
#include "views/library/actions/ShowMerge.h"
#include "views/library/ui/MoviesTab.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace pel;
using pel::bench::ensureApplication;
using pel::bench::tabActions;

namespace {

// Fills library_episodes with `count` rows for one show and returns once they are stored. The
// paths come from the loop index: for "First", i = 250 gives "/media/tv/First/Season 2/First -
// S2E250.mkv", and the file name is whatever follows the last slash. Numbering starts at 0 on each
// call, so a second call for the same show repeats its paths unless the table was emptied first.
// `matched` decides both the series id and the status, so the two agree in every row.
void insertEpisodes(db::AppDatabase& database, const QString& show, int count, bool matched)
{
    // Captures copies, because the closure is handed to the database worker and should not lean on
    // the caller's `show` reference.
    std::function<int(db::SqliteConnection&)> fill = [show, count, matched](db::SqliteConnection& c) {
        // One transaction around the whole loop; without it SQLite would commit after each INSERT,
        // and filling 10,000 rows would take far longer.
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/media/tv/%1/Season %2/%1 - S%2E%3.mkv").arg(show).arg(i / 100).arg(i);
            c.execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, show_name, "
                                     "series_tvdb_id, match_status, integrity_status, quality_verdict) VALUES (?, ?, "
                                     "'.mkv', ?, ?, ?, 'OK', 'good')"),
                      db::Values{db::Value(path), db::Value(path.section(u'/', -1)), db::Value(show),
                                 matched ? db::Value(qint64(7)) : db::Value(nullptr),
                                 db::Value(matched ? QStringLiteral("Matched") : QStringLiteral("Unknown"))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
}

// Merges two unmatched shows of 1,000 episodes each into a matched one that already holds 10, so
// the target is never empty. The three names must agree with the paths that the reset statement in
// the loop looks for.
void BM_MergeShowsOf2000Episodes(benchmark::State& state)
{
    ensureApplication();
    // Locals are destroyed in reverse order, so the database goes first, then the key store and
    // the temporary folder it was opened with. Keep this order of declaration.
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(bench::scratchDatabaseConnection(dir.path(), store));
    insertEpisodes(database, QStringLiteral("Kept"), 10, true);
    insertEpisodes(database, QStringLiteral("First"), 1000, false);
    insertEpisodes(database, QStringLiteral("Second"), 1000, false);
    ShowMergeServices services;
    services.database = &database;
    int merged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the previous round's merge outside the clock. The show is worked out from
        // file_path, which still holds the name each row was inserted under: a path below
        // /media/tv/First/ gets "First" back, and the ten rows matching neither pattern fall
        // through to "Kept".
        syncWait(database.runStatement(QStringLiteral(
            "UPDATE library_episodes SET show_name = CASE WHEN file_path LIKE '/media/tv/First/%' THEN 'First' WHEN "
            "file_path LIKE '/media/tv/Second/%' THEN 'Second' ELSE 'Kept' END")));
        state.ResumeTiming();
        merged =
            syncWait(mergeShows(services, {QStringLiteral("First"), QStringLiteral("Second")}, QStringLiteral("Kept")))
                .episodes;
    }
    state.counters["episodes"] = merged;
}
// Real time, because the database work runs on a worker and the processor time of the calling
// thread would leave it out.
BENCHMARK(BM_MergeShowsOf2000Episodes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Removing 10,000 selected episodes from the library, each with its Track
// Record entry; "busyMs" is the longest the event loop went without a turn.
void BM_RemoveTenThousandSelectedEpisodes(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(bench::scratchDatabaseConnection(dir.path(), store));
    MemoryPreferences prefs;
    // These live outside the loop: `longest` is the worst gap over all iterations, while `over16`
    // and `turns` add up across them.
    double longest = 0;
    int over16 = 0, turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(database.runStatement(QStringLiteral("DELETE FROM library_episodes")));
        insertEpisodes(database, QStringLiteral("Show"), 10000, true);
        // The ids are read back after each refill rather than assumed, since the rows are new in
        // every iteration.
        const db::QueryResult ids = syncWait(database.select(QStringLiteral("SELECT id FROM library_episodes")));
        QList<qint64> selection;
        for (const db::Values& row : ids.rows)
            selection << row[0].integer();
        state.ResumeTiming();
        // Started afresh in each iteration, after the untimed refill, so the refill never counts
        // as a gap. It also starts before the timer does, so the wait for the first beat is
        // measured too.
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        QTimer beat;
        // A zero interval makes the timer fire whenever the event loop gets round to it, so the
        // time between two beats is how long the thread was held up. Beats at 2, 30 and 34 ms give
        // gaps of 2, 28 and 4: longest 28, one over 16, three turns.
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double gap = double(sinceTurn.nsecsElapsed()) / 1e6;
            longest = std::max(longest, gap);
            over16 += gap > 16 ? 1 : 0;
            ++turns;
            sinceTurn.restart();
        });
        beat.start();
        const std::optional<QString> noFolder;
        const QList<qint64> removed =
            syncWait(removeFromLibrary(database, prefs, LibraryRemovalTable::episode, selection, false, noFolder));
        beat.stop();
        benchmark::DoNotOptimize(removed);
    }
    state.counters["busyMs"] = longest;
    // How many turns came later than 16 ms, of how many: one or two under a
    // loaded machine are the scheduler's, a steady number the work's.
    state.counters["over16"] = over16;
    state.counters["turns"] = turns;
}
// A fixed count, as every iteration also empties and refills 10,000 rows off the clock, which an
// automatically chosen count could repeat many times.
BENCHMARK(BM_RemoveTenThousandSelectedEpisodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same 10,000 episodes removed as the tab removes a series: the rows read
// for their audit, removed with their Track Record entries, and one audit
// entry each in the program's audit log.
void BM_RemoveTenThousandEpisodesWithTheirAudit(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(bench::scratchDatabaseConnection(dir.path(), store));
    MemoryPreferences prefs;
    SeriesRemovalServices services;
    services.database = &database;
    services.preferences = &prefs;
    // As the program writes them: the series' entries in one transaction.
    db::AppDatabase* audited = &database;
    // A coroutine lambda reads its captures through the closure object, so that object must
    // outlive the running task. Here it sits in `services`, which is declared outside the loop and
    // outlives every removal.
    services.auditAll = [audited](QList<RemovalAuditEntry> entries) -> QCoro::Task<> {
        std::function<QCoro::Task<>(db::AppDatabase&)> write = [entries](db::AppDatabase& tx) -> QCoro::Task<> {
            // The log is built on `tx`, the handle the transaction passes in, and not on the outer
            // database, so that its entries belong to that transaction.
            security::AuditLog log(tx);
            for (const RemovalAuditEntry& e : entries) {
                // Named locals stay in the coroutine's frame while record() is suspended. Each
                // entry is awaited before the next begins, which keeps them in the order given.
                const std::optional<QString> target(e.target);
                const std::optional<Json> details(e.details);
                co_await log.record(e.operation, target, details);
            }
        };
        co_await audited->transaction(std::move(write));
    };
    double longest = 0;
    int removed = 0, over16 = 0, turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(database.runStatement(QStringLiteral("DELETE FROM library_episodes")));
        insertEpisodes(database, QStringLiteral("Show"), 10000, true);
        const db::QueryResult ids = syncWait(database.select(QStringLiteral("SELECT id FROM library_episodes")));
        QList<qint64> selection;
        for (const db::Values& row : ids.rows)
            selection << row[0].integer();
        state.ResumeTiming();
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double gap = double(sinceTurn.nsecsElapsed()) / 1e6;
            longest = std::max(longest, gap);
            over16 += gap > 16 ? 1 : 0;
            ++turns;
            sinceTurn.restart();
        });
        beat.start();
        const std::optional<SeriesRemoved> done =
            syncWait(removeSeriesFromLibrary(services, selection, QString(), false));
        beat.stop();
        // A removal that gives no result shows up as -1 in the "episodes" counter, so it can't be
        // mistaken for one that removed 0 rows.
        removed = done ? done->removed : -1;
    }
    state.counters["episodes"] = removed;
    state.counters["busyMs"] = longest;
    state.counters["over16"] = over16;
    state.counters["turns"] = turns;
}
BENCHMARK(BM_RemoveTenThousandEpisodesWithTheirAudit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The show page's selected episodes, all 10,000 of them, removed as the tab
// removes a selection: the rows read for their audit, removed with their Track
// Record entries, and the audit entries written together.
// The interface thread's own processor time so far.
double threadCpuMs()
{
    // The clock belongs to whichever thread calls this. Both callers here run on the interface
    // thread: the benchmark body and the slot of a timer living there. 2 s and 500,000,000 ns come
    // out as 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Measures each turn of the event loop twice, by wall clock and by the thread's own processor
// time. A turn that took 40 ms but computed for 3 counts towards "over16" and puts 40 in "busyMs",
// yet only 3 in "busyCpuMs".
void BM_RemoveTenThousandSelectedEpisodesWithTheirAudit(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(bench::scratchDatabaseConnection(dir.path(), store));
    MemoryPreferences prefs;
    RemoveOrDeleteServices services;
    services.database = &database;
    services.preferences = &prefs;
    db::AppDatabase* audited = &database;
    services.auditAll = [audited](QList<RemovalAuditEntry> entries) -> QCoro::Task<> {
        std::function<QCoro::Task<>(db::AppDatabase&)> write = [entries](db::AppDatabase& tx) -> QCoro::Task<> {
            security::AuditLog log(tx);
            for (const RemovalAuditEntry& e : entries) {
                const std::optional<QString> target(e.target);
                const std::optional<Json> details(e.details);
                co_await log.record(e.operation, target, details);
            }
        };
        co_await audited->transaction(std::move(write));
    };
    double longest = 0, longestCpu = 0;
    int removed = 0, over16 = 0, turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(database.runStatement(QStringLiteral("DELETE FROM library_episodes")));
        insertEpisodes(database, QStringLiteral("Show"), 10000, true);
        const db::QueryResult ids = syncWait(database.select(QStringLiteral("SELECT id FROM library_episodes")));
        // Unlike the plain id lists above, each item names its table as well, because an id alone
        // does not say which library table it belongs to.
        QList<LibrarySelectionItem> selection;
        for (const db::Values& row : ids.rows)
            selection << LibrarySelectionItem{row[0].integer(), LibraryRemovalTable::episode};
        state.ResumeTiming();
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        // The base for the first beat's difference, taken after the refill so that the setup's
        // processor time stays out.
        double cpuAtTurn = threadCpuMs();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double gap = double(sinceTurn.nsecsElapsed()) / 1e6;
            longest = std::max(longest, gap);
            // Read once and used both for this difference and as the next base, so no processor
            // time drops out between two turns.
            const double cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - cpuAtTurn);
            cpuAtTurn = cpu;
            over16 += gap > 16 ? 1 : 0;
            ++turns;
            sinceTurn.restart();
        });
        beat.start();
        const std::optional<int> done = syncWait(removeSelectionFromLibrary(services, selection, QString(), false));
        beat.stop();
        removed = done.value_or(-1);
    }
    state.counters["episodes"] = removed;
    state.counters["busyMs"] = longest;
    // The longest the interface thread itself computed between two turns: the
    // rest of a longer gap is other threads and programs holding its core.
    state.counters["busyCpuMs"] = longestCpu;
    state.counters["over16"] = over16;
    state.counters["turns"] = turns;
}
BENCHMARK(BM_RemoveTenThousandSelectedEpisodesWithTheirAudit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

namespace {

// A change of one film's row in a library of 50,000, from its commit to the
// Movies tab's rebuilt list that shows it. The table is read on the database
// worker; the interface thread only rebuilds the list.
void BM_OneRowChangeReachesTheMoviesTab(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(bench::scratchDatabaseConnection(dir.path(), store));
    std::function<int(db::SqliteConnection&)> fill = [](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 50000; ++i) {
            // 7919 shares no factor with 50,000, so every film gets a different number, in an
            // order unlike the insertion order: i = 0, 1, 7 give 0, 7919, 5433. The rebuilt list
            // therefore doesn't get its titles ready sorted.
            const QString title = QStringLiteral("Film number %1 of the library").arg((i * 7919) % 50000);
            const QString path = QStringLiteral("/media/library/Movies/%1/%2.mkv").arg(i).arg(title);
            c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, title, year, "
                                     "tmdb_id, match_status, match_confidence, video_codec, resolution, genres_json) "
                                     "VALUES (?, ?, '.mkv', ?, ?, ?, 'Matched', 90, 'hevc', '4K', '[\"Drama\"]')"),
                      db::Values{db::Value(path), db::Value(path.section(u'/', -1)), db::Value(title),
                                 db::Value(QString::number(1950 + i % 70)), db::Value(qint64(i))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    // The rows must be in before the tab is made, as the wait below ends only on a full list.
    syncWait(database.onWorker(std::move(fill)));
    views::LibraryTabLinks links = tabActions().tabLinks();
    links.database = &database;
    views::MoviesTab tab(links);
    tab.resize(1280, 720);
    tab.show();
    QEventLoop loaded;
    // Ignores rebuilds that come before all the rows are there. The number must equal the fill's
    // count, since this loop has no time limit. The connection stays for the later rounds, where
    // quitting a loop that isn't running does nothing.
    QObject::connect(&tab, &views::MoviesTab::rebuilt, &loaded, [&] {
        if (tab.films().size() == 50000)
            loaded.quit();
    });
    loaded.exec();
    int round = 0;
    double longestRebuildMs = 0;
    for (auto _ : state) {
        // A new title in each round, so that a list still showing the previous round's title can't
        // pass for the change.
        const QString title = QStringLiteral("Changed title %1").arg(++round);
        QElapsedTimer since;
        bool seen = false;
        QEventLoop shown;
        // Ends the wait only when film 25000 carries this round's title; a rebuild with the old
        // row leaves the loop running. That id must exist in the filled table.
        const QMetaObject::Connection c = QObject::connect(&tab, &views::MoviesTab::rebuilt, &shown, [&] {
            for (const db::FilmListRow& f : tab.films())
                if (f.id == 25000) {
                    seen = f.title == title;
                    break;
                }
            if (seen)
                shown.quit();
        });
        // Committed as the program's writes are, announcing the table's change.
        const std::optional<db::TableUpdate> update(db::TableUpdate{db::tables::libraryMovies, db::UpdateKind::Update});
        syncWait(database.execute(QStringLiteral("UPDATE library_movies SET title = ? WHERE id = 25000"),
                                  db::Values{db::Value(title)}, update));
        // Starts after the write has returned, so the write's own time is left out.
        since.start();
        // Gives up after 5 s, leaving `seen` false for the check below. With the loop as receiver,
        // a timer still pending when the round ends goes away with it.
        QTimer::singleShot(5000, &shown, &QEventLoop::quit);
        shown.exec();
        // Taken off before the rebuild below, so that this round's check can't run inside that
        // measurement.
        QObject::disconnect(c);
        // Manual time is given in seconds: 25,000,000 ns becomes 0.025. What follows in the round
        // is not part of the reported time.
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!seen)
            state.SkipWithError("the change never reached the tab");
        // How long the interface thread spends on one rebuild of 50,000 films.
        QElapsedTimer rebuild;
        rebuild.start();
        // Passes a separate copy of the rows, because the call replaces the list that films()
        // reads from. Making the copy falls within the measured time.
        tab.setFilmRows(QList<db::FilmListRow>(tab.films().cbegin(), tab.films().cend()));
        longestRebuildMs = std::max(longestRebuildMs, double(rebuild.nsecsElapsed()) / 1e6);
    }
    state.counters["rebuildMs"] = longestRebuildMs;
}
// UseManualTime goes with SetIterationTime in the loop; each of the five rounds must set it.
BENCHMARK(BM_OneRowChangeReachesTheMoviesTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
