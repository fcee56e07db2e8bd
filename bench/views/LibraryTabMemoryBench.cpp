// SPDX-License-Identifier: GPL-3.0-or-later
// What the Movies and TV Shows tabs hold for the rows they list, over a real
// database of 10,000, 50,000 and 100,000 rows: the heap the open tab keeps per
// row (every malloc arena, the database worker's included), the program's
// resident memory with the tab open and its peak while opening, and the
// longest interface-thread block of the opening. Run one size per process
// (--benchmark_filter=.../100000) for resident figures free of earlier runs.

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

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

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

// Opens the tab over `rows` rows, waits for every row, and reports what it holds.
// `perRowTarget`: half of what a row held when the tabs kept whole records
// (1,958 bytes a film, 1,526 an episode, at 100,000 rows).
template <class Tab, class Full>
void measureHeld(benchmark::State& state, const char* what, const char* perRowTarget, Full full)
{
    ensureApplication();
    const int rows = int(state.range(0));
    const std::unique_ptr<bench::Library> l = bench::library(rows);
    {
        Tab warm{tabActions().tabLinks()};
        warm.resize(1280, 720);
        warm.show();
        waitFor([&] { return warm.isVisible(); }, 5000);
        QCoreApplication::processEvents();
    }
    settle();
    double perRow = 0, enginePerRow = 0, residentMib = 0, peakMib = 0, longest = 0, heldMib = 0;
    for (auto _ : state) {
        const double heapBefore = heapInUse();
        const double engineBefore = double(sqlite3_memory_used());
        const double residentBefore = statusMib("VmRSS:");
        resetPeakResident();
        views::LibraryTabLinks links = tabActions().tabLinks();
        links.database = l->database.get();
        auto tab = std::make_unique<Tab>(links);
        tab->resize(1280, 720);
        tab->show();
        bench::BusyWatch watch;
        if (!waitFor([&] { return full(*tab, rows); }, 120000)) {
            state.SkipWithError("the tab never listed every row");
            break;
        }
        longest = watch.longestMs();
        // What is left once the loads' leftovers are freed is what the tab holds.
        settle();
        peakMib = statusMib("VmHWM:");
        residentMib = statusMib("VmRSS:");
        heldMib = (residentMib - residentBefore);
        perRow = (heapInUse() - heapBefore) / rows;
        enginePerRow = (double(sqlite3_memory_used()) - engineBefore) / rows;
        tab.reset();
        settle();
    }
    state.counters["heap_per_row_bytes"] = perRow;
    state.counters["engine_per_row_bytes"] = enginePerRow;
    state.counters["resident_mib"] = residentMib;
    state.counters["peak_resident_mib"] = peakMib;
    state.counters["longest_block_ms"] = longest;
    const std::string over = std::string(what) + " tab over " + std::to_string(rows) + " rows, ";
    bench::printTarget((over + "heap held per listed row").c_str(), perRowTarget, perRow, "bytes");
    bench::printTarget((over + "of which the database engine's page cache and statements").c_str(),
                       "(kept for the next read)", enginePerRow, "bytes");
    bench::printTarget((over + "resident memory the opening added").c_str(), "(smaller is better)",
                       heldMib * 1024.0 / rows, "KiB a row");
    bench::printTarget((over + "resident memory with the tab open").c_str(), "(smaller is better)", residentMib, "MiB");
    bench::printTarget((over + "peak resident memory while opening").c_str(), "(smaller is better)", peakMib, "MiB");
    bench::printTarget((over + "longest interface-thread block while opening").c_str(), "<= 16", longest, "ms");
}

void BM_MoviesTabHeldMemory(benchmark::State& state)
{
    measureHeld<views::MoviesTab>(state, "Movies", "<= 979",
                                  [](views::MoviesTab& tab, int rows) { return tab.films().size() == rows; });
}
BENCHMARK(BM_MoviesTabHeldMemory)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TvShowsTabHeldMemory(benchmark::State& state)
{
    measureHeld<views::TvShowsTab>(state, "TV Shows", "<= 763", [](views::TvShowsTab& tab, int rows) {
        return tab.episodes().size() == rows &&
               tab.showModel()->rowCount() == (rows + kEpisodesPerShow - 1) / kEpisodesPerShow;
    });
}
BENCHMARK(BM_TvShowsTabHeldMemory)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
