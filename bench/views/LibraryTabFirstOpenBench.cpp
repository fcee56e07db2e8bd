// SPDX-License-Identifier: GPL-3.0-or-later
// The first library tab opened in a process: the longest interface-thread
// block from the tab's construction to its first full list and the frames
// after it, with everything a first tab pays once (style sheets, fonts,
// delegates, icons) still to be paid. Each run is a fresh child of this
// program, so no earlier run has paid for it.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/WidgetApplication.h"
#include "core/ui/KitTheme.h"
#include "database/access/AppDatabase.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace pel;

namespace first_tab_bench {

// The child is told it is one by this variable and prints its figures on one
// line for the parent to read.
constexpr char kChildVariable[] = "PEL_FIRST_TAB_BENCH_CHILD";
constexpr char kFiguresPrefix[] = "first-tab-figures ";
constexpr int kRows = 2000;
constexpr int kEpisodesPerShow = 40;

struct TabFigures {
    double wall = 0;
    double cpu = 0;
    double seconds = 0;
};

struct FirstTabLibrary {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::unique_ptr<db::AppDatabase> database;
};

// `rows` episodes (40 to a show) and as many films.
std::unique_ptr<FirstTabLibrary> firstTabLibrary(int rows)
{
    auto l = std::make_unique<FirstTabLibrary>();
    l->database = std::make_unique<db::AppDatabase>(bench::scratchDatabaseConnection(l->dir.path(), l->store));
    std::function<int(db::SqliteConnection&)> fill = [rows](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < rows; ++i) {
            const int show = i / kEpisodesPerShow;
            const int season = 1 + (i % kEpisodesPerShow) / 10, episode = 1 + i % 10;
            const QString name = QStringLiteral("Show %1").arg(show);
            const QString file = QStringLiteral("%1 - S%2E%3.mkv").arg(name).arg(season).arg(episode);
            const QString path = QStringLiteral("/media/tv/%1/Season %2/%3").arg(name).arg(season).arg(file);
            c.execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, show_name, "
                                     "season, episode, series_tvdb_id, match_status, video_codec, integrity_status, "
                                     "quality_verdict) VALUES (?, ?, '.mkv', ?, ?, ?, ?, 'Matched', 'hevc', 'OK', "
                                     "'good')"),
                      db::Values{db::Value(path), db::Value(file), db::Value(name), db::Value(qint64(season)),
                                 db::Value(qint64(episode)), db::Value(qint64(1000 + show))});
            const QString title = QStringLiteral("Film number %1 of the library").arg(i);
            const QString filmPath = QStringLiteral("/media/library/Movies/%1/%2.mkv").arg(i).arg(title);
            c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, title, year, "
                                     "tmdb_id, match_status, match_confidence, video_codec, resolution, genres_json) "
                                     "VALUES (?, ?, '.mkv', ?, ?, ?, 'Matched', 90, 'hevc', '4K', '[\"Drama\"]')"),
                      db::Values{db::Value(filmPath), db::Value(filmPath.section(u'/', -1)), db::Value(title),
                                 db::Value(QString::number(1950 + i % 70)), db::Value(qint64(i))});
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(l->database->onWorker(std::move(fill)));
    return l;
}

// In the child: the tab made and shown under the program's style sheet, until
// its list holds every row, and the frames of the second after.
template <class Tab, class Full>
TabFigures openFirstTab(Full full)
{
    bench::widgetApplication();
    qApp->setStyleSheet(KitTheme::styleSheet(KitTheme::current().palette(), KitTheme::current().kitAccent()));
    const std::unique_ptr<FirstTabLibrary> l = firstTabLibrary(kRows);
    test::LibrarySlotRecorder actions;
    views::LibraryTabLinks links = actions.tabLinks();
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
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^%1/").arg(name)});
    if (!child.waitForFinished(5 * 60 * 1000))
        return std::nullopt;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(kFiguresPrefix))
            continue;
        const QList<QByteArray> parts = line.mid(int(sizeof(kFiguresPrefix)) - 1).split(' ');
        if (parts.size() != 3)
            return std::nullopt;
        return TabFigures{parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
    }
    return std::nullopt;
}

// In the fresh child, the measure itself; in the parent, the child's figures.
void firstTabCase(benchmark::State& state, const QString& name, const char* what,
                  const std::function<TabFigures()>& measure)
{
    const bool inChild = qEnvironmentVariableIsSet(kChildVariable);
    if (!inChild)
        bench::widgetApplication();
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

}  // namespace first_tab_bench
