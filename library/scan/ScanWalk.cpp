// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a root: the listing feeds a bounded queue that the index
// workers drain, and the census counts the files beside it.

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "library/probe/FileRules.h"
#include "library/scan/ScanContext.h"
#include "library/storage/Fingerprint.h"

#include <QCoro/QCoroTimer>
#include <QThread>
#include <QThreadPool>

namespace pel {

int scanWorkerCount(int logicalProcessors)
{
    return logicalProcessors >= 8 ? 6 : 3;
}

namespace scan_work {

const db::KnownVideoFiles& Scan::known() const
{
    static const db::KnownVideoFiles none;
    return unchangedCheck ? unchangedCheck->known : none;
}

Scan::~Scan()
{
    // Freeing the lookups of a large library (a row per file) takes tens of
    // milliseconds; on the interface thread, where the last holder of a scan
    // usually lets go, that is a stall. A pool thread frees them instead.
    workPool()->start([mediaPaths = std::move(mediaPaths), untouched = std::move(untouched), stamps = std::move(stamps),
                       displayPaths = std::move(displayPaths), typeVerdicts = std::move(typeVerdicts),
                       unchangedCheck = std::move(unchangedCheck), folderVerdicts = std::move(folderVerdicts)] {});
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

void startCensus(std::shared_ptr<Scan> scan)
{
    if (scan->censusStarted)
        return;
    scan->censusStarted = true;
    // The census reports through the interface thread.
    const qint64 rootId = scan->rootId;
    std::shared_ptr<ScanStateStore> state = scan->context->services.scanState;
    std::function<void(int, bool)> report = [state, rootId](int count, bool final) {
        QMetaObject::invokeMethod(
            state.get(), [state, rootId, count, final]() { state->setRootTotal(rootId, count, final); },
            Qt::QueuedConnection);
    };
    startBackground(scan->context, runCensus(scan->censusStop, std::make_shared<ScanExclusions>(scan->exclusions),
                                             scan->rootPath, std::move(report), scan->run));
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

// Files of one trip to the pool: those left for the full look, and how many
// the trip found unchanged.
struct SortedListingPiece {
    ListingPiece piece;
    int unchanged = 0;
    QString lastUnchanged;
    QStringList unchangedKeys;  // only when asked for
};

// Pulls until `room` files need the full look, a few thousand were listed or
// the listing ends. Files found unchanged or passed over stop here, so an
// unchanged library crosses to the interface thread as counts.
static SortedListingPiece pullSorted(FileListing& listing, int room, const UnchangedCheck* check,
                                     FolderVerdicts& folders, bool wantKeys)
{
    constexpr int kMostListed = 2048;
    SortedListingPiece out;
    int listed = 0;
    while (true) {
        ListingPiece piece = listing.pull(room - int(out.piece.files.size()));
        out.piece.errors += piece.errors;
        out.piece.undecodable += piece.undecodable;
        listed += int(piece.files.size());
        for (ListedFile& file : piece.files) {
            QString key;
            switch (check ? sortListedFile(*check, folders, file, key) : ListedFileFate::indexed) {
                case ListedFileFate::ignored: break;
                case ListedFileFate::unchanged:
                    ++out.unchanged;
                    out.lastUnchanged = file.path;
                    if (wantKeys)
                        out.unchangedKeys << key;
                    break;
                case ListedFileFate::fresh:
                    // Read here, in the same trip, what the new row needs from the file and its name.
                    file.reads = ListedFile::Reads{
                        fingerprintFileNow(key),
                        file.linkCount > 0 ? std::optional(fileIdentityOf(file.device, file.inode, file.linkCount))
                                           : fileIdentity(key),
                        readVideoName(key)};
                    out.piece.files.push_back(std::move(file));
                    break;
                case ListedFileFate::indexed: out.piece.files.push_back(std::move(file)); break;
            }
        }
        if (piece.done) {
            out.piece.done = true;
            break;
        }
        if (int(out.piece.files.size()) >= room || listed >= kMostListed)
            break;
    }
    return out;
}

QCoro::Task<> waitWhilePaused(std::shared_ptr<Scan> scan)
{
    if (!scan->context->services.waitWhilePaused)
        co_return;
    auto waiting = std::make_shared<OneShot>();
    startBackground(scan->context, [](auto fn, std::shared_ptr<OneShot> done) -> QCoro::Task<> {
        try {
            co_await fn();
        } catch (...) {
        }
        done->fire();
    }(scan->context->services.waitWhilePaused, waiting));
    if (!waiting->fired())
        co_await waitForEither(waiting->future(), scan->run->stopSignal.future());
}

QCoro::Task<> feedQueue(std::shared_ptr<Scan> scan)
{
    std::shared_ptr<FileListing> listing = scan->listing;
    std::shared_ptr<const UnchangedCheck> check = scan->unchangedCheck;
    // The pool side's own; one pull runs at a time.
    auto folders = std::make_shared<FolderVerdicts>();
    while (!scan->run->stopReason) {
        if (scan->queue.size() >= 512) {
            // The walk now waits for the index workers: a census walking ahead
            // tells the total long before the walk could.
            startCensus(scan);
            scan->paused = true;
            if (scan->resume->fired())
                scan->resume = std::make_shared<OneShot>();
            co_await scan->resume->future();
            scan->paused = false;
            continue;
        }
        // Files passed on unchanged take no turn of the index workers, so a
        // pause holds the walk here too.
        if (scan->context->services.waitWhilePaused)
            co_await waitWhilePaused(scan);
        if (scan->run->stopReason)
            break;
        const int room = std::min<int>(128, 512 - int(scan->queue.size()));
        const bool wantKeys = scan->displayPaths.has_value();
        std::function<SortedListingPiece()> pulling = [listing, room, check, folders, wantKeys]() {
            return pullSorted(*listing, room, check.get(), *folders, wantKeys);
        };
        SortedListingPiece sorted = co_await runInPool(std::move(pulling));
        if (scan->run->stopReason)
            break;
        ListingPiece& piece = sorted.piece;
        scan->indexable += sorted.unchanged + int(piece.files.size());
        if (scan->displayPaths)
            for (const QString& key : sorted.unchangedKeys)
                scan->displayPaths->insert(key, key);
        scan->publisher->publishSeveral(sorted.unchanged, scan->newFiles, sorted.lastUnchanged);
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

namespace {
// How long the index workers may keep the interface thread between two
// passes of its event loop: the files' own parts are short, but many reads
// and probes that end together would otherwise run back to back.
constexpr qint64 kTurnShareMs = 8;
}  // namespace

QCoro::Task<> indexWorker(std::shared_ptr<Scan> scan)
{
    while (!scan->run->stopReason) {
        if (!scan->queue.empty()) {
            if (!scan->turnShare.isValid() || scan->turnShare.hasExpired(kTurnShareMs)) {
                // A zero timer runs once the loop has seen its other timers and input.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                scan->turnShare.start();
                continue;
            }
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
