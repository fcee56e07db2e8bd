// SPDX-License-Identifier: GPL-3.0-or-later
// The library root watch: setting up the watch of a large tree, and a burst
// of copies that must end in one scan.
#include "bench/support/BenchSupport.h"
#include "jobs/watch/LibraryRootWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pel;
using namespace std::chrono_literals;
using pel::bench::waitFor;

namespace watch_bench {

using pel::bench::application;

LibraryRootWatcherOptions localOptions(std::function<QCoro::Task<>(qint64)> scan, std::chrono::milliseconds quiet)
{
    LibraryRootWatcherOptions o;
    o.scanRoot = std::move(scan);
    o.quietTime = quiet;
    o.isNetworkPath = [](const QString&) { return false; };
    return o;
}

// Watches the root and waits until its watch is in place.
bool watchRoot(LibraryRootWatcher& watcher, const QString& root)
{
    int answer = -1;
    QObject::connect(&watcher, &LibraryRootWatcher::rootWatchStarted, &watcher,
                     [&answer](qint64, bool watching) { answer = watching ? 1 : 0; });
    watcher.reconcile({{1, root}});
    return waitFor([&] { return answer >= 0; }, 30000) && answer == 1;
}

// 50 show folders of 10 seasons of 10 folders each: 5,000 folders under the root.
void makeTree(const QString& root)
{
    for (int s = 0; s < 50; ++s)
        for (int season = 0; season < 10; ++season)
            for (int d = 0; d < 9; ++d)
                QDir().mkpath(root + QStringLiteral("/show%1/season%2/part%3").arg(s).arg(season).arg(d));
}

void WatchA5000FolderTree(benchmark::State& state)
{
    application();
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("lib"));
    makeTree(root);
    int folders = 0;
    for (auto _ : state) {
        LibraryRootWatcher watcher(localOptions({}, 10s));
        if (!watchRoot(watcher, root))
            state.SkipWithError("the tree was not watched");
        folders = watcher.watchedFolderCount(1);
    }
    state.counters["folders"] = folders;
}
BENCHMARK(WatchA5000FolderTree)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 10,000 files made by another thread into 100 folders of a watched root;
// the time runs from the first file to the scan, which starts after the
// 200 ms quiet time.
void BurstOf10000CopiesGivesOneScan(benchmark::State& state)
{
    application();
    int scans = 0;
    int lastScans = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("lib"));
        for (int f = 0; f < 100; ++f)
            QDir().mkpath(root + QStringLiteral("/f%1").arg(f));
        scans = 0;
        LibraryRootWatcher watcher(localOptions(
            [&scans](qint64) -> QCoro::Task<> {
                ++scans;
                co_return;
            },
            200ms));
        if (!watchRoot(watcher, root))
            state.SkipWithError("the root was not watched");
        state.ResumeTiming();
        QFuture<void> copying = QtConcurrent::run([root] {
            for (int i = 0; i < 10000; ++i) {
                const QByteArray path = QFile::encodeName(root + QStringLiteral("/f%1/clip%2.mkv").arg(i % 100).arg(i));
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        waitFor([&] { return scans > 0; }, 60000);
        state.PauseTiming();
        copying.waitForFinished();
        // Nothing more comes after the one scan.
        waitFor([] { return false; }, 600);
        lastScans = scans;
        state.ResumeTiming();
    }
    state.counters["scans"] = lastScans;
    if (lastScans != 1)
        state.SkipWithError("not one scan");
}
BENCHMARK(BurstOf10000CopiesGivesOneScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace watch_bench
