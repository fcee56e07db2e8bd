// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the Movies and TV Shows tabs over a real database of 10,000, 50,000
// and 100,000 rows: the time to the first list that holds every row, and the
// longest stretch the interface thread was kept from its event loop from the
// tab's construction to that list (the table is read on the database worker).

#include "bench/support/BenchSupport.h"
#include "bench/support/FreshChild.h"
#include "bench/support/BusyWatch.h"
#include "bench/views/LibraryTabRows.h"
#include "core/ui/KitTheme.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "naming/engine/ChosenNames.h"
#include "views/library/LibraryFileFacts.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using namespace pel;
using pel::bench::ensureApplication;
using pel::bench::kEpisodesPerShow;
using pel::bench::library;
using pel::bench::Library;
using pel::bench::tabActions;
using pel::bench::waitFor;

namespace {

// The longest interface-thread block, and the most processor time in one
// turn, over every stretch watched.
struct LongestBlocks {
    double wall = 0;
    double cpu = 0;

    // Runs `act`, then waits until `done` holds; false when it never did.
    bool watch(const std::function<void()>& act, const std::function<bool()>& done)
    {
        bench::BusyWatch watch;
        act();
        const bool held = waitFor(done, 60000);
        wall = std::max(wall, watch.longestMs());
        cpu = std::max(cpu, watch.longestCpuMs());
        return held;
    }

    void report(benchmark::State& state, const std::string& what) const
    {
        state.counters["longest_block_ms"] = wall;
        state.counters["longest_own_cpu_ms"] = cpu;
        bench::printTarget((what + "longest interface-thread block").c_str(), "<= 16", wall, "ms");
        bench::printTarget((what + "most interface-thread processor time in one turn").c_str(), "<= 16", cpu, "ms");
    }
};

// Makes the tab, shows it, and waits until `full` holds; the iteration time is that wait.
template <class Tab, class Full>
void measureOpening(benchmark::State& state, const char* what, Full full)
{
    ensureApplication();
    const int rows = int(state.range(0));
    const std::unique_ptr<Library> l = library(rows);
    {
        // The program's first window pays for fonts, styles and icons once:
        // a tab without a database is shown and painted before the timing.
        Tab warm{tabActions().tabLinks()};
        warm.resize(1280, 720);
        warm.show();
        waitFor([&] { return warm.isVisible(); }, 5000);
        QCoreApplication::processEvents();
    }
    LongestBlocks longest;
    for (auto _ : state) {
        views::LibraryTabLinks links = tabActions().tabLinks();
        links.database = l->database.get();
        QElapsedTimer since;
        since.start();
        auto tab = std::make_unique<Tab>(links);
        tab->resize(1280, 720);
        tab->show();
        const bool done = longest.watch([] {}, [&] { return full(*tab, rows); });
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!done)
            state.SkipWithError("the tab never listed every row");
        tab.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    longest.report(state, std::string("Opening the ") + what + " tab over " + std::to_string(rows) + " rows, ");
}

void BM_OpenTvShowsTab(benchmark::State& state)
{
    measureOpening<views::TvShowsTab>(state, "TV Shows", [](views::TvShowsTab& tab, int rows) {
        return tab.episodes().size() == rows &&
               tab.showModel()->rowCount() == (rows + kEpisodesPerShow - 1) / kEpisodesPerShow;
    });
}
BENCHMARK(BM_OpenTvShowsTab)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_OpenMoviesTab(benchmark::State& state)
{
    measureOpening<views::MoviesTab>(state, "Movies",
                                     [](views::MoviesTab& tab, int rows) { return tab.films().size() == rows; });
}
BENCHMARK(BM_OpenMoviesTab)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// A library-wide analysis publishes its shrinkable files every few moments
// while the TV Shows tab lists 100,000 episodes: each new set changes the
// shows' attention marks. The longest interface-thread block from a new set
// to the tab rebuilt with it.
void BM_TvShowsTabFollowsNewShrinkableFiles(benchmark::State& state)
{
    ensureApplication();
    const int rows = int(state.range(0));
    const std::unique_ptr<Library> l = library(rows);
    views::LibraryTabLinks links = tabActions().tabLinks();
    links.database = l->database.get();
    links.facts = std::make_shared<views::LibraryFileFacts>();
    views::LibraryFileFacts* facts = links.facts.get();
    views::TvShowsTab tab(links);
    tab.resize(1280, 720);
    tab.show();
    const int shows = (rows + kEpisodesPerShow - 1) / kEpisodesPerShow;
    if (!waitFor([&] { return tab.episodes().size() == rows && tab.showModel()->rowCount() == shows; }, 60000)) {
        state.SkipWithError("the tab never listed every row");
        return;
    }
    // Two sets that take turns: the even files, then the odd ones.
    QSet<QString> sets[2];
    for (int i = 0; i < rows; ++i)
        sets[i % 2 == 0 ? 0 : 1].insert(tab.episodes()[i].filePath);
    LongestBlocks longest;
    int turn = 0;
    for (auto _ : state) {
        int rebuilds = 0;
        const QMetaObject::Connection counted =
            QObject::connect(&tab, &views::TvShowsTab::rebuilt, [&rebuilds] { ++rebuilds; });
        QElapsedTimer since;
        since.start();
        const bool done = longest.watch([&] { facts->setShrinkable(sets[turn++ % 2]); }, [&] { return rebuilds > 0; });
        QObject::disconnect(counted);
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!done)
            state.SkipWithError("the tab never took the new set");
    }
    longest.report(state, "TV Shows tab over " + std::to_string(rows) + " rows taking new shrinkable files, ");
}
BENCHMARK(BM_TvShowsTabFollowsNewShrinkableFiles)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// A naming change gives a tenth of the films of a 100,000-film library chosen
// names while the Movies tab lists them: every title, sort key and the list
// are remade. The longest interface-thread block from the new names to the
// tab rebuilt with them.
void BM_MoviesTabFollowsNewNames(benchmark::State& state)
{
    ensureApplication();
    const int rows = int(state.range(0));
    const std::unique_ptr<Library> l = library(rows);
    views::LibraryTabLinks links = tabActions().tabLinks();
    links.database = l->database.get();
    links.facts = std::make_shared<views::LibraryFileFacts>();
    views::LibraryFileFacts* facts = links.facts.get();
    views::MoviesTab tab(links);
    tab.resize(1280, 720);
    tab.show();
    if (!waitFor([&] { return tab.films().size() == rows; }, 60000)) {
        state.SkipWithError("the tab never listed every film");
        return;
    }
    // Two sets of names that take turns: every tenth film, then the ones after them.
    QList<ChosenNameRow> sets[2];
    for (int i = 0; i < rows; i += 10)
        for (int turn = 0; turn < 2; ++turn)
            sets[turn].append(ChosenNameRow{i + turn, QStringLiteral("movie"), std::nullopt, qint64(i + turn),
                                            QStringLiteral("Chosen name %1").arg(i + turn)});
    // The film with tmdb id 10 has a chosen name in the first set only.
    int watched = -1;
    for (int i = 0; i < rows && watched < 0; ++i)
        if (tab.films()[i].tmdbId == 10)
            watched = i;
    const QString chosenFirst = QStringLiteral("Chosen name 10");
    LongestBlocks longest;
    int turn = 0;
    for (auto _ : state) {
        const int set = turn++ % 2;
        QElapsedTimer since;
        since.start();
        const bool done = longest.watch([&] { facts->setChosenNames(ChosenNames(sets[set], {})); },
                                        [&] { return (tab.model()->title(watched) == chosenFirst) == (set == 0); });
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!done)
            state.SkipWithError("the tab never took the new names");
    }
    longest.report(state, "Movies tab over " + std::to_string(rows) + " films taking new chosen names, ");
}
BENCHMARK(BM_MoviesTabFollowsNewNames)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

// The first tab opened in a process, after the program's first window was
// painted, with everything the tab itself pays once (its widgets' style
// polish, delegates, icons, models) still to be paid: the longest block
// from its construction to its first full list and the second after. Each run
// is a fresh child of this program, so no earlier run has paid for it; the
// child is told it is one by this variable and prints its figures on one line
// for the parent to read.
constexpr char kChildVariable[] = "PEL_FIRST_TAB_BENCH_CHILD";
constexpr char kFiguresPrefix[] = "first-tab-figures ";
constexpr int kRows = 2000;

struct TabFigures {
    double wall = 0;
    double cpu = 0;
    double seconds = 0;
};

// A line of plain text that notes its first paint.
class PaintedLine : public QLabel {
public:
    using QLabel::QLabel;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        painted = true;
    }
};

// In the child: the tab made and shown under the program's style sheet, until
// its list holds every row, and the frames of the second after.
template <class Tab, class Full>
TabFigures openFirstTab(Full full)
{
    ensureApplication();
    qApp->setStyleSheet(KitTheme::styleSheet(KitTheme::current().palette(), KitTheme::current().kitAccent()));
    // In the program the main window is shown and painted before any tab
    // opens, so the process has laid out and drawn text under the style sheet
    // already (the fonts loaded, the style sheet's rules parsed). A small
    // window with one line of plain text stands for it: shown, painted, and
    // kept open while the tab opens. It uses none of the tab's own parts (no
    // icons, delegates, models, buttons or lists), so what the tab makes for
    // the first time is still paid in the timing.
    QWidget shell;
    auto* line = new PaintedLine(QStringLiteral("Library"), &shell);
    line->move(16, 16);
    shell.resize(320, 120);
    shell.show();
    if (!bench::waitFor([&] { return line->painted; }, 5000))
        return {};
    const std::unique_ptr<Library> l = library(kRows);
    views::LibraryTabLinks links = tabActions().tabLinks();
    links.database = l->database.get();
    TabFigures figures;
    QElapsedTimer since;
    bench::BusyWatch watch;
    since.start();
    auto tab = std::make_unique<Tab>(links);
    tab->resize(1280, 720);
    tab->show();
    if (!bench::waitFor([&] { return full(*tab); }, 60000))
        return figures;
    figures.seconds = double(since.nsecsElapsed()) / 1e9;
    bench::waitFor([] { return false; }, 1000);
    figures.wall = watch.longestMs();
    figures.cpu = watch.longestCpuMs();
    return figures;
}

// Runs the case `name` alone in a fresh child and reads its figures; none
// when the child did not print them.
std::optional<TabFigures> inFreshChild(const QString& name)
{
    const std::optional<QList<double>> f =
        bench::figuresOfFreshChild(kChildVariable, QStringLiteral("^%1/").arg(name), kFiguresPrefix, 3, 5 * 60 * 1000);
    if (!f)
        return std::nullopt;
    return TabFigures{(*f)[0], (*f)[1], (*f)[2]};
}

// In the fresh child, the measure itself; in the parent, the child's figures.
void firstTabCase(benchmark::State& state, const QString& name, const char* what,
                  const std::function<TabFigures()>& measure)
{
    const bool inChild = qEnvironmentVariableIsSet(kChildVariable);
    if (!inChild)
        ensureApplication();
    for (auto _ : state) {
        std::optional<TabFigures> f = inChild ? std::optional<TabFigures>(measure()) : inFreshChild(name);
        if (!f || f->seconds <= 0) {
            state.SkipWithError("the first tab never listed every row");
            return;
        }
        state.SetIterationTime(f->seconds);
        state.counters["longest_block_ms"] = f->wall;
        state.counters["longest_own_cpu_ms"] = f->cpu;
        if (inChild) {
            std::printf("%s%.3f %.3f %.6f\n", kFiguresPrefix, f->wall, f->cpu, f->seconds);
            std::fflush(stdout);
        } else {
            std::printf(
                "The %s tab opened first in a fresh process, longest interface-thread block: target <= 16 ms / "
                "measured %.1f ms (processor time of the longest-working turn %.1f ms)\n",
                what, f->wall, f->cpu);
            std::fflush(stdout);
        }
    }
}

void BM_FirstOpenedMoviesTab(benchmark::State& state)
{
    firstTabCase(state, QStringLiteral("BM_FirstOpenedMoviesTab"), "Movies", [] {
        return openFirstTab<views::MoviesTab>([](views::MoviesTab& tab) { return tab.films().size() == kRows; });
    });
}
BENCHMARK(BM_FirstOpenedMoviesTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FirstOpenedTvShowsTab(benchmark::State& state)
{
    firstTabCase(state, QStringLiteral("BM_FirstOpenedTvShowsTab"), "TV Shows", [] {
        return openFirstTab<views::TvShowsTab>([](views::TvShowsTab& tab) {
            return tab.episodes().size() == kRows &&
                   tab.showModel()->rowCount() == (kRows + kEpisodesPerShow - 1) / kEpisodesPerShow;
        });
    });
}
BENCHMARK(BM_FirstOpenedTvShowsTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
