// SPDX-License-Identifier: GPL-3.0-or-later
// The library tabs' rebuilds: 50,000 films filtered, sorted and grouped;
// 100,000 episodes grouped into shows; a search keystroke to a repainted
// list; one scrolled viewport of rows painted; the Movies and TV Shows tabs
// from a new list to their rows painted with every row button.

#include "bench/support/WidgetApplication.h"
#include "bench/views/LibraryTabRows.h"
#include "views/library/LibraryLists.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace pel;
using pel::bench::tabActions;
using namespace pel::views;

namespace {

QList<db::LibraryMovie> films(int n)
{
    static const QStringList genres = {"[\"Drama\"]", "[\"Comedy\",\"Drama\"]", "[]", "[\"Horror\"]",
                                       "[\"Science Fiction\"]"};
    QList<db::LibraryMovie> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        db::LibraryMovie f;
        f.id = i + 1;
        f.title = QStringLiteral("Film number %1 of the library").arg((i * 7919) % n);
        f.year = QString::number(1950 + i % 70);
        f.fileName = *f.title + QStringLiteral(".mkv");
        f.filePath = QStringLiteral("/media/library/Movies/%1/%2").arg(i).arg(f.fileName);
        f.matchStatus = i % 10 == 0 ? QStringLiteral("Unmatched") : QStringLiteral("Matched");
        f.matchConfidence = 50 + i % 50;
        f.tmdbId = i;
        f.resolution = i % 2 ? QStringLiteral("1080p") : QStringLiteral("4K");
        f.videoCodec = i % 3 ? QStringLiteral("hevc") : QStringLiteral("h264");
        f.genresJson = genres[i % genres.size()];
        f.integrityStatus = QStringLiteral("ok");
        f.qualityVerdict = QStringLiteral("good");
        out << f;
    }
    return out;
}

QList<db::LibraryEpisode> episodes(int n)
{
    QList<db::LibraryEpisode> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int show = i / 40;
        db::LibraryEpisode e;
        e.id = i + 1;
        e.showName = QStringLiteral("Show %1").arg(show);
        e.season = 1 + (i % 40) / 10;
        e.episode = 1 + i % 10;
        e.fileName = QStringLiteral("Show.%1.S%2E%3.mkv").arg(show).arg(*e.season).arg(*e.episode);
        e.filePath = QStringLiteral("/media/library/TV/Show %1/Season %2/%3").arg(show).arg(*e.season).arg(e.fileName);
        e.matchStatus = QStringLiteral("Matched");
        e.seriesTvdbId = show % 3 ? std::optional<qint64>(1000 + show) : std::nullopt;
        e.videoCodec = QStringLiteral("hevc");
        e.integrityStatus = QStringLiteral("ok");
        e.qualityVerdict = QStringLiteral("good");
        out << e;
    }
    return out;
}

// A new list of 50,000 films: display titles, keys, sort, filters and genre groups.
void BM_FilmsRebuild(benchmark::State& state)
{
    const QList<db::FilmListRow> all = db::filmListRows(films(int(state.range(0))));
    MovieFilters f;
    f.groupByGenre = true;
    f.resolution = QStringLiteral("4K");
    // The tab keeps its memo; each read of the table gives a fresh list, whose
    // copy (and the release of the one before, the live list's work) is not timed.
    MovieListMemo memo;
    using Row = db::FilmListRow;
    QList<Row> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        // The new list exists before the old one goes, as in the tab, so the
        // memo never meets a new list at the old one's address.
        {
            QList<Row> next(all.cbegin(), all.cend());
            fresh.swap(next);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(memo.build(fresh, f, {}));
    }
}
BENCHMARK(BM_FilmsRebuild)->Arg(50000)->Unit(benchmark::kMillisecond);

// A new list of 100,000 episodes grouped into shows.
void BM_EpisodesGroupedIntoShows(benchmark::State& state)
{
    const QList<db::EpisodeListRow> all = db::episodeListRows(episodes(int(state.range(0))));
    ShowListMemo memo;
    using Row = db::EpisodeListRow;
    QList<Row> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        // The new list exists before the old one goes, as in the tab, so the
        // memo never meets a new list at the old one's address.
        {
            QList<Row> next(all.cbegin(), all.cend());
            fresh.swap(next);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(memo.build(fresh, {}, {}));
    }
}
BENCHMARK(BM_EpisodesGroupedIntoShows)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One applied search of the Movies tab over 50,000 films, to the painted list.
void BM_SearchToRepaintedList(benchmark::State& state)
{
    bench::widgetApplication();
    MoviesTab tab(tabActions().tabLinks());
    tab.resize(1280, 720);
    tab.setViewMode(ViewMode::list);
    tab.show();
    tab.setFilms(films(int(state.range(0))));
    QPixmap target(tab.size());
    int i = 0;
    for (auto _ : state) {
        MovieFilters f;
        f.searchText = (i++ % 2) ? QStringLiteral("number 1") : QStringLiteral("number 2");
        tab.setFilters(f);
        tab.listView()->viewport()->render(&target);
    }
}
BENCHMARK(BM_SearchToRepaintedList)->Arg(50000)->Unit(benchmark::kMillisecond);

// Painting one full viewport of film rows after a scroll.
void BM_ScrollPaintsViewport(benchmark::State& state)
{
    bench::widgetApplication();
    MoviesTab tab(tabActions().tabLinks());
    tab.resize(1280, 720);
    tab.setViewMode(ViewMode::list);
    tab.show();
    tab.setFilms(films(50000));
    QListView* list = tab.listView();
    QPixmap target(list->viewport()->size());
    int step = 0;
    for (auto _ : state) {
        list->verticalScrollBar()->setValue((step++ * 997) % list->verticalScrollBar()->maximum());
        list->viewport()->render(&target);
    }
}
BENCHMARK(BM_ScrollPaintsViewport)->Unit(benchmark::kMillisecond);

// Links whose row actions all exist, so each row paints every button.
LibraryTabLinks linksWithRowActions()
{
    LibraryTabLinks links = tabActions().tabLinks();
    links.seasonsStartCollapsed = [] { return false; };
    return links;
}

// The Movies tab given a new list of 10,000 films, to its rows painted.
void BM_MoviesTabNewListToPaintedRows(benchmark::State& state)
{
    bench::widgetApplication();
    MoviesTab tab(linksWithRowActions());
    tab.resize(1280, 720);
    tab.setViewMode(ViewMode::list);
    tab.show();
    const QList<db::FilmListRow> all = db::filmListRows(films(int(state.range(0))));
    QPixmap target(tab.listView()->viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        QList<db::FilmListRow> fresh(all.cbegin(), all.cend());
        state.ResumeTiming();
        tab.setFilmRows(std::move(fresh));
        tab.listView()->viewport()->render(&target);
    }
}
BENCHMARK(BM_MoviesTabNewListToPaintedRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// The TV Shows tab, a show's page open, given a new list of 100,000
// episodes, to that page's episode rows painted.
void BM_TvTabNewListToPaintedEpisodeRows(benchmark::State& state)
{
    bench::widgetApplication();
    TvShowsTab tab(linksWithRowActions());
    tab.resize(1280, 720);
    tab.show();
    const QList<db::EpisodeListRow> all = db::episodeListRows(episodes(int(state.range(0))));
    tab.setEpisodeRows(all);
    tab.openShow(QStringLiteral("Show 1"));
    QApplication::processEvents();
    QPixmap target(tab.episodeList()->viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        QList<db::EpisodeListRow> fresh(all.cbegin(), all.cend());
        state.ResumeTiming();
        tab.setEpisodeRows(std::move(fresh));
        tab.episodeList()->viewport()->render(&target);
    }
    if (tab.episodeModel()->rowCount() == 0)
        state.SkipWithError("the show page lists no episodes");
}
BENCHMARK(BM_TvTabNewListToPaintedEpisodeRows)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
