// SPDX-License-Identifier: GPL-3.0-or-later
// Smart purge over 100,000 film rows on real (empty) files in 100 folders:
// the detection pass when every file is in place, and the matching of 1,000
// files moved into another folder under their own names.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/SmartPurge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace smart_purge_bench {

constexpr int kRows = 100000;
constexpr int kMoved = 1000;

struct World {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    MemoryPreferences prefs;
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<SmartPurgeService> service;
    QString root;
    bool ready = false;

    QString pathOf(int i) const { return root + QStringLiteral("/Folder %1/Film %2 (2001).mkv").arg(i / 1000).arg(i); }

    World()
    {
        bench::application();
        root = dir.filePath(QStringLiteral("library"));
        for (int f = 0; f < kRows / 1000; ++f)
            QDir().mkpath(root + QStringLiteral("/Folder %1").arg(f));
        QDir().mkpath(root + QStringLiteral("/Moved"));
        for (int i = 0; i < kRows; ++i) {
            QFile file(pathOf(i));
            if (!file.open(QIODevice::WriteOnly))
                return;
        }
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        const QString rootPath = root;
        std::function<int(db::SqliteConnection&)> fill = [this, rootPath](db::SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            c.execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"),
                      db::Values{db::Value(rootPath)});
            for (int i = 0; i < kRows; ++i) {
                const QString path = pathOf(i);
                c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, file_size, "
                                         "title, added_at) VALUES (?, ?, '.mkv', 0, ?, 1700000000)"),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                     db::Value(QStringLiteral("Film %1").arg(i))});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        syncWait(database->onWorker(std::move(fill)));
        SmartPurgeLinks links;
        links.database = database;
        links.preferences = &prefs;
        service = std::make_unique<SmartPurgeService>(links);
        ready = true;
    }
    ~World()
    {
        if (database)
            database->close();
    }
    // The first 1,000 files move to another folder; their rows stay behind.
    void moveFiles()
    {
        for (int i = 0; i < kMoved; ++i)
            QFile::rename(pathOf(i), root + QStringLiteral("/Moved/") + pathOf(i).section(u'/', -1));
    }
    void pointRowsBack()
    {
        std::function<int(db::SqliteConnection&)> back = [this](db::SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < kMoved; ++i)
                c.execute(QStringLiteral("UPDATE library_movies SET file_path = ? WHERE title = ?"),
                          db::Values{db::Value(pathOf(i)), db::Value(QStringLiteral("Film %1").arg(i))});
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        syncWait(database->onWorker(std::move(back)));
    }
};

World& world()
{
    static World w;
    return w;
}

void MissingEntryDetectionOver100kRows(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("could not lay out the library");
        return;
    }
    for (auto _ : state) {
        const SmartPurgeResult r = syncWait(w.service->smartPurge());
        benchmark::DoNotOptimize(r.total());
    }
}
BENCHMARK(MissingEntryDetectionOver100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void SmartPurgeMatches1000MovedAmong100kRows(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("could not lay out the library");
        return;
    }
    w.moveFiles();
    qsizetype repointed = 0;
    for (auto _ : state) {
        const SmartPurgeResult r = syncWait(w.service->smartPurge());
        repointed = r.repointed.size();
        state.PauseTiming();
        w.pointRowsBack();
        state.ResumeTiming();
    }
    state.counters["repointed"] = double(repointed);
}
BENCHMARK(SmartPurgeMatches1000MovedAmong100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace smart_purge_bench
