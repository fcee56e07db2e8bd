// SPDX-License-Identifier: GPL-3.0-or-later
// Backups of a 100,000-row library on an encrypted database: a backup
// encrypted with a recovery key, a restore of it (the backup of the library
// as it was included), and reading a backup's manifest.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/BackupPruning.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/backup/RestoreJob.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace backup_bench {

// Measures writing, restoring and inspecting backups against one filled database that all three
// benchmarks share. The first to run builds it through world(), before its timed loop, so the
// inserts are never part of a result. Restore and manifest reading also make their own backup
// before timing starts, so neither relies on the other benchmarks having run.
constexpr int kRows = 100000;
// Backups are written and reopened with this same text, and the writer's key callback returns it
// too. A different key on one side would break the restore benchmark.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

// Even rows are episodes, odd ones films, with the columns a scan fills.
struct World {
    // Declaration order matters, as members are destroyed in reverse: the writer goes first, then
    // the database and preferences it points to, and last the folder holding the files.
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    MemoryPreferences prefs;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<backup::LibraryBackupWriter> writer;

    World()
    {
        bench::application();
        database = std::make_unique<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        syncWait(TextPreference("vtb_backup_folder").store(prefs, dir.filePath(QStringLiteral("backups"))));
        std::function<int(db::SqliteConnection&)> fill = [](db::SqliteConnection& c) {
            // One transaction around the whole loop makes SQLite commit once instead of once per
            // insert, which would make the setup far slower.
            c.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < kRows; ++i) {
                // The running number keeps each path distinct, while i / 100 puts a hundred rows
                // under each show. Row 250 is even, so it becomes an episode at /media/Show
                // 2/Season 1/file 250.mkv.
                const QString path = QStringLiteral("/media/Show %1/Season 1/file %2.mkv").arg(i / 100).arg(i);
                c.execute(QStringLiteral("INSERT INTO ") +
                              (i % 2 == 0 ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                              QStringLiteral(" (file_path, file_name, extension, file_size, resolution, video_codec, "
                                             "audio_codec, added_at, match_status, integrity_status, quality_verdict) "
                                             "VALUES (?, ?, '.mkv', ?, '1080p', 'hevc', 'aac', 1700000000, 'Matched', "
                                             "'Unknown', 'good')"),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1)), db::Value(qint64(i) * 1000)});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        // Waits for the inserts to finish, so no benchmark can start on a partly filled library.
        syncWait(database->onWorker(std::move(fill)));
        backup::LibraryBackupWriter::Dependencies deps;
        deps.database = database.get();
        deps.preferences = &prefs;
        deps.databaseKeyText = []() -> QCoro::Task<std::optional<QString>> { co_return kKey; };
        writer = std::make_unique<backup::LibraryBackupWriter>(std::move(deps));
    }
    ~World() { database->close(); }
    QString backUp()
    {
        return syncWait(
            writer->writeBackup(dir.filePath(QStringLiteral("made")), kKey, std::nullopt, BackupTrigger::manual));
    }
};

World& world()
{
    // Built on the first call and kept until the program exits, when the destructor closes the
    // database.
    static World w;
    return w;
}

void BackUpOneHundredThousandRowsEncrypted(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.backUp());
}
BENCHMARK(BackUpOneHundredThousandRowsEncrypted)->Unit(benchmark::kMillisecond)->Iterations(3);

void RestoreOneHundredThousandRows(benchmark::State& state)
{
    World& w = world();
    const QString made = w.backUp();
    const backup::BackupFileRef ref = *backup::findExportInFolder(made);
    for (auto _ : state) {
        // The job takes the document by move, so each pass has to open the file again. The
        // reported time therefore covers opening the backup as well as restoring it.
        backup::LibraryExportDocument document = syncWait(backup::openBackupFile(ref, kKey));
        backup::RestoreJobLinks links;
        links.database = w.database.get();
        links.backups = w.writer.get();
        links.preferences = &w.prefs;
        links.appDataFolder = w.dir.path();
        benchmark::DoNotOptimize(syncWait(backup::runRestoreJob(links, std::move(document), ref)));
    }
}
BENCHMARK(RestoreOneHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenABackupsManifest(benchmark::State& state)
{
    World& w = world();
    const QString made = w.backUp();
    // No key is passed here, unlike when the whole backup is opened for a restore.
    for (auto _ : state)
        benchmark::DoNotOptimize(backup::readBackupManifest(made));
}
BENCHMARK(OpenABackupsManifest)->Unit(benchmark::kMillisecond);

}  // namespace backup_bench
