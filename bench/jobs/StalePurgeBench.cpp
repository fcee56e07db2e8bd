// SPDX-License-Identifier: GPL-3.0-or-later
// The stale-entry purge over 100,000 library rows on real folders: 80,000
// files present, 10,000 gone, 10,000 on a drive that cannot be reached. Once
// the choice alone (rows and existence known), once the whole purge on an
// encrypted database (read, existence checks, choice, deletion).

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/vestibra/VtbController.h"
#include "tests/library/storage/StorageTestSources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace stale_purge_bench {

constexpr int kRows = 100000;
constexpr int kGone = 10000;
constexpr int kUnreachable = 10000;

// Row i: the first kUnreachable rows lie on the unplugged drive, the next
// kGone have no file, the rest have one. Even rows are episodes, odd ones films.
struct Library {
    QTemporaryDir dir;
    QString present;
    QString unplugged;
    QList<QString> paths;

    Library()
    {
        present = dir.filePath(QStringLiteral("library"));
        unplugged = dir.filePath(QStringLiteral("unplugged"));
        for (int i = 0; i < kRows; ++i) {
            const QString folder = QStringLiteral("/Show %1/").arg(i / 100);
            const QString name = QStringLiteral("file %1.mkv").arg(i);
            if (i < kUnreachable) {
                paths << unplugged + folder + name;
                continue;
            }
            paths << present + folder + name;
            if (i < kUnreachable + kGone)
                continue;
            if (i % 100 == 0 || i == kUnreachable + kGone)
                QDir().mkpath(present + folder);
            QFile f(paths.last());
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write the library's files");
        }
    }
    bool isEpisode(int i) const { return i % 2 == 0; }
};

Library& library()
{
    static Library lib;
    return lib;
}

void refresh(StorageHealth& health, test::LibraryRootsOnly& sources)
{
    sources.roots = {library().present, library().unplugged};
    syncWait(health.run(sources));
}

void StalePurgeChoiceOver100kRows(benchmark::State& state)
{
    bench::application();
    Library& lib = library();
    StorageHealth health;
    test::LibraryRootsOnly sources;
    refresh(health, sources);
    QList<PathAndId> episodes;
    QList<PathAndId> films;
    QSet<QString> present;
    for (int i = 0; i < kRows; ++i) {
        (lib.isEpisode(i) ? episodes : films).push_back({lib.paths[i], i + 1});
        if (i >= kUnreachable + kGone)
            present.insert(lib.paths[i]);
    }
    for (auto _ : state) {
        const StaleEntryChoice choice = chooseStaleEntries(episodes, films, present, &health);
        if (choice.episodeIds.size() + choice.movieIds.size() != kGone || choice.skipped.total() != kUnreachable)
            state.SkipWithError("wrong choice");
        benchmark::DoNotOptimize(choice);
    }
}
BENCHMARK(StalePurgeChoiceOver100kRows)->Unit(benchmark::kMillisecond);

void WholeStalePurgeOver100kRows(benchmark::State& state)
{
    bench::application();
    Library& lib = library();
    QTemporaryDir dbDir;
    bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dbDir.path(), store));
    const auto insert = [&](int from, int to) {
        QList<QString> paths = lib.paths;
        std::function<int(db::SqliteConnection&)> fill = [paths, from, to](db::SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            for (int i = from; i < to; ++i) {
                c.execute(QStringLiteral("INSERT INTO ") +
                              (i % 2 == 0 ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                              QStringLiteral(" (file_path, file_name, extension, match_status, integrity_status, "
                                             "quality_verdict) VALUES (?, ?, '.mkv', 'Unknown', 'Unknown', 'unknown')"),
                          db::Values{db::Value(paths[i]), db::Value(paths[i].section(u'/', -1))});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        syncWait(database.onWorker(std::move(fill)));
    };
    insert(0, kRows);
    MemoryPreferences prefs;
    StorageHealth health;
    test::LibraryRootsOnly sources;
    refresh(health, sources);
    VtbServices v;
    v.database = &database;
    v.preferences = &prefs;
    v.storageHealth = &health;
    v.storageSources = &sources;
    VtbController controller(std::move(v));
    for (auto _ : state) {
        const int removed = syncWait(controller.purgeStaleEntries());
        state.PauseTiming();
        if (removed != kGone)
            state.SkipWithError("wrong count");
        insert(kUnreachable, kUnreachable + kGone);
        state.ResumeTiming();
    }
    database.close();
}
BENCHMARK(WholeStalePurgeOver100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace stale_purge_bench
