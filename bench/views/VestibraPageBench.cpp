// SPDX-License-Identifier: GPL-3.0-or-later
// The library settings page following one change of the shared scan state
// while it lists 100 library roots.

#include "core/guard/PathAccessGuard.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/services/LibraryBackupService.h"
#include "servers/health/ServerConnectionService.h"
#include "views/vestibra/ui/VestibraScreen.h"

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "tests/support/FixedAllowedRoots.h"
#include "library/metadata/MetadataProxyClient.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// The page's backups; the benchmark makes none.
class NoBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString, BackupTrigger) override
    {
        throw PelError(QStringLiteral("the benchmark makes no backups"));
        co_return QString();
    }
};

QApplication& widgets()
{
    static int argc = 1;
    static char name[] = "bench_views";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_ScanStateChangeOnPage(benchmark::State& state)
{
    widgets();
    const int roots = int(state.range(0));
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    PathAccessGuard guard;
    ScanServices s;
    s.database = &database;
    s.guard = &guard;
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    LibraryScanController scans(std::move(s), metadata);
    VtbServices v;
    v.database = &database;
    v.scans = &scans;
    VtbController controller(std::move(v));
    MemoryPreferences prefs;
    VestibraScreenLinks links;
    links.controller = &controller;
    servers::ServerConnectionService connections(database, store);
    NoBackups backups;
    // The opening's upkeep is not what is measured: it never starts.
    BackgroundJobGate gate;
    LibraryBrowserOpenServices passes(gate);
    passes.startDelay = std::chrono::hours(24);
    passes.healthInterval = std::chrono::hours(24);
    VestibraScreen page(links, VestibraScreenServices{connections, backups, prefs, passes, {}});
    QList<db::LibraryRoot> list;
    for (int i = 1; i <= roots; ++i) {
        db::LibraryRoot r;
        r.id = i;
        r.path = QStringLiteral("/media/root %1").arg(i);
        r.type = QStringLiteral("TV");
        list << r;
    }
    page.setRoots(list);
    page.resize(1280, 720);
    page.show();
    QCoreApplication::processEvents();
    ScanStateStore& scanState = *controller.scanState();
    for (int i = 1; i <= roots; ++i)
        scanState.markRootScanning(i);
    int n = 0;
    for (auto _ : state) {
        const qint64 id = 1 + (n % roots);
        ++n;
        scanState.reportProgress(id, n, QStringLiteral("/media/root/file.mkv"), n);
    }
    database.close();
}
BENCHMARK(BM_ScanStateChangeOnPage)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
