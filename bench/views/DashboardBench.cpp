// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard over a library of 100,000 rows: the statistics computed on
// the database worker, one build of the Overview page on the interface
// thread, the page's answer to new rows while a scan adds files (at 10,000
// rows too), page by page and section by section, the first showing of the
// Overview in a fresh process, and one daily snapshot written.
#include "bench/support/WidgetApplication.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/FreshChild.h"
#include "bench/support/PaintCheck.h"
#include "core/state/StreamProvider.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "views/dashboard/DashboardPages.h"
#include "views/dashboard/LibraryHistory.h"
#include "views/dashboard/LibraryStats.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pel;

namespace dashboard_bench {

void spinUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Row>
Row row(const QString& path, int i)
{
    static const QStringList resolutions{"1080p", "720p", "2160p", "480p"};
    static const QStringList codecs{"hevc", "h264", "av1", "mpeg4"};
    static const QStringList verdicts{"good", "overCompressed", "largerThanNeeded", "unknown"};
    static const QStringList integrity{"OK", "OK", "OK", "Unknown", "HashMismatch"};
    Row r;
    r.filePath = path;
    r.fileName = path.section(QLatin1Char('/'), -1);
    r.extension = QStringLiteral("mkv");
    r.matchStatus = i % 9 == 0 ? QStringLiteral("Unknown") : QStringLiteral("Matched");
    r.matchConfidence = 40 + i % 60;
    r.integrityStatus = integrity[i % integrity.size()];
    r.qualityVerdict = verdicts[i % verdicts.size()];
    r.resolution = resolutions[i % resolutions.size()];
    r.videoCodec = codecs[i % codecs.size()];
    r.audioChannels = i % 3 == 0 ? 6 : 2;
    r.fileSize = qint64(500 + i % 9000) << 20;
    r.hasSubtitle = i % 4 == 0;
    r.isMissing = i % 1000 == 0;
    r.fileCreatedAt = QDateTime(QDate(2015 + i % 10, 1 + i % 12, 1 + i % 28), QTime(12, 0));
    return r;
}

// The sections measured one at a time, each on a page of its own.
const QStringList& measuredSections()
{
    static const QStringList ids{"next_actions",     "maintenance",      "library_stats",  "library_health",
                                 "media_quality",    "file_activity",    "library_growth", "content_timeline",
                                 "metadata_servers", "compliance_detail"};
    return ids;
}

QString sectionPageId(const QString& section)
{
    return QStringLiteral("bench_") + section;
}

// The built-in pages and one page for each measured section, stored before
// a dashboard over the library reads them.
void storeSectionPages(MemoryPreferences& preferences)
{
    QList<dashboard::DashboardPage> pages = dashboard::builtInDashboardPages();
    for (const QString& section : measuredSections()) {
        dashboard::DashboardPage p;
        p.id = sectionPageId(section);
        p.name = section;
        p.cards << dashboard::sectionCard(section);
        pages << p;
    }
    dashboard::DashboardPagesService service(preferences);
    syncWait(service.savePages(pages));
}

// Four episodes to a film, made once for every benchmark over that size.
struct Library {
    QTemporaryDir dir;
    bench::MemoryKeyStore keys;
    std::shared_ptr<db::AppDatabase> database;
    MemoryPreferences preferences;
    std::shared_ptr<db::StatsCacheService> cache = std::make_shared<db::StatsCacheService>(dir.path());
    db::CachedStatsLoader summaries{cache};
    db::DatabaseProviders providers{summaries};
    std::unique_ptr<db::LibraryStats> stats;

    explicit Library(int rows)
    {
        bench::widgetApplication();
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), keys));
        std::function<void(db::WriteBatch&)> fill = [rows](db::WriteBatch& batch) {
            for (int i = 0; i < rows / 5 * 4; ++i)
                batch.insert(
                    row<db::LibraryEpisode>(QStringLiteral("/media/tv/Show %1/S01E%2.mkv").arg(i / 40).arg(i % 40), i)
                        .toCompanion());
            for (int i = 0; i < rows / 5; ++i)
                batch.insert(row<db::LibraryMovie>(QStringLiteral("/media/films/Film %1.mkv").arg(i), i).toCompanion());
        };
        syncWait(database->batch(std::move(fill)));
        providers.database.install(database);
        stats = std::make_unique<db::LibraryStats>(providers, cache);
        storeSectionPages(preferences);
    }
    ~Library()
    {
        providers.dispose();
        database->close();
    }
};

// The libraries stay until the program ends (closing them among the exit
// handlers would find Qt gone), but their folders, 100 MB each, go then.
std::vector<std::string>& foldersToRemove()
{
    static std::vector<std::string> folders;
    return folders;
}

Library& library(int rows = 100000)
{
    static std::map<int, Library*> made;
    Library*& l = made[rows];
    if (!l) {
        l = new Library(rows);
        if (foldersToRemove().empty())
            std::atexit([] {
                for (const std::string& folder : foldersToRemove()) {
                    std::error_code ignored;
                    std::filesystem::remove_all(folder, ignored);
                }
            });
        foldersToRemove().push_back(l->dir.path().toStdString());
    }
    return *l;
}

void BM_StatsSummaryOver100kRows(benchmark::State& state)
{
    Library& l = library();
    for (auto _ : state) {
        db::StatsSummary s = syncWait(db::computeStatsSummary(*l.database, QDateTime::currentDateTime()));
        benchmark::DoNotOptimize(s.episodeCount);
    }
}
BENCHMARK(BM_StatsSummaryOver100kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dashboard over the library at a window's size, not yet shown.
std::unique_ptr<dashboard::StatsDashboardView> dashboardOver(Library& l)
{
    dashboard::DashboardLinks links;
    links.providers = &l.providers;
    links.database = l.database.get();
    links.preferences = &l.preferences;
    auto view = std::make_unique<dashboard::StatsDashboardView>(links);
    view->resize(1280, 720);
    return view;
}

// The dashboard over the library, shown, once it holds its figures and both
// kinds of rows.
std::unique_ptr<dashboard::StatsDashboardView> loadedDashboard(Library& l)
{
    auto view = dashboardOver(l);
    view->show();
    spinUntil(
        [&] { return view->loaded() && l.providers.libraryEpisodes().value() && l.providers.libraryMovies().value(); });
    return view;
}

void BM_OverviewBuildOnTheInterfaceThread(benchmark::State& state)
{
    const std::unique_ptr<dashboard::StatsDashboardView> view = loadedDashboard(library());
    for (auto _ : state) {
        // Selecting the shown page rebuilds it from the held figures and rows;
        // the old cards go at the next turn of the event loop, counted here too.
        view->selectPage(QStringLiteral("overview"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OverviewBuildOnTheInterfaceThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// This thread's processor time in ms: on a loaded machine a turn's wall
// time also counts the time other programs held the processor.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest turn's wall time and the most processor time one turn took, in ms.
struct LongestTurn {
    double wall = 0;
    double cpu = 0;
    void take(const LongestTurn& t)
    {
        wall = std::max(wall, t.wall);
        cpu = std::max(cpu, t.cpu);
    }
};

// Turns the event loop, the retiring of old widgets included, until `done`
// holds or 20 s pass.
LongestTurn longestTurnUntil(const std::function<bool()>& done)
{
    LongestTurn longest;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000 && !done()) {
        QElapsedTimer turn;
        turn.start();
        const double cpuAtStart = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest.take({double(turn.nsecsElapsed()) / 1e6, threadCpuMs() - cpuAtStart});
    }
    return longest;
}

// A scan adding files: each reload of the rows hands the view a new list.
// The view answers changes at most once an interval, so what is measured is
// the longest turn of the event loop from the write until the page has drawn
// the new row, the retiring of the old cards included.
void answerNewRows(benchmark::State& state, const QString& page, int size)
{
    Library& l = library(size);
    const std::unique_ptr<dashboard::StatsDashboardView> view = loadedDashboard(l);
    view->selectPage(page);
    state.SetLabel(QStringLiteral("%1, %2 rows").arg(page).arg(size).toStdString());
    QCoreApplication::processEvents();
    // Whether a redraw since the write saw the new row, with what the page
    // counts from the rows made from it too.
    bool redrawn = false;
    qsizetype shown = 0;
    const auto rows = [&l] { return l.providers.libraryEpisodes().value()->size(); };
    const dashboard::StatsDashboardView* shownView = view.get();
    QObject::connect(view.get(), &dashboard::StatsDashboardView::rebuilt, view.get(),
                     [&] { redrawn = redrawn || (rows() > shown && !shownView->rowValuesPending()); });
    LongestTurn worst;
    // New paths across every page's run.
    static int added = 0;
    for (auto _ : state) {
        shown = rows();
        redrawn = false;
        std::function<void(db::WriteBatch&)> add = [n = added++](db::WriteBatch& batch) {
            batch.insert(row<db::LibraryEpisode>(QStringLiteral("/media/tv/New/S01E%1.mkv").arg(n), n).toCompanion());
        };
        syncWait(l.database->batch(std::move(add)));
        const LongestTurn turn = longestTurnUntil([&] { return redrawn; });
        worst.take(turn);
        state.SetIterationTime(turn.wall / 1000.0);
    }
    state.counters["worst_ms"] = worst.wall;
    state.counters["worst_cpu_ms"] = worst.cpu;
    std::printf(
        "dashboard page %s at %d rows, longest turn answering new rows: target 16 ms / measured %.1f ms "
        "(processor time of the longest-working turn %.1f ms)\n",
        qPrintable(page), size, worst.wall, worst.cpu);
}

void BM_PageAnswerToNewRows(benchmark::State& state)
{
    answerNewRows(state, dashboard::builtInDashboardPages().at(int(state.range(0))).id, int(state.range(1)));
}
BENCHMARK(BM_PageAnswerToNewRows)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

void BM_SectionAnswerToNewRows(benchmark::State& state)
{
    answerNewRows(state, sectionPageId(measuredSections().at(int(state.range(0)))), int(state.range(1)));
}
BENCHMARK(BM_SectionAnswerToNewRows)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// A file of a codec or resolution the library did not have adds a chip to
// Media quality: the codec's chip is added to the shown row, the resolution's
// comes with a storage row too, a new shape the section is drawn afresh for.
// The longest turn from the figures counted again until the chip is shown.
void BM_QualityChipAppears(benchmark::State& state)
{
    const int size = int(state.range(0));
    const bool codec = state.range(1) == 1;
    Library& l = library(size);
    const std::unique_ptr<dashboard::StatsDashboardView> view = loadedDashboard(l);
    view->selectPage(QStringLiteral("quality"));
    state.SetLabel(codec ? "codec" : "resolution");
    QCoreApplication::processEvents();
    LongestTurn worst;
    static int added = 0;
    for (auto _ : state) {
        const QString key = codec ? QStringLiteral("codec%1").arg(added) : QStringLiteral("%1p").arg(5000 + added);
        std::function<void(db::WriteBatch&)> add = [n = added++, key, codec](db::WriteBatch& batch) {
            db::LibraryEpisode e = row<db::LibraryEpisode>(QStringLiteral("/media/tv/Rare/S01E%1.mkv").arg(n), n);
            (codec ? e.videoCodec : e.resolution) = key;
            batch.insert(e.toCompanion());
        };
        syncWait(l.database->batch(std::move(add)));
        syncWait(l.stats->refreshStatsCache());
        const auto shown = [&] {
            for (dashboard::BreakdownChip* c : view->findChildren<dashboard::BreakdownChip*>())
                if (c->isVisibleTo(view.get()) && c->text().startsWith(key + QStringLiteral(": ")))
                    return true;
            return false;
        };
        const LongestTurn turn = longestTurnUntil(shown);
        worst.take(turn);
        state.SetIterationTime(turn.wall / 1000.0);
    }
    state.counters["worst_ms"] = worst.wall;
    state.counters["worst_cpu_ms"] = worst.cpu;
    std::printf(
        "dashboard quality %s chip appearing at %d rows, longest turn: target 16 ms / measured %.1f ms "
        "(processor time of the longest-working turn %.1f ms)\n",
        codec ? "codec" : "resolution", size, worst.wall, worst.cpu);
}
BENCHMARK(BM_QualityChipAppears)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

// The cases below measure what happens for the first time in a process
// (style sheets, fonts and glyphs first used), so each runs alone in a fresh
// child of this program; the child is told so by this variable and prints
// its figures on one line for the parent to read.
constexpr char kFreshChildVariable[] = "PEL_DASHBOARD_BENCH_FRESH_CHILD";
constexpr char kFreshFiguresPrefix[] = "fresh-child-figures ";

struct FirstShowing {
    LongestTurn worst;
    double seconds = 0;
};

// The view is made and shown over the library, loads and draws the Overview
// with its first frame; with `rows`, the library's rows were read before (as
// the library browser's lists hold them when the dashboard is opened) and the
// page is done once every value counted from them is drawn.
FirstShowing firstShowing(Library& l, bool rows)
{
    if (rows) {
        l.providers.libraryEpisodes().listen();
        l.providers.libraryMovies().listen();
        spinUntil([&] { return l.providers.libraryEpisodes().value() && l.providers.libraryMovies().value(); });
    }
    // Under the application's style sheet, as in the program; the other cases run without it.
    const QString sheetBefore = qApp->styleSheet();
    qApp->setStyleSheet(KitTheme::styleSheet(KitTheme::current().palette(), KitTheme::current().kitAccent()));
    FirstShowing made;
    auto view = dashboardOver(l);
    const bench::PaintCounter painted(view.get());
    QElapsedTimer clock;
    clock.start();
    view->show();
    const auto drawn = [&] {
        for (const dashboard::DashboardMetricTile* t : view->findChildren<dashboard::DashboardMetricTile*>())
            if (t->isVisibleTo(view.get()))
                return true;
        return false;
    };
    LongestTurn turn =
        longestTurnUntil([&] { return view->loaded() && drawn() && (!rows || !view->rowValuesPending()); });
    // The frame that shows the cards, and what the build left for later turns.
    const int paintsBefore = painted.count();
    QElapsedTimer after;
    after.start();
    turn.take(longestTurnUntil([&] { return painted.count() > paintsBefore && after.elapsed() > 300; }));
    made.worst = turn;
    made.seconds = double(clock.nsecsElapsed()) / 1e9;
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qApp->setStyleSheet(sheetBefore);
    return made;
}

// Runs the case `name` alone in a fresh child and reads its figures; none
// when the child did not print them.
std::optional<FirstShowing> inFreshChild(const QString& name)
{
    const std::optional<QList<double>> f = bench::figuresOfFreshChild(
        kFreshChildVariable, QStringLiteral("^%1/").arg(name), kFreshFiguresPrefix, 3, 15 * 60 * 1000);
    if (!f)
        return std::nullopt;
    FirstShowing showing;
    showing.worst.wall = (*f)[0];
    showing.worst.cpu = (*f)[1];
    showing.seconds = (*f)[2];
    return showing;
}

// In the fresh child, the measure itself; in the parent, the child's figures.
void firstShowingCase(benchmark::State& state, const QString& name, int size, bool rows, const char* what)
{
    const bool inChild = qEnvironmentVariableIsSet(kFreshChildVariable);
    if (!inChild)
        bench::widgetApplication();
    for (auto _ : state) {
        std::optional<FirstShowing> f;
        if (inChild)
            f = firstShowing(library(size), rows);
        else
            f = inFreshChild(name);
        if (!f) {
            state.SkipWithError("the fresh child printed no figures");
            return;
        }
        state.SetIterationTime(f->seconds);
        state.counters["worst_ms"] = f->worst.wall;
        state.counters["worst_cpu_ms"] = f->worst.cpu;
        if (inChild) {
            std::printf("%s%.3f %.3f %.6f\n", kFreshFiguresPrefix, f->worst.wall, f->worst.cpu, f->seconds);
            std::fflush(stdout);
        } else {
            std::printf(
                "dashboard Overview first showing in a fresh process, %s, longest turn: target 16 ms / measured "
                "%.1f ms (processor time of the longest-working turn %.1f ms)\n",
                what, f->worst.wall, f->worst.cpu);
        }
    }
}

// A new user's first look at the dashboard, a few files after the first
// library root was added.
void BM_FirstShowingOfTheOverview(benchmark::State& state)
{
    firstShowingCase(state, QStringLiteral("BM_FirstShowingOfTheOverview"), 250, false, "250 rows");
}
BENCHMARK(BM_FirstShowingOfTheOverview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The dashboard first opened over a library of 100,000 rows whose lists are
// read already: until every value the Overview counts from the rows is drawn.
void BM_FirstShowingOverRows(benchmark::State& state)
{
    firstShowingCase(state, QStringLiteral("BM_FirstShowingOverRows"), 100000, true, "100,000 rows read before");
}
BENCHMARK(BM_FirstShowingOverRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_SnapshotWrite(benchmark::State& state)
{
    Library& l = library();
    db::LibraryHistory::Setup setup;
    setup.database = l.database.get();
    db::LibraryHistory history(setup);
    for (auto _ : state) {
        const qint64 id = syncWait(history.capture());
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace dashboard_bench
