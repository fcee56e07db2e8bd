// SPDX-License-Identifier: GPL-3.0-or-later
// What the Movies and TV Shows tabs hold for the rows they list, over a real
// database of 10,000, 50,000 and 100,000 rows: the heap the open tab keeps per
// row (every malloc arena, the database worker's included) inside a shown
// window once the process has paid what it pays once; the same heap of the
// process's first tab over a database, a window of its own, and the two
// fixed parts it holds beside the rows; the program's resident memory with
// that tab open and its peak while opening, and the longest interface-thread
// block of the opening. Run one size per process
// (--benchmark_filter=.../100000) for figures free of earlier runs.

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/views/LibraryTabRows.h"
#include "core/work/PoolRun.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pel;
using pel::bench::ensureApplication;
using pel::bench::kEpisodesPerShow;
using pel::bench::tabActions;
using pel::bench::waitFor;

namespace {

// The bytes the program's heap hands out now, over every arena: what the
// arenas took from the system less what lies free in them, plus the large
// blocks mapped on their own.
double heapInUse()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return 0;
    malloc_info(0, out);
    std::fclose(out);
    const QString xml = QString::fromUtf8(text, qsizetype(size));
    std::free(text);
    // The totals over every arena follow the last arena.
    const qsizetype totals = xml.lastIndexOf(QStringLiteral("</heap>"));
    const QString tail = xml.mid(totals);
    const auto field = [&tail](const QString& pattern) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(tail);
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    };
    const double fast = field(QStringLiteral("<total type=\"fast\" count=\"\\d+\" size=\"(\\d+)\""));
    const double rest = field(QStringLiteral("<total type=\"rest\" count=\"\\d+\" size=\"(\\d+)\""));
    const double mapped = field(QStringLiteral("<total type=\"mmap\" count=\"\\d+\" size=\"(\\d+)\""));
    const double system = field(QStringLiteral("<system type=\"current\" size=\"(\\d+)\""));
    return system - fast - rest + mapped;
}

// One line of /proc/self/status, in MiB.
double statusMib(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Lets the pool free what the interface thread handed it, and the event loop
// deliver what is posted, until both are idle.
void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        workPool()->waitForDone(10000);
    }
}

// What one opening of a tab left held.
struct Held {
    double heapBytes = 0;    // the heap the open tab keeps, every arena
    double engineBytes = 0;  // of which the database engine's
    double residentMib = 0;  // resident memory with the tab open
    double addedMib = 0;     // resident memory the opening added
    double peakMib = 0;      // peak resident memory while opening
    double longestMs = 0;    // longest interface-thread block while opening
};

// Opens the tab over a fresh database of `rows` rows, inside `host` or as a
// window of its own, waits for every row, and measures what the open tab
// holds; none when it never listed them all.
template <class Tab, class Full>
std::optional<Held> openedOver(int rows, const Full& full, QWidget* host)
{
    const std::unique_ptr<bench::Library> l = bench::library(rows);
    settle();
    Held held;
    const double heapBefore = heapInUse();
    const double engineBefore = double(sqlite3_memory_used());
    const double residentBefore = statusMib("VmRSS:");
    resetPeakResident();
    views::LibraryTabLinks links = tabActions().tabLinks();
    links.database = l->database.get();
    auto tab = std::make_unique<Tab>(links, host);
    if (host)
        tab->setGeometry(host->rect());
    else
        tab->resize(1280, 720);
    tab->show();
    bench::BusyWatch watch;
    if (!waitFor([&] { return full(*tab, rows); }, 120000))
        return std::nullopt;
    held.longestMs = watch.longestMs();
    // What is left once the loads' leftovers are freed is what the tab holds.
    settle();
    held.peakMib = statusMib("VmHWM:");
    held.residentMib = statusMib("VmRSS:");
    held.addedMib = held.residentMib - residentBefore;
    held.heapBytes = heapInUse() - heapBefore;
    held.engineBytes = double(sqlite3_memory_used()) - engineBefore;
    tab.reset();
    settle();
    return held;
}

// What a listed row held when the tabs kept whole records, measured as the
// first tab over a database is here (what the process pays once and the
// tab's own window included).
struct WholeRecordCost {
    int rows;
    double bytes;
};

// Half of the whole records' cost at `rows` rows.
std::string halfOf(const std::vector<WholeRecordCost>& costs, int rows)
{
    for (const WholeRecordCost& c : costs)
        if (c.rows == rows)
            return "<= " + std::to_string(int(c.bytes / 2));
    return "(none measured at this size)";
}

// Opens the tab three times over fresh databases of `rows` rows and reports
// what it holds. The first tab over a database, a window of its own, holds
// what the process pays once whatever the rows (the caches the first painted
// rows fill, the shared texts' first entries and the like) and what the
// second holds too: its window's backing store, 1280x720 pixels. The third opens inside a window that is already shown, as
// the program shows its tabs, and holds what the shown rows cost.
template <class Tab, class Full>
void measureHeld(benchmark::State& state, const char* what, const std::vector<WholeRecordCost>& whole, Full full)
{
    ensureApplication();
    const int rows = int(state.range(0));
    {
        Tab warm{tabActions().tabLinks()};
        warm.resize(1280, 720);
        warm.show();
        waitFor([&] { return warm.isVisible(); }, 5000);
        QCoreApplication::processEvents();
    }
    QWidget window;
    window.resize(1280, 720);
    window.show();
    waitFor([&] { return window.isVisible(); }, 5000);
    settle();
    std::optional<Held> first, again, shown;
    for (auto _ : state) {
        first = openedOver<Tab>(rows, full, nullptr);
        again = first ? openedOver<Tab>(rows, full, nullptr) : std::nullopt;
        shown = again ? openedOver<Tab>(rows, full, &window) : std::nullopt;
        if (!shown) {
            state.SkipWithError("the tab never listed every row");
            return;
        }
    }
    constexpr double kMib = 1024.0 * 1024.0;
    const double perRow = shown->heapBytes / rows, firstPerRow = first->heapBytes / rows;
    const double onceMib = (first->heapBytes - again->heapBytes) / kMib;
    const double windowMib = (again->heapBytes - shown->heapBytes) / kMib;
    state.counters["heap_per_row_bytes"] = perRow;
    state.counters["first_tab_heap_per_row_bytes"] = firstPerRow;
    state.counters["paid_once_mib"] = onceMib;
    state.counters["own_window_mib"] = windowMib;
    state.counters["engine_per_row_bytes"] = shown->engineBytes / rows;
    state.counters["resident_mib"] = first->residentMib;
    state.counters["peak_resident_mib"] = first->peakMib;
    state.counters["longest_block_ms"] = first->longestMs;
    const std::string target = halfOf(whole, rows);
    const std::string over = std::string(what) + " tab over " + std::to_string(rows) + " rows, ";
    bench::printTarget((over + "heap held per listed row").c_str(), target.c_str(), perRow, "bytes");
    bench::printTarget((over + "of which the database engine's page cache and statements").c_str(),
                       "(kept for the next read)", shown->engineBytes / rows, "bytes");
    bench::printTarget(
        (over + "heap held per listed row by the process's first tab over a database, a window of its own (as "
                "printed before)")
            .c_str(),
        target.c_str(), firstPerRow, "bytes");
    bench::printTarget((over + "of the first tab's heap, paid once by the process").c_str(), "(whatever the rows)",
                       onceMib, "MiB");
    bench::printTarget((over + "of the first tab's heap, its own window's backing store").c_str(),
                       "(whatever the rows)", windowMib, "MiB");
    // The figures of the process's first tab over a database, as before.
    bench::printTarget((over + "resident memory the opening added").c_str(), "(smaller is better)",
                       first->addedMib * 1024.0 / rows, "KiB a row");
    bench::printTarget((over + "resident memory with the tab open").c_str(), "(smaller is better)", first->residentMib,
                       "MiB");
    bench::printTarget((over + "peak resident memory while opening").c_str(), "(smaller is better)", first->peakMib,
                       "MiB");
    bench::printTarget((over + "longest interface-thread block while opening").c_str(), "<= 16", first->longestMs,
                       "ms");
}

void BM_MoviesTabHeldMemory(benchmark::State& state)
{
    measureHeld<views::MoviesTab>(state, "Movies", {{10000, 2235}, {50000, 1853}, {100000, 1958}},
                                  [](views::MoviesTab& tab, int rows) { return tab.films().size() == rows; });
}
BENCHMARK(BM_MoviesTabHeldMemory)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TvShowsTabHeldMemory(benchmark::State& state)
{
    measureHeld<views::TvShowsTab>(
        state, "TV Shows", {{10000, 1864}, {50000, 1473}, {100000, 1526}}, [](views::TvShowsTab& tab, int rows) {
            return tab.episodes().size() == rows &&
                   tab.showModel()->rowCount() == (rows + kEpisodesPerShow - 1) / kEpisodesPerShow;
        });
}
BENCHMARK(BM_TvShowsTabHeldMemory)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
