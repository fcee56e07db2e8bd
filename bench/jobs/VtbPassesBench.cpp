// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser's duplicate-path clean-up over a large library: 100,000
// episode rows of which 1,000 paths are held twice. Every iteration puts the
// 1,000 second rows back and lets the pass remove them.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/vestibra/VtbController.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pel;

namespace vtb_passes_bench {

constexpr int kRows = 100000;
constexpr int kRepeated = 1000;

// Distinct paths first, then the 1,000 second rows of the first 1,000 paths (newer, so the originals go).
void insertRows(db::AppDatabase& database, int from, int to, bool duplicates)
{
    std::function<int(db::SqliteConnection&)> fill = [from, to, duplicates](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = from; i < to; ++i) {
            const QString path =
                QStringLiteral("/media/tv/Show %1/Season 1/Show %1 - S01E%2.mkv").arg(i / 20).arg(i % 20);
            c.execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, added_at, "
                                     "match_status, integrity_status, quality_verdict) VALUES (?, ?, '.mkv', ?, "
                                     "'Matched', 'OK', 'good')"),
                      db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                 db::Value(qint64(duplicates ? 2000000000 : 1700000000 + i))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
}

void DedupeDuplicatePaths100kRows1000Repeated(benchmark::State& state)
{
    bench::application();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    // The schema keeps paths unique; the pass is for databases that lost those indexes.
    syncWait(database.runStatement(QStringLiteral("DROP INDEX IF EXISTS idx_library_episodes_file_path_unique")));
    insertRows(database, 0, kRows - kRepeated, false);
    MemoryPreferences prefs;
    VtbServices services;
    services.database = &database;
    services.preferences = &prefs;
    auto controller = std::make_unique<VtbController>(std::move(services));
    for (auto _ : state) {
        state.PauseTiming();
        insertRows(database, 0, kRepeated, true);
        prefs.values.clear();
        state.ResumeTiming();
        const int removed = syncWait(controller->dedupeDuplicatePaths());
        if (removed != kRepeated)
            state.SkipWithError("unexpected number of rows removed");
    }
    controller.reset();
    database.close();
}
BENCHMARK(DedupeDuplicatePaths100kRows1000Repeated)->Unit(benchmark::kMillisecond);

}  // namespace vtb_passes_bench
