// SPDX-License-Identifier: GPL-3.0-or-later
// The Needs review queue over 100,000 library rows: built on the worker, and
// its view applied to the tab's list model on the interface thread.
#include "views/library/ShowGrouping.h"
#include "views/review/ReviewQueue.h"
#include "views/review/ui/NeedsReviewTab.h"

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::views;

namespace {

struct Library {
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> films;
};

const Library& library()
{
    // Built on the first call and shared from then on, so repeated runs of a benchmark do not pay
    // for it again. It is const because the benchmarks read the same rows.
    static const Library lib = [] {
        Library l;
        // 90,000 episodes in 3,000 shows, one show in twenty unsure; 10,000 films, one in ten unsure.
        for (int i = 0; i < 90000; ++i) {
            db::LibraryEpisode e;
            const int show = i / 30;
            e.id = i + 1;
            e.showName = QStringLiteral("Show %1").arg(show);
            // The remainders by 3 and by 10 share no factor, so the 30 episodes of a show take
            // each season and episode pair once and no path repeats. Episode 17 of a show is
            // season 3, episode 8.
            e.filePath = QStringLiteral("/media/tv/Show %1/Season %2/Show.%1.S%2E%3.mkv")
                             .arg(show)
                             .arg(i % 3 + 1)
                             .arg(i % 10 + 1);
            e.fileName = e.filePath.section(u'/', -1);
            e.season = i % 3 + 1;
            e.episode = i % 10 + 1;
            e.seriesTvdbId = 1000 + show;
            e.matchStatus = QStringLiteral("Matched");
            // The choice is made per show, so all 30 episodes of an unsure show share the low
            // figure: 150 shows, 4,500 episodes.
            e.matchConfidence = show % 20 == 0 ? 45 : 90;
            e.matchSource = QStringLiteral("auto");
            l.episodes << e;
        }
        for (int i = 0; i < 10000; ++i) {
            db::LibraryMovie m;
            m.id = i + 1;
            m.title = QStringLiteral("Film %1").arg(i);
            m.filePath = QStringLiteral("/media/films/Film %1/Film.%1.mkv").arg(i);
            m.fileName = m.filePath.section(u'/', -1);
            // Unsure films differ by status alone, as the confidence below is 90 for both kinds.
            m.matchStatus = i % 10 == 0 ? QStringLiteral("Unmatched") : QStringLiteral("Matched");
            m.matchConfidence = 90;
            l.films << m;
        }
        return l;
    }();
    return lib;
}

void BM_BuildReviewQueue(benchmark::State& state)
{
    // Fetched before the loop, so making the rows is not timed.
    const Library& l = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildReviewQueue(l.episodes, l.films, {}));
}
BENCHMARK(BM_BuildReviewQueue)->Unit(benchmark::kMillisecond);

// The show grouping the queue builds on, alone, to tell its share of the build.
void BM_GroupShowsForReviewQueue(benchmark::State& state)
{
    const Library& l = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(groupShowsForTab(l.episodes));
}
BENCHMARK(BM_GroupShowsForReviewQueue)->Unit(benchmark::kMillisecond);

void BM_ApplyReviewQueueToModel(benchmark::State& state)
{
    // The queue is built once, outside the timing. The loop measures deriving the view, flattening
    // it and handing the entries to the model.
    const ReviewQueue queue = buildReviewQueue(library().episodes, library().films, {});
    ReviewListModel model;
    ReviewViewSettings settings;
    // The model is kept between iterations, so from the second one on the new entries replace a
    // list that is already filled.
    for (auto _ : state) {
        const ReviewViewModel view = reviewViewModel(queue.items, settings);
        model.setEntries(flattenReviewEntries(view, settings.searchText, {}));
    }
    state.counters["items"] = double(queue.items.size());
}
BENCHMARK(BM_ApplyReviewQueueToModel)->Unit(benchmark::kMillisecond);

}  // namespace
