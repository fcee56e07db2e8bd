// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay list with 10,000 queue rows: filter and sort, a search
// keystroke to a repainted list, Ctrl+A with pruning, a reload applied to the
// model (and to the whole screen) on the interface thread, painting a full
// viewport, and the read of the rows from an encrypted database file. The list
// sorts on a pool thread, as in the program.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PaintCheck.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbaySettings.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace pel;
using namespace pel::sortbay;

namespace {

// Widgets need the widget application, which the program's main makes first.
bool app()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "pel_bench_sortbay";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: an application object torn down among the exit
    // handlers crashes in Qt's input devices.
    static auto* a = new QApplication(argc, argv);
    Q_UNUSED(a);
    return true;
}

QList<MediaItem> rows(int n)
{
    static const char* statuses[] = {"Ready", "Review", "Pending", "Error", "No Action", "Duplicate", "Local Ready"};
    QList<MediaItem> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        MediaItem m;
        m.id = i + 1;
        m.fileName = QStringLiteral("Some.Show.S%1E%2.1080p.WEB-DL.x264-GROUP.mkv").arg(i % 30).arg(i % 997);
        m.originalPath = QStringLiteral("/media/downloads/batch%1/").arg(i % 17) + m.fileName;
        m.status = QString::fromLatin1(statuses[i % 7]);
        m.type = i % 2 ? QStringLiteral("TV") : QStringLiteral("Movie");
        if (i % 5)
            m.newName = QStringLiteral("Some Show - S%1E%2 - Episode %3.mkv").arg(i % 30).arg(i % 997).arg(i);
        out.append(m);
    }
    return out;
}

void SortbayListFilterAndSort(benchmark::State& st)
{
    const QList<MediaItem> r = rows(10000);
    SortbayFilter f;
    f.sortColumn = QStringLiteral("newname");
    f.status = QStringLiteral("Ready");
    for (auto _ : st)
        benchmark::DoNotOptimize(filterAndSortQueue(r, f));
}
BENCHMARK(SortbayListFilterAndSort)->Unit(benchmark::kMillisecond);

// The sort's answer reaches the list once the pool is done and the posted
// calls are delivered.
void deliverSort(QThreadPool& pool)
{
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
}

struct ListHost {
    QThreadPool pool;
    SortbayState state;
    SortbayListView view{state, nullptr};
    ListHost()
    {
        pool.setMaxThreadCount(1);
        state.setSortPool(&pool);
        view.resize(960, 600);
        state.setQueueRows(rows(10000));
        deliverSort(pool);
        bench::showExposed(&view);
    }
};

void SortbayListSearchKeystrokeToRepaint(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    ListHost h;
    int i = 0;
    for (auto _ : st) {
        SortbayFilter f = h.state.filter();
        f.search = (i++ % 2) ? QStringLiteral("s1") : QStringLiteral("s12");
        h.state.setFilter(f);
        deliverSort(h.pool);
        if (!bench::repaintNow(h.view.viewport()))
            st.SkipWithError("the list painted nothing");
    }
}
BENCHMARK(SortbayListSearchKeystrokeToRepaint)->Unit(benchmark::kMillisecond);

void SortbayListSelectAllWithPruning(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    ListHost h;
    for (auto _ : st) {
        h.state.clearCheckedIds();
        h.state.checkAllVisible();
        h.state.pruneHiddenTicks();
    }
}
BENCHMARK(SortbayListSelectAllWithPruning)->Unit(benchmark::kMillisecond);

// Only the interface thread's part is timed: handing the rows over, and
// taking the sorted list into the state and the model.
void SortbayListReloadIntoModel(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    ListHost h;
    QList<MediaItem> a = rows(10000);
    QList<MediaItem> b = a;
    b[42].status = QStringLiteral("Error");
    int i = 0;
    QElapsedTimer clock;
    for (auto _ : st) {
        clock.start();
        h.state.setQueueRows((i++ % 2) ? a : b);
        qint64 ns = clock.nsecsElapsed();
        h.pool.waitForDone();
        clock.start();
        // The sort's answer alone; the repaint it asks for is timed apart.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        ns += clock.nsecsElapsed();
        st.SetIterationTime(double(ns) / 1e9);
    }
}
BENCHMARK(SortbayListReloadIntoModel)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reloads never open the player or ask the lock.
struct NoPlayer final : SortbayPlayer {
    QCoro::Task<std::optional<QString>> compare(QWidget*, ComparedFile, ComparedFile, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> preview(QWidget*, ComparedFile) override { co_return; }
};
struct NoLock final : DeletionAuthorizer {
    QCoro::Task<bool> authorizeDeletion(QWidget*, QString) override { co_return false; }
};

// The screen's ways out, none taken while it is measured; the Pipelines
// panels asked for are counted.
struct NoExits final : SortbayScreenExits {
    int pipelinesViews = 0;
    void openTrackRecord() override {}
    void openSettings(std::optional<SettingsCategory>) override {}
    QCoro::Task<std::optional<EpisodePick>> pickEpisode(QWidget*, db::MediaItem) override { co_return std::nullopt; }
    QWidget* pipelinesView(std::function<void()>) override
    {
        ++pipelinesViews;
        return new QWidget;
    }
};

// The same, with the whole screen listening as in the program: the list
// body, the header and the toolbar's counts follow each reload too.
void SortbayListReloadIntoScreen(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    SortbayState state;
    state.setSortPool(&pool);
    SortbayScreenLinks links;
    links.state = &state;
    NoPlayer player;
    NoLock lock;
    NoExits exits;
    SortbayScreen screen(links, player, lock, exits);
    screen.resize(1280, 720);
    screen.show();
    QList<MediaItem> a = rows(10000);
    QList<MediaItem> b = a;
    b[42].status = QStringLiteral("Error");
    state.setQueueRows(a);
    deliverSort(pool);
    state.setCheckedIds(QSet<qint64>{2, 3, 5, 7, 11, 13});
    // The screen is made over several turns; each reload is timed on the whole of it.
    while (!screen.isBuilt())
        QApplication::processEvents();
    QApplication::processEvents();
    int i = 0;
    QElapsedTimer clock;
    for (auto _ : st) {
        clock.start();
        state.setQueueRows((i++ % 2) ? a : b);
        qint64 ns = clock.nsecsElapsed();
        pool.waitForDone();
        clock.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        ns += clock.nsecsElapsed();
        st.SetIterationTime(double(ns) / 1e9);
    }
}
BENCHMARK(SortbayListReloadIntoScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

// The query behind each reload, on the database worker, over a real
// encrypted file of 10,000 queue rows.
void SortbayListReadRowsFromDatabase(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    QTemporaryDir dir;
    pel::bench::MemoryKeyStore keys;
    db::AppDatabase database(pel::bench::scratchDatabaseConnection(dir.path(), keys));
    const QList<MediaItem> queue = rows(10000);
    std::function<QCoro::Task<>(db::AppDatabase&)> fill = [&queue](db::AppDatabase& tx) -> QCoro::Task<> {
        for (MediaItem row : queue) {
            row.id = 0;
            co_await tx.putMediaItem(row);
        }
    };
    syncWait(database.transaction(std::move(fill)));
    qsizetype read = 0;
    for (auto _ : st)
        read = syncWait(readQueueRows(database)).size();
    st.counters["rows"] = double(read);
    database.close();
}
BENCHMARK(SortbayListReadRowsFromDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void SortbayListPaintViewport(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    ListHost h;
    for (auto _ : st) {
        if (!bench::repaintNow(h.view.viewport())) {
            st.SkipWithError("the list painted nothing");
            break;
        }
    }
}
BENCHMARK(SortbayListPaintViewport)->Unit(benchmark::kMillisecond);

// The interface thread's own processor time, in ms: on a loaded machine the
// rest of a turn's wall time is other programs holding its core.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The Sortbay opening over a sorted queue of 10,000 rows, as a page of the
// shown window: the turn that builds and shows it, then every turn until the
// list (or, on a first visit, the whole welcome card, made a part per turn)
// has painted, and one more for what the paint left queued. Arg 1: the welcome card was never dismissed.
// The longest turn is the figure, apart for the first opening, which meets
// the process's cold font, icon and style caches, and the later ones.
void SortbayScreenOpenToFirstPaint(benchmark::State& st)
{
    if (!app()) {
        st.SkipWithError("needs the widget application");
        return;
    }
    const bool firstVisit = st.range(0) == 1;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    SortbayState state;
    state.setSortPool(&pool);
    state.setQueueRows(rows(10000));
    deliverSort(pool);
    MemoryPreferences prefs;
    if (!firstVisit)
        syncWait(SortbaySettings::welcomeDismissed.store(prefs, true));
    NoPlayer player;
    NoLock lock;
    NoExits exits;
    QWidget window;
    window.resize(1280, 720);
    auto* host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    if (!bench::showExposed(&window)) {
        st.SkipWithError("the window was never exposed");
        return;
    }
    bench::FirstAndLater wall;
    bench::FirstAndLater cpu;
    for (auto _ : st) {
        QElapsedTimer turn;
        turn.start();
        double cpuAtStart = threadCpuMs();
        SortbayScreenLinks links;
        links.state = &state;
        links.preferences = &prefs;
        auto* screen = new SortbayScreen(links, player, lock, exits);
        host->addWidget(screen);
        screen->show();
        double longest = double(turn.nsecsElapsed()) / 1e6;
        double longestCpu = threadCpuMs() - cpuAtStart;
        // The list is made in a later turn, and painted only once its view is shown.
        std::unique_ptr<bench::PaintCounter> listPainted;
        const auto painted = [&] {
            if (!listPainted && screen->list())
                listPainted = std::make_unique<bench::PaintCounter>(screen->list()->viewport());
            if (!firstVisit)
                return listPainted && listPainted->count() > 0;
            auto* card = screen->findChild<SortbayWelcomeCard*>();
            return card && card->isComplete() && screen->body() == card && card->isVisible();
        };
        QElapsedTimer wait;
        wait.start();
        bool done = false;
        while (!done && wait.elapsed() < 10000) {
            done = painted();
            turn.start();
            cpuAtStart = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuAtStart);
        }
        const bool ok = done && exits.pipelinesViews == 0;
        st.SetIterationTime(longest / 1000.0);
        wall.take(longest);
        cpu.take(longestCpu);
        st.PauseTiming();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
        if (!ok) {
            st.SkipWithError(exits.pipelinesViews ? "the opening made the Pipelines panel" : "nothing was shown");
            return;
        }
    }
    st.counters["first_ms"] = wall.first;
    st.counters["first_cpu_ms"] = cpu.first;
    st.counters["later_worst_ms"] = wall.later;
    st.counters["later_worst_cpu_ms"] = cpu.later;
    const char* what = firstVisit ? " (welcome card)" : "";
    std::printf(
        "sortbay screen first opening to first paint over 10000 rows%s, longest turn: target 16 ms / "
        "measured %.1f ms (the interface thread's own time %.1f ms)\n",
        what, wall.first, cpu.first);
    std::printf(
        "sortbay screen later openings to first paint over 10000 rows%s, longest turn: target 16 ms / "
        "measured %.1f ms (the interface thread's own time %.1f ms)\n",
        what, wall.later, cpu.later);
}
BENCHMARK(SortbayScreenOpenToFirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
