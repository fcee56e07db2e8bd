// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a root: the listing feeds a bounded queue that the index
// workers drain, and the census counts the files beside it.

#include "core/log/Log.h"
#include "library/probe/FileRules.h"
#include "library/scan/ScanContext.h"

#include <QThread>
#include <QThreadPool>

namespace pel {

int scanWorkerCount(int logicalProcessors)
{
    return logicalProcessors >= 8 ? 6 : 3;
}

namespace scan_work {

Scan::~Scan()
{
    // Freeing the lookups of a large library (a row per file) takes tens of
    // milliseconds; on the interface thread, where the last holder of a scan
    // usually lets go, that is a stall. A pool thread frees them instead.
    QThreadPool::globalInstance()->start([known = std::move(known), mediaPaths = std::move(mediaPaths),
                                          untouched = std::move(untouched), stamps = std::move(stamps),
                                          displayPaths = std::move(displayPaths),
                                          typeVerdicts = std::move(typeVerdicts)] {});
}

QCoro::Task<> runCensus(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<ScanExclusions> exclusions,
                        QString rootPath, std::function<void(int, bool)> report, std::weak_ptr<RootScanRun> weakRun)
{
    try {
        std::function<int()> counting = [stop, exclusions, rootPath, report]() {
            return countIndexableFiles(
                rootPath, [stop] { return stop->load(); }, exclusions.get(), [report](int n) { report(n, false); });
        };
        const int total = co_await runInPool(std::move(counting));
        const auto r = weakRun.lock();
        if (!stop->load() && (!r || !r->stopReason))
            report(total, true);
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("file count failed — ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> walkAndIndex(std::shared_ptr<Scan> scan)
{
    std::weak_ptr<Scan> weak = scan;
    scan->run->onStop = [weak]() {
        if (auto s = weak.lock()) {
            s->walkDone = true;
            s->wake->fire();
            s->resume->fire();
            s->censusStop->store(true);
        }
    };
    const int workers = scan->context->services.workers > 0 ? scan->context->services.workers
                                                            : scanWorkerCount(QThread::idealThreadCount());
    QCoro::Task<> feeder = feedQueue(scan);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < workers; ++i)
        running.push_back(indexWorker(scan));
    co_await std::move(feeder);
    for (auto& t : running)
        co_await std::move(t);
    scan->run->onStop = nullptr;
}

QCoro::Task<> feedQueue(std::shared_ptr<Scan> scan)
{
    std::shared_ptr<FileListing> listing = scan->listing;
    while (!scan->run->stopReason) {
        if (scan->queue.size() >= 512) {
            scan->paused = true;
            if (scan->resume->fired())
                scan->resume = std::make_shared<OneShot>();
            co_await scan->resume->future();
            scan->paused = false;
            continue;
        }
        const int room = std::min<int>(128, 512 - int(scan->queue.size()));
        std::function<ListingPiece()> pulling = [listing, room]() { return listing->pull(room); };
        ListingPiece piece = co_await runInPool(std::move(pulling));
        if (scan->run->stopReason)
            break;
        for (const QString& error : piece.errors)
            logLine(kLog, QStringLiteral("skipping inaccessible path — ") + error);
        for (const QString& path : piece.undecodable)
            logLine(kLog, QStringLiteral("skipping %1 — its name is not valid UTF-8, so it could not be found "
                                         "again by that text; left alone")
                              .arg(path));
        scan->skipped += int(piece.undecodable.size());
        scan->skippedPaths += piece.undecodable;
        for (ListedFile& f : piece.files)
            scan->queue.push_back(std::move(f));
        scan->wake->fire();
        if (piece.done)
            break;
    }
    scan->walkDone = true;
    scan->wake->fire();
    scan->walkFinished.fire();
}

QCoro::Task<> indexWorker(std::shared_ptr<Scan> scan)
{
    while (!scan->run->stopReason) {
        if (!scan->queue.empty()) {
            ListedFile file = std::move(scan->queue.front());
            scan->queue.pop_front();
            if (scan->paused && scan->queue.size() < 256)
                scan->resume->fire();
            co_await indexScannedFile(scan, std::move(file));
            continue;
        }
        if (scan->walkDone)
            break;
        if (scan->wake->fired())
            scan->wake = std::make_shared<OneShot>();
        std::shared_ptr<OneShot> wake = scan->wake;
        co_await wake->future();
    }
}

}  // namespace scan_work

}  // namespace pel
