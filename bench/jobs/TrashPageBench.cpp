// SPDX-License-Identifier: GPL-3.0-or-later
// The Trash page over 10,000 trashed files: from a new page to its first
// frame with every entry listed, the frames of scrolling through them, and
// the reading of the trash folders alone.
// The program's main makes the widget application.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PaintCheck.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/ui/TrashPage.h"
#include "naming/track_record/TrashCalls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace pel;

namespace trash_page_bench {

constexpr int kEntries = 10000;

bool widgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

struct World {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<db::AppDatabase> database;

    World()
    {
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        const QString lib = dir.filePath(QStringLiteral("lib"));
        db::LibraryRoot root;
        root.path = lib;
        root.type = QStringLiteral("movies");
        syncWait(database->upsertLibraryRoot(root));
        // Spread over a month of days, each file with its note of where it was.
        const QDateTime start(QDate(2026, 12, 1), QTime(9, 0));
        for (int i = 0; i < kEntries; ++i) {
            const QDateTime at = start.addDays(i % 28).addSecs(i);
            const QString folder = lib + QStringLiteral("/.pel-trash/") + at.date().toString(Qt::ISODate);
            if (i < 28)
                QDir().mkpath(folder);
            const QString name = QStringLiteral("Film %1 (2001).mkv").arg(i);
            const QString path = folder + u'/' + name;
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
            f.close();
            writeTrashSidecar(path, lib + QStringLiteral("/Films/Film %1 (2001)/").arg(i) + name, std::nullopt, at);
        }
    }

    std::unique_ptr<TrashPage> page()
    {
        TrashPageLinks links;
        links.database = database;
        links.preferences = prefs;
        return std::make_unique<TrashPage>(links);
    }
};

World& world()
{
    static World* w = [] {
        auto* made = new World;
        bench::atEndOfBenchmarks([made] { delete made; });
        return made;
    }();
    return *w;
}

bool waitLoaded(TrashPage& page)
{
    QElapsedTimer clock;
    clock.start();
    while (page.isLoading() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return !page.isLoading();
}

void TrashPageOpensWith10000Entries(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application");
        return;
    }
    World& w = world();
    {
        // One page first, untimed, as the program has drawn other screens
        // before the trash is opened: fonts, icons and the row frames are made once.
        auto warm = w.page();
        warm->resize(1280, 720);
        warm->show();
        if (!waitLoaded(*warm)) {
            state.SkipWithError("the trash was not read");
            return;
        }
        benchmark::DoNotOptimize(warm->grab().size());
        while (warm->isReadingNotes())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        warm.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    double worst = 0;
    double notesWorst = 0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto page = w.page();
        page->resize(1280, 720);
        page->show();
        if (!waitLoaded(*page)) {
            state.SkipWithError("the trash was not read");
            return;
        }
        benchmark::DoNotOptimize(page->grab().size());
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        // The notes follow on the pool while the list is up.
        while (page->isReadingNotes() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        notesWorst = std::max(notesWorst, double(clock.nsecsElapsed()) / 1e6);
        listed = int(page->entries().size());
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["entries"] = listed;
    state.counters["worst_ms"] = worst;
    state.counters["notes_read_worst_ms"] = notesWorst;
    bench::printTarget("trash page open with 10,000 entries (worst)", "<= 100 ms", worst, "ms");
    std::printf("trash page: every note read (worst, no target): %.2f ms\n", notesWorst);
}
BENCHMARK(TrashPageOpensWith10000Entries)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame: a scroll by a wheel step's worth of rows and the repaint of the list.
void TrashPageScrollFrames(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application");
        return;
    }
    World& w = world();
    auto page = w.page();
    page->resize(1280, 720);
    if (!bench::showExposed(page.get()) || !waitLoaded(*page)) {
        state.SkipWithError("the page was not shown");
        return;
    }
    QListView* list = page->list();
    QScrollBar* bar = list->verticalScrollBar();
    double worst = 0;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue((step++ * 3 * 90) % std::max(1, bar->maximum()));
        if (!bench::repaintNow(list->viewport())) {
            state.SkipWithError("no paint reached the list");
            return;
        }
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worst;
    bench::printTarget("trash page scroll frame (worst)", "<= 16 ms", worst, "ms");
}
BENCHMARK(TrashPageScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(500);

// The part of opening that is the disk: walking the trash folders (what the
// list opens with), then reading each file's note as well.
void TrashFolderWalkOf10000Entries(benchmark::State& state)
{
    World& w = world();
    const QStringList roots{w.dir.filePath(QStringLiteral("lib"))};
    for (auto _ : state)
        benchmark::DoNotOptimize(syncWait(TrashService::listEntriesUnreadOnPool(roots)).size());
}
BENCHMARK(TrashFolderWalkOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

void TrashListingOf10000Entries(benchmark::State& state)
{
    World& w = world();
    const QStringList roots{w.dir.filePath(QStringLiteral("lib"))};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            syncWait(TrashService::readNotesOnPool(syncWait(TrashService::listEntriesUnreadOnPool(roots)))).size());
}
BENCHMARK(TrashListingOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace trash_page_bench
