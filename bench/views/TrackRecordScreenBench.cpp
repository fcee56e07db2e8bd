// SPDX-License-Identifier: GPL-3.0-or-later
// The Track Record screen over a store of 100,000 entries: the first page
// after opening, one filter keystroke, and selecting everything shown.
#include "bench/support/WidgetApplication.h"
#include "bench/support/BenchSupport.h"
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/compliance/FolderRenameService.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/track_record/TrackRecord.h"
#include "tests/support/FixedAllowedRoots.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::track_record_view;

namespace track_record_screen_bench {

// A store holding `count` renames in batches of 50, loaded once.
struct History {
    // The order of the members matters: the services below take pointers and references to the
    // earlier ones, and destruction runs from the last to the first.
    QTemporaryDir dir;
    bench::MemoryKeyStore keys;
    std::unique_ptr<db::AppDatabase> database;
    MemoryPreferences preferences;
    PathAccessGuard guard;
    PathLockRegistry locks;
    std::unique_ptr<FolderRenameService> folderRenames;
    std::unique_ptr<TrackRecord> store;

    explicit History(int count)
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &keys;
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // The guard gets its source of roots before it is asked to load them.
        guard.setRootsSource(test::desktopRoots());
        syncWait(guard.loadAllowedRoots());
        // Entries are one second apart, so 100,000 of them span about 28 hours and, starting 30
        // days back, all lie in the past.
        const QDateTime base = QDateTime::currentDateTime().addDays(-30);
        std::function<void(db::WriteBatch&)> fill = [count, base](db::WriteBatch& batch) {
            for (int i = 0; i < count; ++i) {
                // Entry 12345 is in folder Show 123, becomes S01E45 and belongs to batch-246. A
                // show has 100 entries, so it covers two whole batches.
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
        TrackRecordServices s;
        s.database = database.get();
        s.preferences = &preferences;
        s.guard = &guard;
        s.locks = &locks;
        // Must exist before the undo services, which are given a reference to it.
        folderRenames = std::make_unique<FolderRenameService>(*database, guard);
        s.undoServices = std::make_shared<DatabaseUndoServices>(*database, preferences, locks, *folderRenames);
        store = std::make_unique<TrackRecord>(std::move(s));
        // The entries were written straight to the database, so the store has to read them before
        // a screen is opened on it.
        syncWait(store->reload());
    }
    ~History()
    {
        // The store holds a pointer to the database, so it is let go before the database is
        // closed.
        store.reset();
        database->close();
    }
};

History& history()
{
    bench::widgetApplication();
    // Never deleted, so the destructor does not run among the other statics when the process
    // exits.
    static History* h = new History(100000);
    return *h;
}

TrackRecordScreenLinks links()
{
    TrackRecordScreenLinks l;
    l.store = history().store.get();
    l.preferences = &history().preferences;
    return l;
}

// Opening: the screen built, filtered, grouped and its first page painted.
void BM_TrackRecordScreenFirstPage(benchmark::State& state)
{
    // Called for its side effect: the first call builds the history, which would otherwise count
    // towards the first iteration.
    links();
    for (auto _ : state) {
        TrackRecordScreen screen(links());
        screen.resize(1280, 720);
        screen.show();
        QApplication::processEvents();
        // Grabbing renders the whole screen into a pixmap, so painting is part of the measure.
        // Destroying the screen at the end of the iteration is timed too.
        benchmark::DoNotOptimize(screen.grab());
    }
}
BENCHMARK(BM_TrackRecordScreenFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

// One keystroke in the search box: a new query, the rows rebuilt.
void BM_TrackRecordFilterKeystroke(benchmark::State& state)
{
    TrackRecordScreen screen(links());
    screen.resize(1280, 720);
    screen.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Starts from the screen's current filter, so only the query changes.
        TrackRecordListFilter f = screen.filter();
        // The two queries alternate, beginning with "show 12", so no iteration sets the query that
        // is already in place.
        f.query = (i++ % 2) ? QStringLiteral("show 1") : QStringLiteral("show 12");
        screen.setFilter(f);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TrackRecordFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

// Select all over every shown entry, members of closed groups included.
void BM_TrackRecordSelectAll(benchmark::State& state)
{
    TrackRecordScreen screen(links());
    screen.resize(1280, 720);
    screen.show();
    QApplication::processEvents();
    for (auto _ : state) {
        screen.selectAllShown();
        QApplication::processEvents();
        // Clearing is left out of the timing but is needed, so that each pass selects from
        // nothing. Its events are handled before the clock resumes, or their cost would fall into
        // the next pass.
        state.PauseTiming();
        screen.clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackRecordSelectAll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace track_record_screen_bench
