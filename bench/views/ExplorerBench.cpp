// SPDX-License-Identifier: GPL-3.0-or-later
// The file table over 100,000 files: a sort by each column, a search
// keystroke, and the first paint of the table once its rows are there; and
// one scrolled viewport of a wall of 1,000 picture tiles painted while their
// thumbnails load.

#include "bench/support/WidgetApplication.h"
#include "bench/support/PaintCheck.h"
#include "views/explorer/FileTable.h"
#include "views/explorer/FileTableIndex.h"
#include "views/tiles/MediaTiles.h"
#include "views/explorer/ui/FileTableDialog.h"
#include "views/tiles/ui/MediaTileViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace pel;
using namespace pel::views;

namespace {

const QList<db::LibraryEpisode>& hundredThousandEpisodes()
{
    static const QList<db::LibraryEpisode> rows = [] {
        QList<db::LibraryEpisode> out;
        out.reserve(100000);
        static const QStringList resolutions = {"1080p", "720p", "2160p", "480p"};
        for (int i = 0; i < 100000; ++i) {
            db::LibraryEpisode e;
            const int show = (i * 7919) % 2000;
            e.showName = QStringLiteral("Show number %1").arg(show);
            e.season = 1 + i % 9;
            e.episode = 1 + i % 24;
            e.fileName = QStringLiteral("%1 - S%2E%3.mkv").arg(*e.showName).arg(*e.season).arg(*e.episode);
            e.filePath = QStringLiteral("/media/tv/%1/Season %2/%3").arg(*e.showName).arg(*e.season).arg(e.fileName);
            e.resolution = resolutions[i % 4];
            e.videoCodec = i % 3 ? QStringLiteral("hevc") : QStringLiteral("h264");
            e.fileSize = qint64(300 + (i * 31) % 4000) * 1048576;
            e.addedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 3571);
            out << e;
        }
        return out;
    }();
    return rows;
}

// A large table builds the rest of itself on the pool after its first paint.
bool waitLoaded(FileTableDialog& dialog)
{
    if (!dialog.tableModel()->isLoaded()) {
        QEventLoop loop;
        QObject::connect(dialog.tableModel(), &FileTableModel::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return dialog.tableModel()->isLoaded();
}

// The first sort by a column of an open table: its order is made then.
void BM_FileTableSortEachColumn(benchmark::State& state)
{
    const QList<FileTableEntry> entries = fileTableEntries(hundredThousandEpisodes(), {});
    const QString key = fileTableSortKeys()[int(state.range(0))];
    FileTableView view;
    view.sortKey = key;
    for (auto _ : state) {
        state.PauseTiming();
        FileTableIndex index(entries);
        state.ResumeTiming();
        benchmark::DoNotOptimize(index.visible(view));
    }
    state.SetLabel(key.toStdString());
}
BENCHMARK(BM_FileTableSortEachColumn)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// A second click on the header: the direction turns round.
void BM_FileTableSortAgain(benchmark::State& state)
{
    const QList<FileTableEntry> entries = fileTableEntries(hundredThousandEpisodes(), {});
    FileTableIndex index(entries);
    FileTableView view;
    view.sortKey = fileTableSortKeys()[int(state.range(0))];
    benchmark::DoNotOptimize(index.visible(view));
    for (auto _ : state) {
        view.ascending = !view.ascending;
        benchmark::DoNotOptimize(index.visible(view));
    }
}
BENCHMARK(BM_FileTableSortAgain)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_FileTableSearchKeystroke(benchmark::State& state)
{
    bench::widgetApplication();
    FileTableDialog dialog(QStringLiteral("Files"), hundredThousandEpisodes(), {});
    waitLoaded(dialog);
    const QStringList typed = {QStringLiteral("s"), QStringLiteral("sh"), QStringLiteral("show number 1"),
                               QStringLiteral("show number 12")};
    int i = 0;
    for (auto _ : state) {
        // A keystroke: the rows, the folder tree and the count follow.
        dialog.setQuery(typed[i++ % typed.size()]);
        benchmark::DoNotOptimize(dialog.tableModel()->rowCount());
    }
}
BENCHMARK(BM_FileTableSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_FileTableFirstPaint(benchmark::State& state)
{
    bench::widgetApplication();
    hundredThousandEpisodes();  // the rows arrive before the clock starts
    for (auto _ : state) {
        auto dialog = std::make_unique<FileTableDialog>(QStringLiteral("Files"), hundredThousandEpisodes(),
                                                        QList<db::LibraryMovie>());
        dialog->resize(1050, 700);
        QPixmap target(dialog->size());
        dialog->render(&target);
        benchmark::DoNotOptimize(target);
        // The rest of this table builds, and the table closes, before the
        // next one opens, as when a user opens one table at a time.
        state.PauseTiming();
        waitLoaded(*dialog);
        dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FileTableFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the rows' arrival until every row, the folder tree and the opening
// sort are there (the interface thread stays free meanwhile).
void BM_FileTableFullyLoaded(benchmark::State& state)
{
    bench::widgetApplication();
    hundredThousandEpisodes();
    for (auto _ : state) {
        FileTableDialog dialog(QStringLiteral("Files"), hundredThousandEpisodes(), {});
        if (!waitLoaded(dialog))
            state.SkipWithError("the table did not load");
        benchmark::DoNotOptimize(dialog.folderModel()->rowCount());
    }
}
BENCHMARK(BM_FileTableFullyLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_TileWallScrollWhileLoading(benchmark::State& state)
{
    bench::widgetApplication();
    QTemporaryDir dir;
    QStringList pictures;
    for (int i = 0; i < 8; ++i) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40, 200, 220));
        pictures << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        image.save(pictures.last(), "JPG");
    }
    QStandardItemModel model;
    for (int i = 0; i < 1000; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Picture %1").arg(i));
        // Distinct paths, so every tile has its own load.
        item->setData(pictures[i % 8] + (i < 8 ? QString() : QStringLiteral("?%1").arg(i)), MediaTilePathRole);
        item->setData(QStringLiteral("Image"), MediaTileKindRole);
        model.appendRow(item);
    }
    TileImages images{TileImages::Services{}};
    MediaTileWall wall(&images, 96);
    wall.setModel(&model);
    wall.resize(1280, 720);
    if (!bench::showExposed(&wall)) {
        state.SkipWithError("the wall was never shown");
        return;
    }
    qint64 worst = 0;
    qint64 worstCpu = 0;
    for (auto _ : state) {
        QScrollBar* bar = wall.verticalScrollBar();
        bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuNs();
        if (!bench::repaintNow(wall.viewport()))
            state.SkipWithError("the wall painted nothing");
        QCoreApplication::processEvents();
        worst = std::max(worst, t.nsecsElapsed());
        worstCpu = std::max(worstCpu, threadCpuNs() - cpu);
    }
    state.counters["worst_ms"] = double(worst) / 1e6;
    // The same step in the interface thread's own processor time: on a shared
    // machine the wall clock also counts the time other programs had.
    state.counters["worst_cpu_ms"] = double(worstCpu) / 1e6;
}
BENCHMARK(BM_TileWallScrollWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
