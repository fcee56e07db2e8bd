// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/LibraryScanController.h"
#include "library/storage/StorageEnums.h"

#include "library/scan/UndecodableNames.h"

#include "core/log/Log.h"
#include "database/access/DatabaseFiles.h"
#include "library/scan/FileListing.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanContext.h"
#include "library/storage/StorageProbe.h"

#include <QFileInfo>

namespace pel {

namespace scan_work {

// Runs one scan of one library root from request to result, and gives the controller thin entry
// points that pass on its shared context. scanLibraryRoot registers a run, hands the work to
// scanBody and afterwards settles the registry, the shown state and whoever waits on the run.
// scanBody reads the look-ups, has checkRootReadable approve the folder and open its listing, lets
// the walk index it, writes what is left and then starts follow-up work through startBackground.
// The tasks share a ScanContext held by shared pointer, so a scan can go on after its controller
// is destroyed.
void startBackground(std::shared_ptr<ScanContext> context, QCoro::Task<> task)
{
    // Raised before the wrapper runs and lowered at its end, so hasBackgroundWork() covers the
    // whole wait. A QCoro task begins when it is called, so the work may already have run to its
    // first suspension, or even ended, by now; in the latter case the count goes up and straight
    // down again.
    ++context->background;
    // The lambda captures nothing and takes the task and context as parameters, because a
    // coroutine keeps its parameters in its own frame. Captures would live in the temporary
    // lambda, which is gone once this statement ends, while the work may resume much later.
    [](QCoro::Task<> t, std::shared_ptr<ScanContext> context) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("background work failed — ") + QString::fromUtf8(e.what()));
        }
        --context->background;
    }(std::move(task), std::move(context));
}

QCoro::Task<int> importEarlierHomeCopiesOnce(std::shared_ptr<ScanContext> context)
{
    // Points into the context, which this coroutine's own parameter keeps alive across the waits
    // below.
    EarlierHomeImport* state = &context->homeImport;
    if (state->started) {
        // A caller that arrives while the import runs waits for the signal; one that arrives after
        // it has fired takes the stored count at once.
        if (!state->done.fired())
            co_await state->done.future();
        co_return int(state->imported);
    }
    // Set before the first co_await, so a second caller that runs while this one is suspended sees
    // it and waits instead of importing again.
    state->started = true;
    int imported = 0;
    try {
        const std::optional<QString>& appData = context->services.appDataFolder;
        const QString folder = appData ? *appData : db::appDataDirectory();
        imported = co_await importEarlierHomeMoveSnapshots(context->database(), folder);
        if (imported > 0)
            logLine(QStringLiteral("Home media copies"),
                    QStringLiteral("imported %1 from the file an earlier build kept").arg(imported));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Home media copies"),
                QStringLiteral("the earlier file was not imported — ") + QString::fromUtf8(e.what()));
    }
    // Reached after a failure too, with the count still 0. The count is stored before the signal
    // fires because waiters read it as soon as they resume, and without the signal they would wait
    // for ever. A failed import is not tried again in this context, since the started mark stays
    // set.
    state->imported = imported;
    state->done.fire();
    co_return imported;
}

QCoro::Task<int> moveRootToHomeMedia(std::shared_ptr<ScanContext> context, QString rootPath)
{
    // The earlier copies are brought in before any row moves. A failed import is caught inside
    // that call, so the sweep still runs.
    co_await importEarlierHomeCopiesOnce(context);
    const auto [episodes, films] =
        co_await moveRootRowsToHome(context->database(), rootPath, context->services.hooks.audit);
    co_return episodes + films;
}

QCoro::Task<RootScanResult> scanLibraryRoot(std::shared_ptr<ScanContext> context, db::LibraryRoot root,
                                            bool detectMissing, LibraryScanController::ProgressCallback onProgress)
{
    ScanRegistry& registry = *context->services.registry;
    ScanStateStore& state = *context->services.scanState;
    // From this look-up to registerRun nothing is awaited, so two requests made on the same thread
    // cannot both find the root free. The second gets alreadyRunning at once and does not wait for
    // the first scan's result.
    if (registry.run(root.id)) {
        logLine(kLog, QStringLiteral("scan already running for %1 — skipping duplicate request (#333)").arg(root.path));
        RootScanResult r;
        r.status = RootScanStatus::alreadyRunning;
        co_return r;
    }
    auto run = std::make_shared<RootScanRun>(root.path);
    registry.registerRun(root.id, run);
    // Listed before the busy state is published, because ScanContext::busy() counts a run only
    // when it is both in this list and in the registry. The pointer kept is weak, so the list
    // never prolongs a run's life.
    context->ownRuns.emplace_back(root.id, run);
    registry.publishBusy();
    state.markRootScanning(root.id);

    auto scan = std::make_shared<Scan>();
    scan->context = context;
    scan->rootId = root.id;
    scan->rootPath = root.path;
    scan->run = run;
    // The publisher's callback takes its own copy of the hooks and so does not depend on this
    // frame.
    ScanHooks hooks = context->services.hooks;
    scan->publisher = std::make_unique<ScanProgressPublisher>(state, root.id, std::move(onProgress), [hooks]() {
        if (hooks.refreshStatsCache)
            hooks.refreshStatsCache();
    });

    RootScanResult result;
    // The exception is held back rather than passed on at once, so that the census is stopped, the
    // registry entry released and the run completed first. It is rethrown at the very end.
    std::exception_ptr failure;
    try {
        const qint64 junk = co_await context->database().purgeJunkFileRows();
        if (junk > 0)
            logLine(QStringLiteral("scanRoot"), QStringLiteral("removed %1 desktop-junk rows").arg(junk));
        result = co_await scanBody(scan, detectMissing);
    } catch (...) {
        failure = std::current_exception();
        // Rows still waiting in the batch are dropped and not written after a failure. The result
        // built here, with 0 new files, is for those waiting on the run; the direct caller gets
        // the exception instead.
        scan->run->writeBatch.clear();
        result = scanStopReasonMessage(*run, 0);
    }
    // The census is not awaited and shares only this flag with the scan, so it has to be told to
    // end on success and failure alike.
    scan->censusStop->store(true);
    // A run that was let go of leaves the registry and the shown state as they are. An error while
    // reporting the end is logged and goes no further, so the run is still completed below.
    if (!run->abandoned) {
        try {
            registry.unregisterRun(root.id, run);
            registry.publishBusy();
            // Only a refusal or a failure passes its title on to the shown state; another outcome
            // reports its count of new files with no title.
            const bool refused = result.status == RootScanStatus::refused || failure;
            state.markRootFinished(root.id, result.newFiles, refused ? result.title : std::nullopt);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("could not report the end of the scan of %1 — %2")
                              .arg(root.path, QString::fromUtf8(e.what())));
        }
    }
    // Outside the check for an abandoned run, so that those waiting on such a run are released as
    // well, and ahead of the rethrow, which would otherwise skip it.
    run->complete(result);
    // Clears this run along with entries whose run is gone or done, which keeps the list from
    // growing with each scan.
    std::erase_if(context->ownRuns, [&run](const auto& own) {
        const std::shared_ptr<RootScanRun> r = own.second.lock();
        return !r || r == run || r->isDone();
    });
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

namespace {

// Wrapped in an optional to match checkRootReadable, where a value means the scan must not go on
// and nullopt means that it may.
std::optional<RootScanResult> refuse(const QString& title, const QString& message)
{
    RootScanResult r;
    r.status = RootScanStatus::refused;
    r.title = title;
    r.message = message;
    return std::optional(r);
}

}  // namespace

// The checks go from storage to permission to the listing itself, and the first that fails names
// the reason shown to the user. On success the opened listing is left in the scan for the walk.
// The scan is taken by reference, so the caller must keep it alive until this task ends, as
// scanBody does with its shared pointer.
QCoro::Task<std::optional<RootScanResult>> checkRootReadable(Scan& scan)
{
    const ScanServices& services = scan.context->services;
    const QString notFoundTitle = QStringLiteral("Folder not found");
    const QString notFound = QStringLiteral("The folder cannot be found. It may have been renamed, moved or deleted.");
    // The first answer may be out of date, so it only prompts a fresh health check. The second
    // answer decides: a drive that has come back since is scanned, one still unreachable is
    // refused with its own label and description.
    if (services.unreachableRootFor && services.unreachableRootFor(scan.rootPath)) {
        if (services.refreshStorageHealth)
            co_await services.refreshStorageHealth();
        if (const auto entry = services.unreachableRootFor(scan.rootPath))
            co_return refuse(entry->shortLabel, entry->description);
    }
    const StorageProbeEnv probeEnv = services.probeEnv.value_or(StorageProbeEnv{});
    if (isNetworkPath(scan.rootPath, probeEnv.mountsPath)) {
        const QString probed = scan.rootPath;
        const ProbeResult probe = co_await probeFolder(probed, {}, {}, probeEnv);
        switch (probe.outcome) {
            case ProbeOutcome::ok:
            // An empty share is a valid root and goes on like one with files.
            case ProbeOutcome::empty: break;
            case ProbeOutcome::missing: co_return refuse(notFoundTitle, notFound);
            case ProbeOutcome::anchorMissing:
                co_return refuse(QStringLiteral("Drive not connected"),
                                 QStringLiteral("The drive it is on is not connected."));
            case ProbeOutcome::denied:
                co_return refuse(
                    QStringLiteral("No permission"),
                    QStringLiteral("PEL is not allowed to open it. Check the sign-in for the share and the "
                                   "folder's permissions."));
            case ProbeOutcome::failed:
            case ProbeOutcome::timedOut:
                co_return refuse(
                    QStringLiteral("Network share not answering"),
                    QStringLiteral("The network share it is on is not answering. It may be asleep, switched "
                                   "off or off the network."));
        }
    }
    const QString path = scan.rootPath;
    // Asked on a pool thread because a slow disk could hold up the calling thread. The lambda has
    // its own copy of the path.
    std::function<bool()> isFolder = [path]() { return QFileInfo(path).isDir(); };
    const bool exists = co_await runInPool(std::move(isFolder));
    if (!exists)
        co_return refuse(notFoundTitle, notFound);
    PathAccessGuard ownGuard;  // the protected folders need no roots
    PathAccessGuard& guard = services.guard ? *services.guard : ownGuard;
    std::optional<QString> protectedReason;
    try {
        protectedReason = guard.protectedSystemPathReason(path);
    } catch (const std::exception& e) {
        // An error while checking counts as protected: the message fills the reason, and the scan
        // is refused below.
        protectedReason = QString::fromUtf8(e.what());
    }
    if (protectedReason) {
        logLine(kLog, QStringLiteral("blocked — %1 is a protected system path").arg(path));
        co_return refuse(QStringLiteral("Protected system folder"),
                         QStringLiteral("It is a protected system folder, which PEL never scans."));
    }
    // Until the allowed folders have been read once the guard refuses every
    // path, so a scan soon after start (the folder watcher's, the resumed
    // indexing) reads them first instead of being refused.
    if (services.guard && !services.guard->isLoaded()) {
        try {
            co_await services.guard->loadAllowedRoots();
        } catch (const std::exception& e) {
            // A failed load does not end the check by itself. The denial check below still runs,
            // and a guard that has not been loaded refuses the path there.
            logLine(kLog, QStringLiteral("allowed folders not loaded — ") + QString::fromUtf8(e.what()));
        }
    }
    if (const auto denial = guard.denialReason(path)) {
        logLine(kLog, QStringLiteral("blocked — ") + *denial);
        co_return refuse(
            QStringLiteral("Not an allowed folder"),
            QStringLiteral("It is outside the folders PEL is allowed to read. Restart PEL and scan it again."));
    }
    // Shared between this task and the pool job that opens it. It is stored in the scan only after
    // opening succeeds, so a refused scan is left without a listing.
    auto listing = std::make_shared<FileListing>(path);
    std::function<std::optional<QString>()> opening = [listing]() { return listing->open(); };
    const std::optional<QString> error = co_await runInPool(std::move(opening));
    if (error) {
        logLine(kLog, QStringLiteral("cannot list %1 — %2").arg(path, *error));
        co_return refuse(QStringLiteral("Could not read the folder"),
                         QStringLiteral("Its contents could not be listed."));
    }
    scan.listing = listing;
    co_return std::nullopt;
}

// The order matters: wait for other work on the root, move home rows, read the look-ups, check the
// folder, walk, write, then start the follow-up passes. A refusal comes back as a result, whereas
// an exception not caught here reaches scanLibraryRoot, which cleans up and rethrows it.
QCoro::Task<RootScanResult> scanBody(std::shared_ptr<Scan> scan, bool detectMissing)
{
    const std::shared_ptr<ScanContext> context = scan->context;
    const ScanServices& services = context->services;
    db::AppDatabase& database = context->database();
    std::shared_ptr<RootScanRun> run = scan->run;
    // Waits for an operation already under way on this root, or for a request to stop. Waiting on
    // the operation alone would leave a stopped scan hanging until it ended.
    if (const auto op = services.registry->rootOperations.value(scan->rootId))
        co_await waitForEither(op->future(), run->stopSignal.future());
    if (run->stopReason)
        co_return scanStopReasonMessage(*run, 0);
    // Read again because the root may have been removed or given another type since the caller
    // read it, for example during the wait above. The kind is therefore taken from this row and
    // not from the root passed in.
    const std::optional<db::LibraryRoot> row = co_await database.libraryRootById(scan->rootId);
    if (!row) {
        RootScanResult r;
        r.status = RootScanStatus::refused;
        r.title = QStringLiteral("Removed");
        r.message = QStringLiteral("It is no longer in the library.");
        co_return r;
    }
    scan->kind = row->type;
    // Done before the look-ups are read, so that they already show the moved rows. If the move
    // fails, that is logged and the scan goes on with the rows where they are.
    if (scan->kind == QLatin1String("Home")) {
        try {
            const int moved = co_await moveRootToHomeMedia(context, scan->rootPath);
            if (moved > 0)
                logLine(kLog,
                        QStringLiteral("moved %1 video(s) under %2 to Home media").arg(moved).arg(scan->rootPath));
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("home boundary sweep failed — ") + QString::fromUtf8(e.what()));
        }
    }

    if (services.exclusionSettings)
        scan->exclusions = co_await ScanExclusions::create(*services.exclusionSettings);
    scan->settings = services.settings();

    scan->series = co_await database.selectRecords<db::IndexedSeriesRow>();
    db::KnownVideoFiles known = co_await knownVideoFiles(database);
    scan->mediaPaths = co_await knownMediaItemPaths(database);
    // An empty map means that display paths are to be collected, and no map that this root needs
    // none. That is why the later step tests for both.
    if (co_await rootNeedsDisplayPaths(database, scan->rootPath))
        scan->displayPaths.emplace();
    if (scan->kind != QLatin1String("Home"))
        scan->untouched = co_await untouchedHomeVideoPaths(database, scan->rootPath);

    if (const auto refusal = co_await checkRootReadable(*scan))
        co_return *refusal;
    {
        // Holds the look-ups for the walk and the scan alike: neither changes them from here on.
        auto check = std::make_shared<UnchangedCheck>();
        // Moved, not copied, so from here on the video rows are held only by the check, and
        // Scan::known() reads them there. The check must therefore be in place before the walk
        // starts.
        check->known = std::move(known);
        check->mediaPaths = scan->mediaPaths;
        check->exclusions = scan->exclusions;
        check->homeRoot = scan->kind == QLatin1String("Home");
        scan->unchangedCheck = std::move(check);
    }

    co_await walkAndIndex(scan);
    // A walk that never waited for its index workers counted every file
    // itself, sooner than a census could have.
    if (!scan->censusStarted && !run->stopReason)
        services.scanState->setRootTotal(scan->rootId, scan->indexable, true);

    // A removed root returns before the flush, so rows still in the batch are not written for it.
    // A retyped root has its batch written but skips the last-scan stamp and the follow-up passes.
    if (run->stopReason == ScanStop::removed)
        co_return scanStopReasonMessage(*run, scan->newFiles);
    if (run->stopReason == ScanStop::retyped) {
        co_await flushScanBatch(database, run->writeBatch, true);
        co_return scanStopReasonMessage(*run, scan->newFiles);
    }
    // Written before the passes below, which update rows in the database and could not reach a new
    // row that was still in the batch.
    co_await flushScanBatch(database, run->writeBatch, true);
    if (scan->displayPaths && !scan->displayPaths->isEmpty()) {
        const qint64 filled = co_await fillDisplayPaths(database, *scan->displayPaths);
        if (filled > 0)
            logLine(QStringLiteral("scan"), QStringLiteral("display_path filled on %1 rows").arg(filled));
    }
    if (!scan->stamps.isEmpty()) {
        co_await stampSizeAndDate(database, scan->stamps);
        logLine(QStringLiteral("scan"), QStringLiteral("size and date stamped on %1 rows").arg(scan->stamps.size()));
    }
    co_await stampLastScan(database, scan->rootId, QDateTime::currentDateTimeUtc());
    try {
        co_await pruneRowsInPelFolders(database, scan->rootPath);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("pruneRowsInPelFolders failed for ") + scan->rootPath, QString::fromUtf8(e.what()));
    }
    // Copied out so that the background tasks below carry plain values and do not keep the whole
    // scan, with its look-ups, alive.
    const int newFiles = scan->newFiles;
    const QString rootPath = scan->rootPath;
    const ScanHooks& hooks = services.hooks;
    if (hooks.postIndex) {
        // Not awaited, so the scan's result does not wait for these jobs. The inner try names the
        // root in the log, which startBackground could not do.
        startBackground(context, [](ScanHooks h, int n, QString root) -> QCoro::Task<> {
            try {
                co_await h.postIndex(n, root);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("post-index jobs failed for ") + root, QString::fromUtf8(e.what()));
            }
        }(hooks, newFiles, rootPath));
    } else {
        logLine(kLog, QStringLiteral("no post-index hook installed; post-index jobs not run"));
    }
    // With 0 new files the post-index jobs and the show-name repair still run, but the
    // notification, the pipeline, the statistics check and the snapshot are left out.
    if (newFiles > 0) {
        if (hooks.libraryScanComplete)
            hooks.libraryScanComplete(rootPath, newFiles, int(scan->skippedPaths.size()));
        else
            logLine(kLog, QStringLiteral("notifications not installed; libraryScanComplete not raised"));
        if (hooks.pipelineAfterScan)
            hooks.pipelineAfterScan(rootPath, newFiles);
    }
    startBackground(context, [](std::shared_ptr<ScanContext> context, QString root, int n) -> QCoro::Task<> {
        try {
            co_await consolidateShowNames(context);
            // Refreshed after the repair, so that the figures are worked out from the repaired
            // names.
            if (n > 0 && context->services.hooks.refreshStatsCache)
                context->services.hooks.refreshStatsCache();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("post-scan show-name repair failed for ") + root, QString::fromUtf8(e.what()));
        }
    }(context, rootPath, newFiles));
    if (newFiles > 0) {
        if (hooks.dailyStatsSnapshotCheck)
            hooks.dailyStatsSnapshotCheck();
        else
            logLine(kLog, QStringLiteral("statistics not installed; daily snapshot check skipped"));
        startBackground(context, [](std::shared_ptr<ScanContext> context, QString root) -> QCoro::Task<> {
            try {
                co_await takePostScanSnapshot(context);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("post-scan snapshot failed for ") + root, QString::fromUtf8(e.what()));
            }
        }(context, rootPath));
    }
    RootScanResult result;
    result.status = RootScanStatus::ran;
    result.newFiles = newFiles;
    result.skipped = scan->skipped;
    result.skippedPaths = scan->skippedPaths;
    // Kept for Cleanup → Unreadable files, which lists them after the scan.
    if (PreferencesAccess* preferences = context->services.exclusionSettings) {
        try {
            co_await storeUndecodableNames(*preferences, rootPath, scan->skippedPaths);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("could not keep the skipped names — ") + QString::fromUtf8(e.what()));
        }
    }
    // Awaited, unlike the passes above, because its two counts belong in the result. It has no try
    // of its own, so an error here fails the scan for the caller even though its rows are already
    // written.
    if (detectMissing) {
        const auto [missing, back] = co_await detectMissingAndBack(context, rootPath);
        result.nowMissing = missing;
        result.back = back;
    }
    co_return result;
}

}  // namespace scan_work

bool ScanContext::busy() const
{
    // Compares the run itself and not just the root's id: if the registry holds a different run
    // for the same root, such as one started by another controller sharing the registry, this one
    // does not count.
    for (const auto& [rootId, own] : ownRuns)
        if (const std::shared_ptr<RootScanRun> run = own.lock(); run && services.registry->run(rootId) == run)
            return true;
    return false;
}

LibraryScanController::LibraryScanController(ScanServices services, MetadataProxyClient& metadata, QObject* parent)
    : QObject(parent), m_context(std::make_shared<ScanContext>(metadata))
{
    // The defaults are filled in before the services move into the context, so the scan code can
    // use these four without testing them. The database has no default and must be set by the
    // caller.
    if (!services.quality)
        services.quality = std::make_shared<QualityAnalysisService>();
    if (!services.settings)
        services.settings = [] { return ScanSettings{}; };
    if (!services.registry)
        services.registry = std::make_shared<ScanRegistry>();
    if (!services.scanState)
        services.scanState = std::make_shared<ScanStateStore>();
    m_context->services = std::move(services);
    // The registry tells of every scan; this controller answers for its own.
    connect(m_context->services.registry.get(), &ScanRegistry::busyChanged, this, [this] {
        // A shared registry also signals for scans of other controllers. Comparing with the last
        // value keeps those from being passed on: busyChanged goes out only when this controller's
        // own answer flips.
        const bool now = busy();
        if (now != m_busy) {
            m_busy = now;
            emit busyChanged(now);
        }
    });
}

// Waits for nothing and stops nothing. Tasks still running hold the context themselves and finish
// without the controller.
LibraryScanController::~LibraryScanController() = default;

bool LibraryScanController::busy() const
{
    return m_context->busy();
}

bool LibraryScanController::hasBackgroundWork() const
{
    return m_context->background > 0;
}

std::shared_ptr<ScanRegistry> LibraryScanController::registry() const
{
    return m_context->services.registry;
}

std::shared_ptr<ScanStateStore> LibraryScanController::scanState() const
{
    return m_context->services.scanState;
}

QCoro::Task<RootScanResult> LibraryScanController::scanLibraryRoot(db::LibraryRoot root, bool detectMissing,
                                                                   ProgressCallback onProgress)
{
    return scan_work::scanLibraryRoot(m_context, std::move(root), detectMissing, std::move(onProgress));
}

QCoro::Task<int> LibraryScanController::scanRootNewCount(db::LibraryRoot root)
{
    // The context is a parameter and `this` is not captured, so the wait can outlast the
    // controller. Only the count is returned; a caller that must tell a refused scan from one that
    // ran needs scanLibraryRoot.
    return [](std::shared_ptr<ScanContext> context, db::LibraryRoot root) -> QCoro::Task<int> {
        const RootScanResult r = co_await scan_work::scanLibraryRoot(context, std::move(root), false, {});
        co_return int(r.newFiles);
    }(m_context, std::move(root));
}

QCoro::Task<std::pair<int, int>> LibraryScanController::detectMissingAndBack(QString rootPath)
{
    return scan_work::detectMissingAndBack(m_context, std::move(rootPath));
}

QCoro::Task<qint64> LibraryScanController::takePostScanSnapshot()
{
    return scan_work::takePostScanSnapshot(m_context);
}

QCoro::Task<int> LibraryScanController::consolidateShowNames()
{
    return scan_work::consolidateShowNames(m_context);
}

QCoro::Task<int> LibraryScanController::moveRootToHomeMedia(QString rootPath)
{
    return scan_work::moveRootToHomeMedia(m_context, std::move(rootPath));
}

QCoro::Task<int> LibraryScanController::importEarlierHomeCopiesOnce()
{
    return scan_work::importEarlierHomeCopiesOnce(m_context);
}

}  // namespace pel
