// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "security/audit/AuditLog.h"
#include "security/lock/PinService.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::db;
using pel::bench::application;
using pel::bench::MemoryKeyStore;

// One submitted entry: the salted PBKDF2 of 100,000 rounds and the compare.
static void BM_VerifyPin(benchmark::State& state)
{
    application();
    MemoryKeyStore store;
    MemoryPreferences prefs;
    security::PinService pins(store, prefs);
    // The PIN is set once, outside the timing. The entry tried below differs in its last digit, so
    // every pass measures a wrong entry.
    syncWait(pins.setPin(QStringLiteral("482913")));
    for (auto _ : state)
        benchmark::DoNotOptimize(syncWait(pins.verifyPin(QStringLiteral("482914"))));
}
BENCHMARK(BM_VerifyPin)->Unit(benchmark::kMillisecond)->UseRealTime();

// The audit panel's load: the newest 200 of 100,000 entries under an
// operation filter and a date range.
static void BM_AuditPanelQuery(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    MemoryKeyStore store;
    AppDatabase db(pel::bench::scratchDatabaseConnection(dir.path(), store));
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    const QStringList ops{QStringLiteral("rename"), QStringLiteral("delete"), QStringLiteral("pin_change"),
                          QStringLiteral("move")};
    const int rows = int(state.range(0));
    // All rows go in as one batch, not as 100,000 separate writes. The lambda uses local variables
    // by reference, which holds because syncWait does not return before the batch is done.
    syncWait(db.batch([&](WriteBatch& b) {
        for (int i = 0; i < rows; ++i) {
            AuditLogEntriesCompanion c;
            // One entry per minute makes 100,000 rows span a little over 69 days, so the range
            // from day 10 to day 60 lies inside the data.
            c.timestamp = start.addSecs(i * 60);
            // The four operations take turns, so every fourth row is a rename.
            c.operation = ops[i % ops.size()];
            c.targetPath = QStringLiteral("/media/tv/Show %1/Season 1/Episode %2.mkv").arg(i / 100).arg(i % 100);
            c.details = QStringLiteral(R"({"from":"a","to":"b"})");
            b.insert(c);
        }
    }));
    security::AuditLog log(db);
    // These 50 days hold about 72,000 entries, some 18,000 of them renames, far more than the 200
    // asked for.
    const QDateTime from = start.addDays(10);
    const QDateTime until = start.addDays(60);
    for (auto _ : state) {
        const QList<AuditLogEntry> got = syncWait(log.query(200, QStringLiteral("rename"), from, until));
        // With that many matches the limit sets the size, so any other count means the filter or
        // the range has missed the rows.
        if (got.size() != 200)
            state.SkipWithError("expected 200 rows");
        benchmark::DoNotOptimize(got);
    }
    // Closed before the temporary folder that holds the database is removed.
    db.close();
}
BENCHMARK(BM_AuditPanelQuery)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
