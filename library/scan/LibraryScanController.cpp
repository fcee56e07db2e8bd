// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/LibraryScanController.h"

#include "core/log/Log.h"
#include "core/regex/EcmaRegex.h"
#include "database/access/DatabaseFiles.h"
#include "database/access/PoolRun.h"
#include "database/access/SqlBuild.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"
#include "library/probe/FileRules.h"
#include "library/scan/FileListing.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanContext.h"
#include "library/storage/Fingerprint.h"
#include "library/storage/IntegrityService.h"
#include "library/storage/StorageProbe.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>

// Coroutine frames of lambdas and local types trip a GCC 12 linkage warning
// that says nothing about this code.
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace pel {

using db::Value;
using db::Values;

namespace {
const QString kLog = QStringLiteral("scanLibraryRoot");
const QString kHomeReason = QStringLiteral("In a Home media folder.");
const QString kDeviceReason = QStringLiteral("Named like a phone or camera recording.");

QCoro::Task<> waitAny(QFuture<void> a, QFuture<void> b)
{
    co_await QtFuture::whenAny(a, b);
}
}  // namespace

// ---------------------------------------------------------------------------
OneShot::OneShot() : m_promise(std::make_shared<QPromise<void>>())
{
    m_promise->start();
    m_future = m_promise->future();
}

void OneShot::fire()
{
    if (m_fired)
        return;
    m_fired = true;
    m_promise->finish();
}

void ScanWriteBatch::clear()
{
    episodes.clear();
    movies.clear();
    mediaItems.clear();
    mediaItemPathsToDrop.clear();
}

RootScanRun::RootScanRun(QString path)
    : rootPath(std::move(path)), m_result(std::make_shared<QPromise<RootScanResult>>())
{
    m_result->start();
    m_resultFuture = m_result->future();
}

void RootScanRun::requestStop(ScanStop reason)
{
    if (!stopReason)
        stopReason = reason;
    if (reason == ScanStop::removed)
        writeBatch.closed = true;
    if (!stopSignal.fired()) {
        stopSignal.fire();
        if (onStop)
            onStop();
    }
}

void RootScanRun::letGo()
{
    abandoned = true;
    writeBatch.closed = true;
}

void RootScanRun::complete(const RootScanResult& result)
{
    if (m_done)
        return;
    m_done = true;
    m_result->addResult(result);
    m_result->finish();
}

RootScanResult scanStopReasonMessage(const RootScanRun& run, int newFiles)
{
    RootScanResult r;
    r.status = RootScanStatus::stopped;
    r.newFiles = newFiles;
    if (run.stopReason == ScanStop::removed) {
        r.title = QStringLiteral("Removed");
        r.message = QStringLiteral("The library root was removed.");
    } else if (run.stopReason == ScanStop::retyped) {
        r.title = QStringLiteral("Kind changed");
        r.message = QStringLiteral("Its kind changed, so it is being scanned again.");
    } else {
        r.title = QStringLiteral("Stopped on an error");
        r.message = QStringLiteral("It stopped on an error. Try scanning it again.");
    }
    return r;
}

QCoro::Task<> flushScanBatch(db::AppDatabase& database, ScanWriteBatch& batch, bool force)
{
    if (batch.closed) {
        batch.clear();
        co_return;
    }
    const int pending = batch.pending();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool due = pending >= 1 && batch.lastFlushAt.msecsTo(now) >= 1500;
    if (!(force || due || pending >= 200))
        co_return;
    batch.lastFlushAt = now;
    QList<db::LibraryEpisode> episodes = std::exchange(batch.episodes, {});
    QList<db::LibraryMovie> movies = std::exchange(batch.movies, {});
    QList<db::LibraryMediaItem> items = std::exchange(batch.mediaItems, {});
    QStringList drop = std::exchange(batch.mediaItemPathsToDrop, {});
    if (!drop.isEmpty()) {
        std::function<QCoro::Task<>(db::AppDatabase&)> action = [episodes, movies, items,
                                                                 drop](db::AppDatabase& tx) -> QCoro::Task<> {
            co_await tx.saveLibraryEpisodes(episodes);
            co_await tx.saveLibraryMovies(movies);
            if (!items.isEmpty())
                co_await tx.saveLibraryMediaItems(items);
            for (qsizetype i = 0; i < drop.size(); i += 500) {
                const QStringList chunk = drop.mid(i, 500);
                Values args;
                for (const QString& p : chunk)
                    args.push_back(Value(p));
                co_await tx.execute(QStringLiteral("DELETE FROM library_media_items WHERE file_path IN (") +
                                        db::placeholders(chunk.size()) + QStringLiteral(")"),
                                    args,
                                    db::TableUpdate{QStringLiteral("library_media_items"), db::UpdateKind::Delete});
            }
        };
        co_await database.transaction(std::move(action));
        co_return;
    }
    co_await database.saveLibraryEpisodes(std::move(episodes));
    co_await database.saveLibraryMovies(std::move(movies));
    if (!items.isEmpty())
        co_await database.saveLibraryMediaItems(std::move(items));
}

// ---------------------------------------------------------------------------
void ScanRegistry::registerRun(qint64 rootId, std::shared_ptr<RootScanRun> run)
{
    m_runs.insert(rootId, std::move(run));
}

void ScanRegistry::unregisterRun(qint64 rootId, const std::shared_ptr<RootScanRun>& run)
{
    if (m_runs.value(rootId) == run)
        m_runs.remove(rootId);
}

QCoro::Task<> runExclusiveRootOperation(std::shared_ptr<ScanRegistry> registryHeld, qint64 rootId,
                                        std::function<QCoro::Task<>()> body)
{
    ScanRegistry& registry = *registryHeld;
    auto mine = std::make_shared<OneShot>();
    const std::shared_ptr<OneShot> before = registry.rootOperations.value(rootId);
    registry.rootOperations.insert(rootId, mine);
    if (before)
        co_await before->future();
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->fire();
    if (registry.rootOperations.value(rootId) == mine)
        registry.rootOperations.remove(rootId);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> stopRootScan(std::shared_ptr<ScanRegistry> registryHeld, std::shared_ptr<ScanStateStore> state,
                           qint64 rootId, ScanStop reason, std::chrono::milliseconds timeout)
{
    ScanRegistry& registry = *registryHeld;
    const std::shared_ptr<RootScanRun> run = registry.run(rootId);
    if (!run)
        co_return;
    run->requestStop(reason);
    auto timer = std::make_shared<OneShot>();
    QTimer::singleShot(timeout, [timer]() { timer->fire(); });
    QFuture<RootScanResult> result = run->result();
    QFuture<void> resultDone = result.then([](const RootScanResult&) {});
    co_await waitAny(resultDone, timer->future());
    if (run->isDone())
        co_return;
    logLine(kLog, QStringLiteral("the scan of %1 did not stop in %2 s; letting go of it")
                      .arg(run->rootPath)
                      .arg(timeout.count() / 1000));
    run->letGo();
    registry.unregisterRun(rootId, run);
    registry.publishBusy();
    try {
        state->markRootFinished(rootId);
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("could not clear the scan state — ") + QString::fromUtf8(e.what()));
    }
    run->complete(scanStopReasonMessage(*run, 0));
}

// ---------------------------------------------------------------------------
int scanWorkerCount(int logicalProcessors)
{
    return logicalProcessors >= 8 ? 6 : 3;
}

std::optional<QString> resolutionFromName(const QString& name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("2160p")) || n.contains(QLatin1String("4k")))
        return QStringLiteral("4K");
    for (const char* label : {"1080p", "720p", "480p"})
        if (n.contains(QLatin1String(label)))
            return QString::fromLatin1(label);
    return std::nullopt;
}

std::optional<IntegrityVerdictText> integrityVerdictFromAnalysis(const std::optional<QualityAnalysisResult>& analysis,
                                                                 const QString& fingerprint, qint64 size,
                                                                 const QString& path)
{
    if (!analysis || !analysis->probeExitCode || *analysis->probeExitCode == 124)
        return std::nullopt;
    const QualityAnalysisResult& a = *analysis;
    const bool hasVideo = a.videoCodec && !a.videoCodec->isEmpty();
    std::optional<ReadabilityVerdict> verdict;
    if (*a.probeExitCode != 0) {
        verdict = judgeReadability(true, std::nullopt, size, a.formatName, hasVideo, path, a.probeErrorText);
    } else if (hasVideo) {
        if (fingerprint.isEmpty() || fingerprint.startsWith(QLatin1String("hash_error")))
            return std::nullopt;
        std::optional<double> duration;
        for (const auto& d : {a.durationSeconds, a.streamDurationSeconds})
            if (d && *d > 0 && (!duration || *d > *duration))
                duration = d;
        verdict = judgeReadability(false, duration, size, a.formatName, true, path, a.probeErrorText);
    } else if (a.formatName && !a.formatName->isEmpty()) {
        verdict = judgeReadability(false, std::nullopt, size, a.formatName, false, path, a.probeErrorText);
    }
    if (!verdict)
        return std::nullopt;
    return IntegrityVerdictText{verdict->detail.value_or(QString()), enumKey(verdict->status)};
}

namespace {
const EcmaRegex& episodeMarker()
{
    static const EcmaRegex re(QStringLiteral("[Ss]\\d{1,3}[ ._-]?[Ee]\\d{1,4}|\\b\\d{1,2}x\\d{2,3}\\b"));
    return re;
}
const EcmaRegex& deviceRecording()
{
    static const EcmaRegex re(
        QStringLiteral("^(?:(?:pxl|img|vid|mvimg|dsc[nf]?|gopr|gh\\d\\d|dji|mov|mvi|dcim|screen[ _-]?recording|"
                       "whatsapp[ _]video|signal|snapchat|trim|video)[ _-]?\\d|\\d{8}[ _-]?\\d{6}|\\d{9,}|"
                       "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-)"),
        QStringLiteral("i"));
    return re;
}
const EcmaRegex& seasonFolder()
{
    static const EcmaRegex re(
        QStringLiteral("^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\\s._-]*\\d*"
                       "(?:\\s*[-–—to]+\\s*\\d+)?$"),
        QStringLiteral("i"));
    return re;
}
const EcmaRegex& filmFolder()
{
    static const EcmaRegex re(QStringLiteral("^(?:movies?|films?|cinema)$"), QStringLiteral("i"));
    return re;
}
bool anyFolderMatches(const QString& path, const EcmaRegex& re)
{
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    const QStringList segments = path.split(separator, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < segments.size(); ++i)
        if (re.test(segments[i]))
            return true;
    return false;
}
QString stripEpisodeSuffixText(const QString& name)
{
    static const QRegularExpression suffix(QStringLiteral("\\s*[-–:]?\\s*(?:[Ss]\\d+[Ee]\\d+.*|\\d+x\\d+.*)$"));
    QString out = name;
    out.remove(suffix);
    return out.trimmed().toLower();
}
}  // namespace

namespace {
QCoro::Task<> runCensus(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<ScanExclusions> exclusions,
                        QString rootPath, std::function<void(int, bool)> report, std::weak_ptr<RootScanRun> weakRun)
{
    try {
        std::function<int()> counting = [stop, exclusions, rootPath, report]() {
            return countIndexableFiles(
                rootPath, [stop] { return stop->load(); }, exclusions.get(), [report](int n) { report(n, false); });
        };
        const int total = co_await inPool<int>(std::move(counting));
        const auto r = weakRun.lock();
        if (!stop->load() && (!r || !r->stopReason))
            report(total, true);
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("file count failed — ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

bool isDeviceLikeName(const QString& name)
{
    return deviceRecording().test(name) && !episodeMarker().test(name);
}

// ---------------------------------------------------------------------------
namespace scan_work {

// One scan of one root: its state, caches and the context it works with.
struct Scan {
    std::shared_ptr<ScanContext> context;
    qint64 rootId = 0;
    QString rootPath;
    QString kind;
    std::shared_ptr<RootScanRun> run;
    int newFiles = 0;
    int skipped = 0;
    QHash<QString, ExistingRowInfo> known;
    QSet<QString> mediaPaths;
    QSet<QString> untouched;
    QList<db::IndexedSeriesRow> series;
    std::optional<QHash<QString, QString>> displayPaths;
    QHash<QString, SizeAndDate> stamps;
    QHash<QString, QString> typeVerdicts;
    QHash<QString, QString> canonicalNames;
    ScanSettings settings;
    ScanExclusions exclusions;
    std::unique_ptr<ScanProgressPublisher> publisher;
    QHash<QString, QStringList> folderNames;  // listings of folders asked about during this scan
    std::shared_ptr<FileListing> listing;
    std::deque<ListedFile> queue;
    bool paused = false;
    bool walkDone = false;
    std::shared_ptr<OneShot> wake = std::make_shared<OneShot>();
    std::shared_ptr<OneShot> resume = std::make_shared<OneShot>();
    OneShot walkFinished;
    std::shared_ptr<std::atomic<bool>> censusStop = std::make_shared<std::atomic<bool>>(false);
};

QCoro::Task<RootScanResult> scanBody(std::shared_ptr<Scan> scan, bool detectMissing);
QCoro::Task<> walkAndIndex(std::shared_ptr<Scan> scan);
QCoro::Task<> feedQueue(std::shared_ptr<Scan> scan);
QCoro::Task<> indexWorker(std::shared_ptr<Scan> scan);
QCoro::Task<> indexScannedFile(std::shared_ptr<Scan> scan, ListedFile file);
// Whether the file may be indexed as a film (asMovie) or an episode: not
// when a hand-made match of the other kind holds its path, the write batch
// has closed, or its row is already there. A row of the other kind that
// nobody made by hand is stale and goes.
QCoro::Task<bool> claimVideoPath(std::shared_ptr<Scan> scan, QString key, bool asMovie);
QCoro::Task<int> indexMovieFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia);
QCoro::Task<int> indexEpisodeFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                  std::optional<QString> canonicalShow, const ParsedContext& parsedName);
QCoro::Task<int> indexHomeMediaFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, QString ext,
                                    std::optional<QString> reason = std::nullopt, bool checkVideoRows = false);

void startBackground(std::shared_ptr<ScanContext> context, QCoro::Task<> task)
{
    ++context->background;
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
    EarlierHomeImport* state = &context->homeImport;
    if (state->started) {
        if (!state->done.fired())
            co_await state->done.future();
        co_return int(state->imported);
    }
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
    state->imported = imported;
    state->done.fire();
    co_return imported;
}

QCoro::Task<int> moveRootToHomeMedia(std::shared_ptr<ScanContext> context, QString rootPath)
{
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
    if (registry.run(root.id)) {
        logLine(kLog, QStringLiteral("scan already running for %1 — skipping duplicate request (#333)").arg(root.path));
        RootScanResult r;
        r.status = RootScanStatus::alreadyRunning;
        co_return r;
    }
    auto run = std::make_shared<RootScanRun>(root.path);
    registry.registerRun(root.id, run);
    context->ownRuns.emplace_back(root.id, run);
    registry.publishBusy();
    state.markRootScanning(root.id);

    auto scan = std::make_shared<Scan>();
    scan->context = context;
    scan->rootId = root.id;
    scan->rootPath = root.path;
    scan->run = run;
    ScanHooks hooks = context->services.hooks;
    scan->publisher = std::make_unique<ScanProgressPublisher>(state, root.id, std::move(onProgress), [hooks]() {
        if (hooks.refreshStatsCache)
            hooks.refreshStatsCache();
    });

    RootScanResult result;
    std::exception_ptr failure;
    try {
        const qint64 junk = co_await context->database().purgeJunkFileRows();
        if (junk > 0)
            logLine(QStringLiteral("scanRoot"), QStringLiteral("removed %1 desktop-junk rows").arg(junk));
        result = co_await scanBody(scan, detectMissing);
    } catch (...) {
        failure = std::current_exception();
        scan->run->writeBatch.clear();
        result = scanStopReasonMessage(*run, 0);
    }
    scan->censusStop->store(true);
    if (!run->abandoned) {
        try {
            registry.unregisterRun(root.id, run);
            registry.publishBusy();
            const bool refused = result.status == RootScanStatus::refused || failure;
            state.markRootFinished(root.id, result.newFiles, refused ? result.title : std::nullopt);
        } catch (const std::exception& e) {
            logLine(kLog, QStringLiteral("could not report the end of the scan of %1 — %2")
                              .arg(root.path, QString::fromUtf8(e.what())));
        }
    }
    run->complete(result);
    std::erase_if(context->ownRuns, [&run](const auto& own) {
        const std::shared_ptr<RootScanRun> r = own.second.lock();
        return !r || r == run || r->isDone();
    });
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<std::optional<RootScanResult>> checkRootReadable(Scan& scan)
{
    const ScanServices& services = scan.context->services;
    auto refuse = [](const QString& title, const QString& message) {
        RootScanResult r;
        r.status = RootScanStatus::refused;
        r.title = title;
        r.message = message;
        return std::optional(r);
    };
    const QString notFoundTitle = QStringLiteral("Folder not found");
    const QString notFound = QStringLiteral("The folder cannot be found. It may have been renamed, moved or deleted.");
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
    std::function<bool()> isFolder = [path]() { return QFileInfo(path).isDir(); };
    const bool exists = co_await inPool<bool>(std::move(isFolder));
    if (!exists)
        co_return refuse(notFoundTitle, notFound);
    PathAccessGuard& guard = services.guard ? *services.guard : PathAccessGuard::instance();
    std::optional<QString> protectedReason;
    try {
        protectedReason = guard.protectedSystemPathReason(path);
    } catch (const std::exception& e) {
        protectedReason = QString::fromUtf8(e.what());
    }
    if (protectedReason) {
        logLine(kLog, QStringLiteral("blocked — %1 is a protected system path").arg(path));
        co_return refuse(QStringLiteral("Protected system folder"),
                         QStringLiteral("It is a protected system folder, which PEL never scans."));
    }
    if (const auto denial = guard.denialReason(path)) {
        logLine(kLog, QStringLiteral("blocked — ") + *denial);
        co_return refuse(
            QStringLiteral("Not an allowed folder"),
            QStringLiteral("It is outside the folders PEL is allowed to read. Restart PEL and scan it again."));
    }
    auto listing = std::make_shared<FileListing>(path);
    std::function<std::optional<QString>()> opening = [listing]() { return listing->open(); };
    const std::optional<QString> error = co_await inPool<std::optional<QString>>(std::move(opening));
    if (error) {
        logLine(kLog, QStringLiteral("cannot list %1 — %2").arg(path, *error));
        co_return refuse(QStringLiteral("Could not read the folder"),
                         QStringLiteral("Its contents could not be listed."));
    }
    scan.listing = listing;
    co_return std::nullopt;
}

QCoro::Task<RootScanResult> scanBody(std::shared_ptr<Scan> scan, bool detectMissing)
{
    const std::shared_ptr<ScanContext> context = scan->context;
    const ScanServices& services = context->services;
    db::AppDatabase& database = context->database();
    std::shared_ptr<RootScanRun> run = scan->run;
    if (const auto op = services.registry->rootOperations.value(scan->rootId))
        co_await waitAny(op->future(), run->stopSignal.future());
    if (run->stopReason)
        co_return scanStopReasonMessage(*run, 0);
    const std::optional<db::LibraryRoot> row = co_await database.libraryRootById(scan->rootId);
    if (!row) {
        RootScanResult r;
        r.status = RootScanStatus::refused;
        r.title = QStringLiteral("Removed");
        r.message = QStringLiteral("It is no longer in the library.");
        co_return r;
    }
    scan->kind = row->type;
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
    scan->known = co_await knownVideoFiles(database);
    scan->mediaPaths = co_await knownMediaItemPaths(database);
    if (co_await rootNeedsDisplayPaths(database, scan->rootPath))
        scan->displayPaths.emplace();
    if (scan->kind != QLatin1String("Home"))
        scan->untouched = co_await untouchedHomeVideoPaths(database, scan->rootPath);

    if (const auto refusal = co_await checkRootReadable(*scan))
        co_return *refusal;

    // The census runs beside the walk; it reports through the interface thread.
    {
        const qint64 rootId = scan->rootId;
        std::shared_ptr<ScanStateStore> state = services.scanState;
        std::function<void(int, bool)> report = [state, rootId](int count, bool final) {
            QMetaObject::invokeMethod(
                state.get(), [state, rootId, count, final]() { state->setRootTotal(rootId, count, final); },
                Qt::QueuedConnection);
        };
        startBackground(context, runCensus(scan->censusStop, std::make_shared<ScanExclusions>(scan->exclusions),
                                           scan->rootPath, std::move(report), run));
    }

    co_await walkAndIndex(scan);

    if (run->stopReason == ScanStop::removed)
        co_return scanStopReasonMessage(*run, scan->newFiles);
    if (run->stopReason == ScanStop::retyped) {
        co_await flushScanBatch(database, run->writeBatch, true);
        co_return scanStopReasonMessage(*run, scan->newFiles);
    }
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
    const int newFiles = scan->newFiles;
    const QString rootPath = scan->rootPath;
    const ScanHooks& hooks = services.hooks;
    if (hooks.postIndex) {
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
    if (newFiles > 0) {
        if (hooks.libraryScanComplete)
            hooks.libraryScanComplete(rootPath, newFiles);
        else
            logLine(kLog, QStringLiteral("notifications not installed; libraryScanComplete not raised"));
        if (hooks.pipelineAfterScan)
            hooks.pipelineAfterScan(rootPath, newFiles);
    }
    startBackground(context, [](std::shared_ptr<ScanContext> context, QString root, int n) -> QCoro::Task<> {
        try {
            co_await consolidateShowNames(context);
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
    if (detectMissing) {
        const auto [missing, back] = co_await detectMissingAndBack(context, rootPath);
        result.nowMissing = missing;
        result.back = back;
    }
    co_return result;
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
        ListingPiece piece = co_await inPool<ListingPiece>(std::move(pulling));
        if (scan->run->stopReason)
            break;
        for (const QString& error : piece.errors)
            logLine(kLog, QStringLiteral("skipping inaccessible path — ") + error);
        for (const QString& path : piece.undecodable)
            logLine(kLog, QStringLiteral("skipping %1 — its name is not valid UTF-8, so it could not be found "
                                         "again by that text; left alone")
                              .arg(path));
        scan->skipped += int(piece.undecodable.size());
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

QCoro::Task<> indexScannedFile(std::shared_ptr<Scan> scan, ListedFile file)
{
    std::shared_ptr<RootScanRun> run = scan->run;
    if (scan->context->services.waitWhilePaused) {
        auto waiting = std::make_shared<OneShot>();
        startBackground(scan->context, [](auto fn, std::shared_ptr<OneShot> done) -> QCoro::Task<> {
            try {
                co_await fn();
            } catch (...) {
            }
            done->fire();
        }(scan->context->services.waitWhilePaused, waiting));
        if (!waiting->fired())
            co_await waitAny(waiting->future(), run->stopSignal.future());
    }
    if (run->stopReason)
        co_return;
    const QString& path = file.path;
    const QString ext = pathExtension(path);
    const QString lowerExt = ext.toLower();
    const QString kind = mediaKindForExtension(lowerExt);
    if (isScanSkippedPath(path) || scan->exclusions.matches(path) || isBlockedExtension(lowerExt) ||
        kind == QLatin1String("document") || kind == QLatin1String("archive") || kind == QLatin1String("executable") ||
        kind == QLatin1String("other"))
        co_return;
    const QString key = canonicalPathText(path);
    const QString name = lastPathSegment(key);
    if (scan->displayPaths)
        scan->displayPaths->insert(key, key);

    try {
        const bool picture = kind == QLatin1String("image") || kind == QLatin1String("audio");
        const bool homeRoot = scan->kind == QLatin1String("Home");
        if ((picture || homeRoot) && scan->mediaPaths.contains(key)) {
            // already home media
        } else if (picture) {
            scan->newFiles += co_await indexHomeMediaFile(scan, file, key, lowerExt);
        } else if (homeRoot) {
            scan->newFiles += co_await indexHomeMediaFile(scan, file, key, lowerExt, kHomeReason, true);
        } else {
            const bool deviceLike = isDeviceLikeName(name);
            const bool wasHomeMedia = scan->mediaPaths.contains(key);
            bool done = false;
            if (wasHomeMedia) {
                if (!scan->untouched.contains(key) || run->writeBatch.closed)
                    co_return;
                if (deviceLike) {
                    co_await scan->context->database().execute(
                        QStringLiteral("UPDATE library_media_items SET description = ? WHERE file_path = ?"),
                        sqlArgs(kDeviceReason, key),
                        db::TableUpdate{QStringLiteral("library_media_items"), db::UpdateKind::Update});
                    done = true;
                }
            } else if (deviceLike) {
                scan->newFiles += co_await indexHomeMediaFile(scan, file, key, lowerExt, kDeviceReason, true);
                done = true;
            }
            if (!done) {
                const auto knownIt = scan->known.constFind(key);
                const bool hasKnown = knownIt != scan->known.constEnd() && !knownIt->inBothTables;
                const bool sameName = hasKnown && knownIt->fileName == name;
                bool keepKind = false;
                if (hasKnown) {
                    const ExistingRowInfo& known = *knownIt;
                    bool unchanged = known.fileSize && *known.fileSize == file.size &&
                                     (!known.modifiedAt || qAbs(known.modifiedAt->msecsTo(file.modifiedAt)) < 2000);
                    if (sameName && (!known.fileSize || !known.modifiedAt) && (unchanged || !known.fileSize)) {
                        scan->stamps.insert(key, SizeAndDate{known.isEpisode, file.modifiedAt, file.size});
                        unchanged = true;
                    }
                    const bool looksTv =
                        anyFolderMatches(key, seasonFolder()) ||
                        (guessMediaKind(name, key) == QLatin1String("TV") && !anyFolderMatches(key, filmFolder()));
                    if (unchanged && looksTv == known.isEpisode)
                        done = true;
                    keepKind = sameName && looksTv == known.isEpisode;
                }
                if (!done) {
                    QString kindText = keepKind ? (knownIt->isEpisode ? QStringLiteral("TV") : QStringLiteral("Movie"))
                                                : guessMediaKind(name, key);
                    const ParsedContext parsedName = parseMediaFileName(name, key);
                    const QString showName = parsed::showName(parsedName).trimmed();
                    if (scan->settings.useOnlineMode && scan->settings.useTvdb && !showName.isEmpty() && !sameName)
                        logLine(QStringLiteral("_verifyTypeViaApi"),
                                QStringLiteral("metadata client not available; keeping the kind from the name"));
                    if (!showName.isEmpty() && !scan->canonicalNames.contains(showName)) {
                        std::optional<QString> canonical;
                        if (!scan->series.isEmpty()) {
                            const QString lowerPath = key.toLower();
                            for (const auto& s : scan->series)
                                if (!s.folderPath.isEmpty() && lowerPath.startsWith(s.folderPath.toLower())) {
                                    canonical = s.name;
                                    break;
                                }
                            if (!canonical) {
                                const QString a = stripEpisodeSuffixText(showName);
                                for (const auto& s : scan->series) {
                                    const QString b = stripEpisodeSuffixText(s.name);
                                    if (!a.isEmpty() && !b.isEmpty() &&
                                        (a == b || titleMatchScore(showName, s.name) > 79)) {
                                        canonical = s.name;
                                        break;
                                    }
                                }
                            }
                        }
                        if (canonical)
                            scan->canonicalNames.insert(showName, *canonical);
                    }
                    if (kindText == QLatin1String("TV")) {
                        const std::optional<QString> canonical =
                            scan->canonicalNames.contains(showName)
                                ? std::optional(scan->canonicalNames.value(showName))
                                : std::nullopt;
                        scan->newFiles +=
                            co_await indexEpisodeFile(scan, file, key, wasHomeMedia, canonical, parsedName);
                    } else {
                        scan->newFiles += co_await indexMovieFile(scan, file, key, wasHomeMedia);
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        logLine(kLog, QStringLiteral("error on %1 — %2").arg(path, QString::fromUtf8(e.what())));
    }
    scan->publisher->publish(scan->newFiles, path);
}

namespace {
QCoro::Task<bool> hasUserRow(db::AppDatabase& database, const QString& table, const QString& key)
{
    const db::QueryResult r =
        co_await database.select(QStringLiteral("SELECT 1 FROM ") + table +
                                     QStringLiteral(" WHERE file_path = ? AND match_source = 'user' LIMIT 1"),
                                 sqlArgs(key));
    co_return !r.rows.empty();
}
QCoro::Task<bool> hasRow(db::AppDatabase& database, const QString& table, const QString& key)
{
    const db::QueryResult r = co_await database.select(
        QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE file_path = ? LIMIT 1"), sqlArgs(key));
    co_return !r.rows.empty();
}
}  // namespace

QCoro::Task<> refreshSiblingLinkCounts(db::AppDatabase& database, QString identity, qint64 linkCount)
{
    try {
        for (LibraryTable t : kVideoTables)
            co_await database.execute(QStringLiteral("UPDATE ") + libraryTableName(t) +
                                          QStringLiteral(" SET link_count = ? WHERE file_identity = ?"),
                                      sqlArgs(linkCount, identity),
                                      db::TableUpdate{libraryTableName(t), db::UpdateKind::Update});
    } catch (const std::exception& e) {
        logLine(QStringLiteral("refreshSiblingLinkCounts"), QString::fromUtf8(e.what()));
    }
}

template <class Row>
QCoro::Task<> gatherTechnicalData(std::shared_ptr<Scan> scan, Row& row, const ListedFile& file, QString key)
{
    row.fileSize = file.size;
    // One trip to the pool for both reads of the file.
    std::function<std::pair<QString, std::optional<FileIdentity>>()> reading = [key]() {
        return std::pair<QString, std::optional<FileIdentity>>(fingerprintFileNow(key), fileIdentity(key));
    };
    const std::pair<QString, std::optional<FileIdentity>> read =
        co_await inPool<std::pair<QString, std::optional<FileIdentity>>>(std::move(reading));
    const QString fingerprint = read.first;
    row.fileHash = fingerprint;
    const std::optional<FileIdentity>& identity = read.second;
    if (identity) {
        row.fileIdentity = identity->identity;
        row.linkCount = identity->linkCount;
        // A file with one link has no other paths in the library to update.
        if (identity->linkCount > 1)
            co_await refreshSiblingLinkCounts(scan->context->database(), identity->identity, identity->linkCount);
    }
    // One listing per folder and scan serves every video in it.
    const QString folder = QFileInfo(key).path();
    if (!scan->folderNames.contains(folder)) {
        std::function<QStringList()> listing = [folder]() { return folderEntryNames(folder); };
        const QStringList names = co_await inPool<QStringList>(std::move(listing));
        scan->folderNames.insert(folder, names);
    }
    const QStringList names = scan->folderNames.value(folder);
    const QList<SubtitleSidecar> subs = SubtitleSidecars::listForVideo(key, [&names](const QString&) { return names; });
    row.hasSubtitle = !subs.isEmpty();
    if (!subs.isEmpty()) {
        row.subtitleLanguage = subs.front().language;
        row.subtitlePath = subs.front().path;
    }
    row.resolution = resolutionFromName(lastPathSegment(key));
    row.isHdr = false;
    row.qualityVerdict = QStringLiteral("unknown");
    std::optional<QualityAnalysisResult> analysis = co_await scan->context->services.quality->scoreFile(key);
    if (analysis->probeFailed()) {
        QString error = analysis->ffprobeMissing
                            ? QStringLiteral("ffprobe is not installed")
                            : analysis->probeErrorText.value_or(QStringLiteral("no usable answer"));
        logLine(kLog, QStringLiteral("FFprobe/quality scoring failed for %1 — %2").arg(key, error));
    } else {
        applyQualityResult(row, *analysis);
        row.fileDataCheckedAt = QDateTime::currentDateTimeUtc();
    }
    const auto verdict = integrityVerdictFromAnalysis(analysis, fingerprint, file.size, key);
    row.integrityStatus = QStringLiteral("Unknown");
    if (verdict) {
        row.integrityHash = fingerprint;
        row.integrityStatus = verdict->status;
        if (!verdict->detail.isEmpty())
            row.integrityDetail = verdict->detail;
        row.integrityCheckedAt = QDateTime::currentDateTimeUtc();
    }
}

QCoro::Task<bool> claimVideoPath(std::shared_ptr<Scan> scan, QString key, bool asMovie)
{
    const QString own = libraryTableName(asMovie ? LibraryTable::movies : LibraryTable::episodes);
    const QString other = libraryTableName(asMovie ? LibraryTable::episodes : LibraryTable::movies);
    // A path the scan's start-up read found in neither table has no row to
    // protect, move or keep: skip the look-ups.
    const bool mayHaveRows = scan->known.contains(key);
    if (mayHaveRows && co_await hasUserRow(scan->context->database(), other, key))
        co_return false;
    if (scan->run->writeBatch.closed)
        co_return false;
    if (!mayHaveRows)
        co_return true;
    const QString removeStale = QStringLiteral("DELETE FROM ") + other + QStringLiteral(" WHERE file_path = ?");
    const db::TableUpdate removal{other, db::UpdateKind::Delete};
    const db::ExecResult removed = co_await scan->context->database().execute(removeStale, sqlArgs(key), removal);
    if (removed.changes > 0)
        logLine(QStringLiteral("scan"),
                (asMovie ? QStringLiteral("reclassified %1 TV → movie (removed stale episode row)")
                         : QStringLiteral("reclassified %1 movie → TV (removed stale movie row)"))
                    .arg(key));
    const bool present = co_await hasRow(scan->context->database(), own, key);
    co_return !present;
}

QCoro::Task<int> indexMovieFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia)
{
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (!co_await claimVideoPath(scan, key, true))
        co_return 0;
    const QString name = lastPathSegment(key);
    const ParsedContext p = parseMediaFileName(name, key, QStringLiteral("Movie"));
    db::LibraryMovie row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = pathExtension(name);
    const QString title = parsed::showName(p).trimmed();
    if (!title.isEmpty())
        row.title = title;
    row.year = parsed::year(p);
    row.fileCreatedAt = file.changedAt;
    row.fileModifiedAt = file.modifiedAt;
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    row.matchStatus = QStringLiteral("Unknown");
    co_await gatherTechnicalData(scan, row, file, key);
    if (title.isEmpty()) {
        row.matchStatus = QStringLiteral("Unidentified");
        row.matchNotes = QStringLiteral("Could not parse movie title from filename");
    }
    if (batch.closed)
        co_return 0;
    batch.movies.append(row);
    if (wasHomeMedia)
        batch.mediaItemPathsToDrop.append(key);
    co_await flushScanBatch(scan->context->database(), batch);
    co_return 1;
}

QCoro::Task<int> indexEpisodeFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia,
                                  std::optional<QString> canonicalShow, const ParsedContext& p)
{
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (!co_await claimVideoPath(scan, key, false))
        co_return 0;
    // The name was parsed once already, to choose between episode and film.
    const QString name = lastPathSegment(key);
    db::LibraryEpisode row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = pathExtension(name);
    const QString show = canonicalShow ? *canonicalShow : parsed::showName(p).trimmed();
    if (!show.isEmpty())
        row.showName = show;
    if (const auto s = parsed::s(p))
        row.season = *s;
    if (const auto e = parsed::e(p))
        row.episode = *e;
    const QString episodeTitle = parsed::candidateTitle(p);
    if (!episodeTitle.isEmpty())
        row.episodeTitle = episodeTitle;
    if (file.modifiedAt.isValid()) {
        row.fileCreatedAt = file.changedAt;
        row.fileModifiedAt = file.modifiedAt;
    } else {
        logLine(QStringLiteral("stat() failed for ") + key, QStringLiteral("no status"));
    }
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    row.matchStatus = QStringLiteral("Unknown");
    co_await gatherTechnicalData(scan, row, file, key);
    if (show.isEmpty() || !row.season || !row.episode) {
        row.matchStatus = QStringLiteral("Unidentified");
        row.matchNotes = show.isEmpty() ? QStringLiteral("Could not parse show name from filename")
                                        : QStringLiteral("Missing season/episode number");
    }
    if (batch.closed)
        co_return 0;
    batch.episodes.append(row);
    if (wasHomeMedia)
        batch.mediaItemPathsToDrop.append(key);
    co_await flushScanBatch(scan->context->database(), batch);
    co_return 1;
}

QCoro::Task<int> indexHomeMediaFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, QString ext,
                                    std::optional<QString> reason, bool checkVideoRows)
{
    if (scan->mediaPaths.contains(key) &&
        co_await hasRow(scan->context->database(), QStringLiteral("library_media_items"), key))
        co_return 0;
    QList<qint64> episodeIds, movieIds;
    if (checkVideoRows && scan->known.contains(key)) {
        for (const bool episodes : kEpisodesThenFilms) {
            const db::QueryResult r = co_await scan->context->database().select(
                QStringLiteral("SELECT id, match_source FROM ") +
                    (episodes ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                    QStringLiteral(" WHERE file_path = ?"),
                sqlArgs(key));
            for (const Values& row : r.rows) {
                if (row[1].isText() && row[1].text() == QLatin1String("user"))
                    co_return 0;
                (episodes ? episodeIds : movieIds) << row[0].integer();
            }
        }
    }
    const QString kind = mediaKindForExtension(ext);
    const QString name = lastPathSegment(key);
    db::LibraryMediaItem row;
    row.filePath = key;
    row.displayPath = key;
    row.fileName = name;
    row.extension = ext;
    row.mediaType = kind == QLatin1String("image")   ? QStringLiteral("Image")
                    : kind == QLatin1String("audio") ? QStringLiteral("Music")
                    : kind == QLatin1String("video") ? QStringLiteral("HomeVideo")
                                                     : QStringLiteral("Other");
    if (kind == QLatin1String("video"))
        row.title = homeVideoTitle(name);
    const QString album = lastPathSegment(QFileInfo(key).path());
    if (!album.isEmpty())
        row.album = album;
    if (kind == QLatin1String("video") && reason)
        row.description = *reason;
    row.fileSize = file.size;
    if (kind == QLatin1String("image") && scan->context->services.hooks.photoTakenDate)
        row.dateTaken = scan->context->services.hooks.photoTakenDate(key);
    else if (kind == QLatin1String("video") && scan->context->services.hooks.videoCaptureDate)
        row.dateTaken = scan->context->services.hooks.videoCaptureDate(key);
    row.addedAt = QDateTime::currentDateTimeUtc();
    row.isMissing = false;
    ScanWriteBatch& batch = scan->run->writeBatch;
    if (batch.closed)
        co_return 0;
    if (!episodeIds.isEmpty() || !movieIds.isEmpty()) {
        const bool keepCopies = reason == kHomeReason;
        std::function<QCoro::Task<>(db::AppDatabase&)> action =
            [episodeIds, movieIds, row, keepCopies](db::AppDatabase& tx) mutable -> QCoro::Task<> {
            if (keepCopies) {
                QList<db::HomeMoveSnapshot> copies =
                    co_await snapshotRows(tx, db::HomeMoveSnapshot::Table::episode, episodeIds);
                copies += co_await snapshotRows(tx, db::HomeMoveSnapshot::Table::movie, movieIds);
                co_await tx.insertBatch(copies);
            }
            for (qint64 id : episodeIds)
                co_await tx.execute(QStringLiteral("DELETE FROM library_episodes WHERE id = ?"), sqlArgs(id),
                                    db::TableUpdate{QStringLiteral("library_episodes"), db::UpdateKind::Delete});
            for (qint64 id : movieIds)
                co_await tx.execute(QStringLiteral("DELETE FROM library_movies WHERE id = ?"), sqlArgs(id),
                                    db::TableUpdate{QStringLiteral("library_movies"), db::UpdateKind::Delete});
            co_await tx.upsertLibraryMediaItem(row);
        };
        co_await scan->context->database().transaction(std::move(action));
    } else {
        batch.mediaItems.append(row);
        co_await flushScanBatch(scan->context->database(), batch);
    }
    co_return 1;
}

}  // namespace scan_work

bool ScanContext::busy() const
{
    for (const auto& [rootId, own] : ownRuns)
        if (const std::shared_ptr<RootScanRun> run = own.lock(); run && services.registry->run(rootId) == run)
            return true;
    return false;
}

LibraryScanController::LibraryScanController(ScanServices services, QObject* parent)
    : QObject(parent), m_context(std::make_shared<ScanContext>())
{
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
        const bool now = busy();
        if (now != m_busy) {
            m_busy = now;
            emit busyChanged(now);
        }
    });
}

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
