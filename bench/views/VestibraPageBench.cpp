// SPDX-License-Identifier: GPL-3.0-or-later
// The library settings page opening, and following one change of the shared
// scan state while it lists 100 library roots, the Vestibra Storage screen
// opening over a large library, and the duplicate copies its tabs mark
// counted for a scan of 10,000 groups.

#include "bench/support/WidgetApplication.h"
#include "bench/views/LibraryTabRows.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/duplicates/DuplicateScan.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "servers/health/ServerConnectionService.h"
#include "views/library/LibraryFileFacts.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/vestibra/DuplicateCopiesFeed.h"
#include "views/setup/ui/VestibraSetupScreen.h"
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/DuplicateFilmsFill.h"
#include "bench/support/PaintCheck.h"
#include "tests/support/FixedAllowedRoots.h"
#include "library/metadata/MetadataProxyClient.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace pel;
using pel::bench::tabActions;
using pel::bench::waitFor;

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

// The scan controller and the Vestibra controller over one database, as the
// program makes them.
struct Controllers {
    explicit Controllers(db::AppDatabase& database)
    {
        ScanServices s;
        s.database = &database;
        s.guard = &guard;
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        VtbServices v;
        v.database = &database;
        v.scans = scans.get();
        controller = std::make_unique<VtbController>(std::move(v));
    }

    PathAccessGuard guard;
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
};

// `count` TV library roots, with the ids 1 to `count`.
void fillRoots(db::AppDatabase& database, int count)
{
    std::function<int(db::SqliteConnection&)> fill = [count](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 1; i <= count; ++i)
            c.execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'TV')"),
                      db::Values{db::Value(QStringLiteral("/media/root %1").arg(i))});
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
}

void BM_ScanStateChangeOnPage(benchmark::State& state)
{
    bench::widgetApplication();
    const int roots = int(state.range(0));
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    fillRoots(database, roots);
    Controllers made(database);
    VtbController& controller = *made.controller;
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
    // The page reads its roots from the table, as in the program.
    VestibraScreen page(links, VestibraScreenServices{connections, backups, prefs, passes, {}});
    page.resize(1280, 720);
    page.show();
    if (!waitFor([&] { return page.isLoaded() && page.rootRow(roots); }, 30000)) {
        state.SkipWithError("the page never listed every root");
        return;
    }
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

// The library settings page opened over 3 and 100 library roots, as the
// program opens it: from its construction until it lists every root and has
// painted, the longest interface-thread block. The first opening in the
// process pays for the first of each kind of widget and is given apart.
void BM_OpenSettingsPage(benchmark::State& state)
{
    bench::widgetApplication();
    const int roots = int(state.range(0));
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    fillRoots(database, roots);
    Controllers made(database);
    MemoryPreferences prefs;
    servers::ServerConnectionService connections(database, store);
    NoBackups backups;
    BackgroundJobGate gate;
    LibraryBrowserOpenServices passes(gate);
    passes.startDelay = std::chrono::hours(24);
    passes.healthInterval = std::chrono::hours(24);
    bench::FirstAndLater wall, cpu;
    for (auto _ : state) {
        VestibraScreenLinks links;
        links.controller = made.controller.get();
        QElapsedTimer since;
        since.start();
        bool done = false;
        double longest = 0, longestCpu = 0;
        {
            bench::BusyWatch watch;
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* page = new VestibraScreen(links, VestibraScreenServices{connections, backups, prefs, passes, {}});
            column->addWidget(page);
            bench::PaintCounter painted(page);
            window.resize(1280, 720);
            window.show();
            done = waitFor(
                [&] {
                    return page->isLoaded() && page->roots().size() == roots && page->rootRow(roots) &&
                           painted.count() > 0;
                },
                30000);
            // Whatever the page left for later turns runs before the figure is read.
            QCoreApplication::processEvents();
            longest = watch.longestMs();
            longestCpu = watch.longestCpuMs();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        wall.take(longest);
        cpu.take(longestCpu);
        if (!done)
            state.SkipWithError("the page never listed every root");
    }
    const std::string opening = "Opening the library settings page with " + std::to_string(roots) + " roots, ";
    bench::printTarget((opening + "longest interface-thread block, first in the process").c_str(), "16", wall.first,
                       "ms");
    bench::printTarget((opening + "most interface-thread processor time in one turn, first in the process").c_str(),
                       "16", cpu.first, "ms");
    bench::printTarget((opening + "longest interface-thread block, opened again").c_str(), "16", wall.later, "ms");
    bench::printTarget((opening + "most interface-thread processor time in one turn, opened again").c_str(), "16",
                       cpu.later, "ms");
    database.close();
}
BENCHMARK(BM_OpenSettingsPage)->Arg(3)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// The Vestibra Storage screen opened again over a library of 10,000 and
// 100,000 episodes and as many films, on the TV Shows page: the longest
// interface-thread block from its construction until the list holds every
// row, and the construction's own time.
void BM_OpenStorageScreen(benchmark::State& state)
{
    bench::widgetApplication();
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), store));
    std::function<int(db::SqliteConnection&)> fill = [rows](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        c.execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES ('/media/tv', 'TV')"));
        for (int i = 0; i < rows; ++i) {
            const int show = i / 40;
            const QString name = QStringLiteral("Show %1").arg(show);
            const QString file = QStringLiteral("%1 - S1E%2.mkv").arg(name).arg(i % 40);
            c.execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, show_name, "
                                     "season, episode, match_status) VALUES (?, ?, '.mkv', ?, 1, ?, 'Matched')"),
                      db::Values{db::Value(QStringLiteral("/media/tv/%1/%2").arg(name, file)), db::Value(file),
                                 db::Value(name), db::Value(qint64(1 + i % 40))});
            const QString film = QStringLiteral("/media/films/Film %1.mkv").arg(i);
            c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, title, "
                                     "match_status) VALUES (?, ?, '.mkv', ?, 'Matched')"),
                      db::Values{db::Value(film), db::Value(film.section(u'/', -1)),
                                 db::Value(QStringLiteral("Film %1").arg(i))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
    Controllers made(database);
    VtbController& controller = *made.controller;
    MemoryPreferences prefs;
    VestibraStorageScreen::setPaneIndex(0);
    {
        // The program's first window pays for fonts, styles and icons once:
        // a screen without a database is shown and painted before the timing,
        // with a search box (a program's first line edit loads Qt's text input
        // and looks the style's clear icon up in the icon themes).
        VestibraStorageScreen warm(tabActions().storageLinks(), [](QWidget* parent) { return new QWidget(parent); });
        auto* search = new QLineEdit(&warm);
        search->setClearButtonEnabled(true);
        warm.resize(1280, 720);
        warm.show();
        waitFor([&] { return warm.isVisible(); }, 5000);
        QCoreApplication::processEvents();
    }
    double longest = 0, longestCpu = 0, building = 0;
    for (auto _ : state) {
        VestibraStorageLinks links = tabActions().storageLinks();
        links.controller = &controller;
        links.onboardingCompleted = [] { return std::optional<bool>(true); };
        auto facts = std::make_shared<views::LibraryFileFacts>();
        facts->followChosenNames(database, nullptr, [] { return false; });
        facts->followSeriesNames(database);
        links.libraryFacts = facts;
        const auto makeSetup = [&](QWidget* parent) -> QWidget* {
            VestibraSetupLinks setup;
            setup.controller = &controller;
            return new VestibraSetupScreen(setup, prefs, VestibraSetupPeers{}, parent);
        };
        QElapsedTimer since;
        since.start();
        bool done = false;
        {
            bench::BusyWatch watch;
            auto screen = std::make_unique<VestibraStorageScreen>(links, makeSetup);
            building = std::max(building, double(since.nsecsElapsed()) / 1e6);
            screen->resize(1280, 720);
            screen->show();
            done = waitFor(
                [&] {
                    return screen->state() == VestibraStorageScreen::State::full && screen->tvShowsTab() &&
                           screen->tvShowsTab()->isVisible() && screen->tvShowsTab()->episodes().size() == rows;
                },
                60000);
            // Whatever the screen left for later turns (the list's first paint) runs before the figure is read.
            QCoreApplication::processEvents();
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
            screen.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!done)
            state.SkipWithError("the screen never listed every episode");
    }
    const std::string opening = "Opening Vestibra Storage over " + std::to_string(rows) + " rows, ";
    bench::printTarget((opening + "longest interface-thread block").c_str(), "16", longest, "ms");
    bench::printTarget((opening + "most interface-thread processor time in one turn").c_str(), "16", longestCpu, "ms");
    bench::printTarget((opening + "the screen's construction").c_str(), "16", building, "ms");
    database.close();
}
BENCHMARK(BM_OpenStorageScreen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The copies the library tabs mark, for a duplicate scan of 10,000 groups
// (20,000 film rows in byte-identical pairs): the longest interface-thread
// block from a controller holding the scan until the lookup is counted and
// handed to the tabs' facts, and the step a screen opened afterwards takes.
// Beside them, the count itself, which the opening once made in its turn.
void BM_FeedDuplicateCopies(benchmark::State& state)
{
    bench::widgetApplication();
    constexpr int kGroups = 10000;
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore store;
    auto database = std::make_shared<db::AppDatabase>(pel::bench::scratchDatabaseConnection(dir.path(), store));
    bench::fillDuplicateFilmPairs(*database, kGroups);
    auto prefs = std::make_shared<MemoryPreferences>();
    dup::DuplicateScanService scans(database, prefs, dup::QualityProbe());
    dup::DuplicatesControllerLinks links;
    links.scans = &scans;
    {
        dup::DuplicatesController scanning(links);
        syncWait(scanning.scan());
    }
    const qsizetype groups = scans.lastScan() ? scans.lastScan()->groups.size() : 0;
    if (groups != kGroups) {
        state.SkipWithError("the scan did not find the groups");
        return;
    }
    double longest = 0, longestCpu = 0, taking = 0, inline_ = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        bool done = false;
        {
            // Each controller starts a feed of its own, which counts again.
            dup::DuplicatesController duplicates(links);
            views::LibraryFileFacts facts;
            bench::BusyWatch watch;
            views::DuplicateCopiesFeed& feed = views::DuplicateCopiesFeed::of(duplicates);
            feed.feed(facts);
            QElapsedTimer bound;
            bound.start();
            // The watch's ticks wake the wait: it never spins.
            while (feed.counting() && bound.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            done = facts.copiesByPath().size() == 2 * kGroups;
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
            views::LibraryFileFacts opened;
            QElapsedTimer step;
            step.start();
            feed.feed(opened);
            taking = std::max(taking, double(step.nsecsElapsed()) / 1e6);
            done = done && opened.copiesByPath().size() == 2 * kGroups;
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        QElapsedTimer counting;
        counting.start();
        benchmark::DoNotOptimize(views::copiesByPathOf(scans.lastScan()->groups).size());
        inline_ = std::max(inline_, double(counting.nsecsElapsed()) / 1e6);
        if (!done)
            state.SkipWithError("the facts never held every copy");
    }
    state.counters["count_ms"] = inline_;
    const std::string copies = "Duplicate copies of " + std::to_string(kGroups) + " groups, ";
    bench::printTarget((copies + "longest interface-thread block while counted").c_str(), "16", longest, "ms");
    bench::printTarget((copies + "most interface-thread processor time in one turn").c_str(), "16", longestCpu, "ms");
    bench::printTarget((copies + "a screen opened afterwards takes them").c_str(), "1", taking, "ms");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    database->close();
}
BENCHMARK(BM_FeedDuplicateCopies)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
