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
    // Files passed over because their names are not valid UTF-8.
    int skipped = 0;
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

// Which roots are being scanned and which exclusive root operations run.
// Created once by whoever assembles the program and shared by every
// controller and by whoever stops scans.
class ScanRegistry : public QObject {
    Q_OBJECT
public:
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

QCoro::Task<> runExclusiveRootOperation(std::shared_ptr<ScanRegistry> registry, qint64 rootId,
                                        std::function<QCoro::Task<>()> body);
// Asks the root's scan to stop and waits for it; after `timeout` lets go of
// it and marks the root finished in `state`.
QCoro::Task<> stopRootScan(std::shared_ptr<ScanRegistry> registry, std::shared_ptr<ScanStateStore> state, qint64 rootId,
                           ScanStop reason, std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct ScanSettings {
    bool useOnlineMode = true;
    bool useTvdb = false;
};

// What a scan needs from outside; everything but the database has a default.
struct ScanServices {
    db::AppDatabase* database = nullptr;
    ReachabilityCheck unreachableRootFor;  // none: nothing is unreachable
    PathAccessGuard* guard = nullptr;      // none: the shared guard
    PreferencesAccess* exclusionSettings = nullptr;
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
    // The running scans and the state shown of them, shared with whoever
    // stops scans or shows their progress; none: the controller's own.
    std::shared_ptr<ScanRegistry> registry;
    std::shared_ptr<ScanStateStore> scanState;
};

struct ScanContext;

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
    // Whether a scan this controller started runs (and was not let go of).
    bool busy() const;
    // Work a scan started without waiting for it (repairs, snapshot, census)
    // that has not ended yet.
    bool hasBackgroundWork() const;
    std::shared_ptr<ScanRegistry> registry() const;
    std::shared_ptr<ScanStateStore> scanState() const;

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
    // Every task of the controller holds this instead of the controller, so
    // that a scan or side task that outlives it never reaches back into it.
    std::shared_ptr<ScanContext> m_context;
    bool m_busy = false;
};

}  // namespace pel
