// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Brings the library tables in line with what lies under one library root.
// One orchestrating task on the calling thread owns the scan's state, caches
// and write batch; blocking work (listing, status reads, hashing) goes to the
// pool and ffprobe runs as an asynchronous process.

#include "core/guard/PathAccessGuard.h"
#include "core/types/LibraryEnums.h"
#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"
#include "library/probe/QualityAnalysis.h"
#include "library/probe/ScanExclusions.h"
#include "library/scan/ScanQueries.h"
#include "library/scan/ScanState.h"
#include "library/scan/ScanSupport.h"
#include "library/storage/StorageProbe.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

enum class ScanStop { removed, retyped };

struct RootScanResult {
    RootScanStatus status = RootScanStatus::ran;
    int newFiles = 0;
    int nowMissing = 0;
    int back = 0;
    std::optional<QString> title;
    std::optional<QString> message;
};

// A signal that fires once; any number of tasks may wait for it.
class OneShot {
public:
    OneShot();
    void fire();
    bool fired() const { return m_fired; }
    QFuture<void> future() const { return m_future; }

private:
    std::shared_ptr<QPromise<void>> m_promise;
    QFuture<void> m_future;
    bool m_fired = false;
};

struct ScanWriteBatch {
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    QList<db::LibraryMediaItem> mediaItems;
    QStringList mediaItemPathsToDrop;
    QDateTime lastFlushAt = QDateTime::currentDateTimeUtc();
    bool closed = false;
    int pending() const { return int(episodes.size() + movies.size() + mediaItems.size()); }
    void clear();
};

class RootScanRun {
public:
    explicit RootScanRun(QString rootPath);
    QString rootPath;
    ScanWriteBatch writeBatch;
    OneShot stopSignal;
    std::optional<ScanStop> stopReason;
    bool abandoned = false;

    void requestStop(ScanStop reason);
    void letGo();
    bool isDone() const { return m_done; }
    void complete(const RootScanResult& result);
    QFuture<RootScanResult> result() const { return m_resultFuture; }
    // Told when the stop signal fires (the running scan wakes its workers).
    std::function<void()> onStop;

private:
    std::shared_ptr<QPromise<RootScanResult>> m_result;
    QFuture<RootScanResult> m_resultFuture;
    bool m_done = false;
};

RootScanResult scanStopReasonMessage(const RootScanRun& run, int newFiles);

// Writes the batch when at least one row waited 1.5 s, when 200 rows wait, or
// when forced. Rows are dropped once the batch is closed.
QCoro::Task<> flushScanBatch(db::AppDatabase& db, ScanWriteBatch& batch, bool force = false);

// The process-wide registries of running scans and exclusive root operations.
class ScanRegistry : public QObject {
    Q_OBJECT
public:
    static ScanRegistry& instance();
    std::shared_ptr<RootScanRun> run(qint64 rootId) const { return m_runs.value(rootId); }
    void registerRun(qint64 rootId, std::shared_ptr<RootScanRun> run);
    // Removes the run when it is still the registered one.
    void unregisterRun(qint64 rootId, const std::shared_ptr<RootScanRun>& run);
    bool busy() const { return !m_runs.isEmpty(); }
    void publishBusy() { emit busyChanged(busy()); }
    QHash<qint64, std::shared_ptr<OneShot>> rootOperations;

signals:
    void busyChanged(bool busy);

private:
    QHash<qint64, std::shared_ptr<RootScanRun>> m_runs;
};

QCoro::Task<> runExclusiveRootOperation(qint64 rootId, std::function<QCoro::Task<>()> body);
QCoro::Task<> stopRootScan(qint64 rootId, ScanStop reason,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct ScanSettings {
    bool useOnlineMode = true;
    bool useTvdb = false;
};

// What a scan needs from outside; everything but the database has a default.
struct ScanServices {
    db::AppDatabase* database = nullptr;
    ReachabilityCheck unreachableRootFor;  // none: nothing is unreachable
    PathAccessGuard* guard = nullptr;      // none: the shared guard
    ExclusionSettings* exclusionSettings = nullptr;
    std::shared_ptr<QualityAnalysisService> quality;  // none: the packaged ffprobe
    std::function<ScanSettings()> settings;
    // Waits while background work is paused; none: never paused.
    std::function<QCoro::Task<>()> waitWhilePaused;
    // Re-runs storage health when a root looks unreachable.
    std::function<QCoro::Task<>()> refreshStorageHealth;
    ScanHooks hooks;
    int workers = 0;  // 0: 3, or 6 with 8 logical processors or more
    // Where earlier builds kept their home-media row copies; none: the
    // platform's application data folder.
    std::optional<QString> appDataFolder;
    // What the reachability probe of a network root reads; none: the system.
    std::optional<StorageProbeEnv> probeEnv;
};

int scanWorkerCount(int logicalProcessors);
std::optional<QString> resolutionFromName(const QString& name);
struct IntegrityVerdictText {
    QString detail;
    QString status;
};
std::optional<IntegrityVerdictText> integrityVerdictFromAnalysis(const std::optional<QualityAnalysisResult>& analysis,
                                                                 const QString& fingerprint, qint64 size,
                                                                 const QString& path);
bool isDeviceLikeName(const QString& name);

class LibraryScanController : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(int newFiles, const QString& path)>;
    explicit LibraryScanController(ScanServices services, QObject* parent = nullptr);
    ~LibraryScanController() override;

    QCoro::Task<RootScanResult> scanLibraryRoot(db::LibraryRoot root, bool detectMissing = false,
                                                ProgressCallback onProgress = {});
    QCoro::Task<int> scanRootNewCount(db::LibraryRoot root);
    bool busy() const { return ScanRegistry::instance().busy(); }
    // Work a scan started without waiting for it (repairs, snapshot, census)
    // that has not ended yet; the controller must outlive it.
    bool hasBackgroundWork() const { return *m_background > 0; }

    // Housekeeping passes run around a scan.
    QCoro::Task<std::pair<int, int>> detectMissingAndBack(QString rootPath);
    QCoro::Task<qint64> takePostScanSnapshot();
    QCoro::Task<int> consolidateShowNames();

    // The home boundary sweep of a root, after the once-per-run import of the
    // row copies an earlier build kept in a file; gives the rows moved.
    QCoro::Task<int> moveRootToHomeMedia(QString rootPath);
    // The first caller starts the import; every caller gets its count (0 when
    // it failed, which is logged).
    QCoro::Task<int> importEarlierHomeCopiesOnce();

signals:
    void busyChanged(bool busy);

private:
    struct Scan;
    QCoro::Task<RootScanResult> scanBody(std::shared_ptr<Scan> scan, bool detectMissing);
    QCoro::Task<std::optional<RootScanResult>> checkRootReadable(Scan& scan);
    QCoro::Task<> walkAndIndex(std::shared_ptr<Scan> scan);
    QCoro::Task<> feedQueue(std::shared_ptr<Scan> scan);
    QCoro::Task<> indexWorker(std::shared_ptr<Scan> scan);
    QCoro::Task<> indexScannedFile(std::shared_ptr<Scan> scan, struct ListedFile file);
    // Whether the file may be indexed as a film (asMovie) or an episode: not
    // when a hand-made match of the other kind holds its path, the write batch
    // has closed, or its row is already there. A row of the other kind that
    // nobody made by hand is stale and goes.
    QCoro::Task<bool> claimVideoPath(std::shared_ptr<Scan> scan, QString key, bool asMovie);
    QCoro::Task<int> indexMovieFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, bool wasHomeMedia);
    QCoro::Task<int> indexEpisodeFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key,
                                      bool wasHomeMedia, std::optional<QString> canonicalShow,
                                      const ParsedContext& parsedName);
    QCoro::Task<int> indexHomeMediaFile(std::shared_ptr<Scan> scan, const ListedFile& file, QString key, QString ext,
                                        std::optional<QString> reason = std::nullopt, bool checkVideoRows = false);
    template <class Row>
    QCoro::Task<> gatherTechnicalData(std::shared_ptr<Scan> scan, Row& row, const ListedFile& file, QString key);
    QCoro::Task<> refreshSiblingLinkCounts(QString identity, qint64 linkCount);
    void startBackground(QCoro::Task<> task);

    db::AppDatabase& db() { return *m_services.database; }
    ScanServices m_services;
    struct EarlierHomeImport;
    std::shared_ptr<EarlierHomeImport> m_homeImport;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<int> m_background = std::make_shared<int>(0);
};

}  // namespace pel
