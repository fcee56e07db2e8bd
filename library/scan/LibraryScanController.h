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
#include "library/scan/FileIndexing.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanRegistry.h"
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

struct ScanSettings {
    bool useOnlineMode = true;
    bool useTvdb = false;
};

// What a scan needs from outside; everything but the database has a default.
struct ScanServices {
    db::AppDatabase* database = nullptr;
    ReachabilityCheck unreachableRootFor;  // none: nothing is unreachable
    PathAccessGuard* guard = nullptr;      // none: one with no roots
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
class MetadataProxyClient;

// Index workers of a scan when none are asked for.
int scanWorkerCount(int logicalProcessors);

class LibraryScanController : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(int newFiles, const QString& path)>;
    // `metadata` tells a show name's series from its film when online lookups
    // are on; it must outlive the controller's tasks.
    LibraryScanController(ScanServices services, MetadataProxyClient& metadata, QObject* parent = nullptr);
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
