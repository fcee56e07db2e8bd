// SPDX-License-Identifier: GPL-3.0-or-later
// The Home media page over 20,000 pictures: its first paint once the rows
// are there (target 150 ms), the worst interface-thread frame while the
// gallery scrolls and its thumbnails load (16 ms), and the viewer's step to
// the next picture with the tile's thumbnail already decoded (100 ms).

#include "bench/support/WidgetApplication.h"
#include "bench/support/PaintCheck.h"
#include "media/pictures/ThumbnailService.h"
#include "views/home/HomeMediaViewSettings.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/home/ui/PictureDialogs.h"

#include "core/settings/PreferencesAccess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

using namespace pel;
using namespace pel::home;

namespace {

constexpr int kPictures = 20000;

// Turns the event loop until `done` holds or the time is up.
template <class Fn>
bool turnUntil(Fn done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Small real pictures on disk, so that every tile has a load of its own.
struct PictureFolder {
    QTemporaryDir dir;
    QList<db::LibraryMediaItem> rows;
    PictureFolder()
    {
        rows.reserve(kPictures);
        QImage image(160, 120, QImage::Format_RGB32);
        for (int i = 0; i < kPictures; ++i) {
            const QString folder = dir.filePath(QStringLiteral("Album %1").arg(i / 250));
            if (i % 250 == 0)
                QDir().mkpath(folder);
            image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
            db::LibraryMediaItem row;
            row.id = i + 1;
            row.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            row.filePath = folder + u'/' + row.fileName;
            row.extension = QStringLiteral(".jpg");
            row.mediaType = QStringLiteral("Image");
            row.fileSize = 4096 + i;
            row.addedAt = QDateTime(QDate(2019, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 4001);
            row.album = QStringLiteral("Album %1").arg(i / 250);
            image.save(row.filePath, "JPG", 70);
            rows << row;
        }
    }
};

PictureFolder& pictures()
{
    static PictureFolder folder;
    return folder;
}

struct Services {
    QTemporaryDir data;
    std::unique_ptr<ThumbnailService> thumbnails;
    Services()
    {
        ThumbnailService::Setup setup;
        const QString appData = data.path();
        setup.appDataDirectory = [appData] { return std::optional<QString>(appData); };
        setup.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
        thumbnails = std::make_unique<ThumbnailService>(setup);
    }
};

std::unique_ptr<HomeMediaPage> makePage(HomeMediaViewSettings& settings, Services& services)
{
    HomeMediaLinks links;
    links.settings = &settings;
    links.thumbs = {services.thumbnails.get(), nullptr, nullptr};
    auto page = std::make_unique<HomeMediaPage>(links);
    page->resize(1280, 720);
    page->show();
    page->chooseKind(QStringLiteral("Image"));
    QCoreApplication::processEvents();
    return page;
}

void BM_HomeMediaFirstPaint(benchmark::State& state)
{
    bench::widgetApplication();
    const QList<db::LibraryMediaItem>& rows = pictures().rows;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryPreferences prefs;
        HomeMediaViewSettings settings(&prefs);
        Services services;
        auto page = makePage(settings, services);
        state.ResumeTiming();
        page->setRows(rows);
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HomeMediaFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The next scroll position: a step down, back to the top at the end.
int nextScroll(const QScrollBar* bar)
{
    return bar->value() + 240 > bar->maximum() ? 0 : bar->value() + 240;
}

void BM_HomeMediaScrollWhileLoading(benchmark::State& state)
{
    bench::widgetApplication();
    MemoryPreferences prefs;
    HomeMediaViewSettings settings(&prefs);
    Services services;
    // 0: painting alone, every picture on the way already decoded; 1: the
    // same scroll while the pictures load.
    const bool loading = state.range(0) == 1;
    auto page = makePage(settings, services);
    page->setRows(pictures().rows);
    if (!page->gallery())
        page->toggleView();
    QCoreApplication::processEvents();
    HomeMediaFileView* view = page->galleryView();
    QScrollBar* bar = view->verticalScrollBar();
    if (!loading) {
        // The same steps from the top, once, each waiting until its pictures are in.
        const auto settle = [&] {
            view->viewport()->repaint();
            QCoreApplication::processEvents();
            turnUntil([&] { return page->thumbs().pendingLoads() == 0; }, 20000);
        };
        // The lines are laid out in batches while the event loop turns; every
        // step below must reach as far as the measured ones will.
        for (int unchanged = 0; unchanged < 3;) {
            const int before = bar->maximum();
            QCoreApplication::processEvents();
            unchanged = bar->maximum() == before ? unchanged + 1 : 0;
        }
        settle();
        for (qint64 i = 0; i < state.max_iterations; ++i) {
            bar->setValue(nextScroll(bar));
            settle();
        }
        bar->setValue(0);
        settle();
    }
    const int loadsBefore = page->thumbs().loadsStarted();
    qint64 worst = 0;
    for (auto _ : state) {
        bar->setValue(nextScroll(bar));
        QElapsedTimer t;
        t.start();
        if (!bench::repaintNow(view->viewport()))
            state.SkipWithError("the gallery painted nothing");
        // What the loads posted back so far: decoded tiles arriving.
        QCoreApplication::processEvents();
        worst = std::max(worst, t.nsecsElapsed());
    }
    const int loads = page->thumbs().loadsStarted() - loadsBefore;
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["loads"] = loads;
    if (!loading && loads > 0)
        state.SkipWithError(("pictures were loaded while painting alone: " + std::to_string(loads)).c_str());
}
BENCHMARK(BM_HomeMediaScrollWhileLoading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ViewerNextPicture(benchmark::State& state)
{
    bench::widgetApplication();
    QTemporaryDir dir;
    QStringList paths;
    QHash<QString, QString> titles;
    for (int i = 0; i < 6; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 50, 200, 200));
        paths << dir.filePath(QStringLiteral("big%1.jpg").arg(i));
        image.save(paths.last(), "JPG", 85);
        titles.insert(paths.last(), QStringLiteral("big%1.jpg").arg(i));
    }
    PictureViewerDialog viewer(PictureSources{}, paths, titles, 0);
    viewer.resize(1280, 720);
    viewer.show();
    QCoreApplication::processEvents();
    qint64 fullWorst = 0;
    for (auto _ : state) {
        viewer.step(1);
        // Shown: the next picture's first paint, its progress ring standing in.
        benchmark::DoNotOptimize(viewer.grab());
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        turnUntil([&] { return viewer.picture()->isLoaded(); }, 20000);
        fullWorst = std::max(fullWorst, t.nsecsElapsed());
        state.ResumeTiming();
    }
    state.counters["full_picture_worst_ms"] = double(fullWorst) / 1e6;
}
BENCHMARK(BM_ViewerNextPicture)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
