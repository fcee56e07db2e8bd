// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Vestibra library controller: the library roots (add, remove, change of
// kind), their scans through the one scan controller, the schedule of missing
// entries and the removal of saved server connections. One long-lived object
// made by the composition root; every call runs on the interface thread and
// sends its SQL to the database worker.

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryRootQueries.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class PathAccessGuard;
class PreferencesAccess;
class SecureStore;

// The in-memory duplicate-scan cache as a root removal touches it.
class DuplicateScanCacheAccess {
public:
    virtual ~DuplicateScanCacheAccess() = default;
    virtual QCoro::Task<bool> ensureLoaded() = 0;
    virtual void pruneUnder(const QString& rootPath) = 0;
    virtual QCoro::Task<> persist() = 0;
};

struct RootKindChangeResult {
    bool changed = false;
    std::pair<int, int> movedToHome{0, 0};  // episodes, films
    std::pair<int, int> putBack{0, 0};
    bool rescanned = false;
};

struct VtbServices {
    db::AppDatabase* database = nullptr;
    LibraryScanController* scans = nullptr;
    PathAccessGuard* guard = nullptr;  // none: no reload
    SecureStore* secure = nullptr;     // none: server tokens cannot be deleted
    // Writes an audit entry through the given database (inside the caller's
    // transaction when it has one); none: logged as not written.
    std::function<QCoro::Task<>(db::AppDatabase& db, QString operation, std::optional<QString> target, Json details)>
        audit;
    std::function<void()> refreshStatsCache;
    // Drops the naming compliance cache file and the report held in memory.
    std::function<void()> invalidateCompliance;
    DuplicateScanCacheAccess* duplicates = nullptr;  // none: holds nothing
    std::chrono::milliseconds scanStopLimit = std::chrono::seconds(20);
    // --- open-time maintenance passes
    PreferencesAccess* preferences = nullptr;  // their stamps and stores; none: every pass is due, nothing kept
    std::function<QCoro::Task<bool>(qint64 tvdbId)> seedSeries;  // fills cached_episodes; none: nothing seeded
    std::function<QDateTime()> now;                              // none: the system clock
    // --- scheduled purge of stale entries and scheduled integrity scan
    StorageHealth* storageHealth = nullptr;          // none: every drive counts as reachable
    StorageHealthSources* storageSources = nullptr;  // none: the last reachability check stands
    // The library's integrity scan, listed in the processing list while it
    // runs; required once a scan is scheduled.
    std::function<QCoro::Task<>()> runIntegrityScan;
};

// One (file_path, id) pair of a library table.
struct PathAndId {
    QString path;
    qint64 id = 0;
};

// What the purge removes: rows whose file is gone from a reachable drive.
// Rows under an unreachable root stay and are counted per root.
struct StaleEntryChoice {
    QList<qint64> episodeIds;
    QList<qint64> movieIds;
    SkippedRootsTally skipped;
};

// True when the path lies under a root the last check found unreachable; that
// root then counts one more skipped file.
bool skipIfRootUnreachable(const QString& path, const StorageHealth* health, SkippedRootsTally& tally);

// `present`: the paths known to exist (those under unreachable roots left out).
StaleEntryChoice chooseStaleEntries(const QList<PathAndId>& episodes, const QList<PathAndId>& movies,
                                    const QSet<QString>& present, const StorageHealth* health);

using db::unscheduledMissingCondition;

class VtbController : public QObject {
    Q_OBJECT
public:
    explicit VtbController(VtbServices services, QObject* parent = nullptr);
    ~VtbController() override;

    db::AppDatabase& database() { return *m_services.database; }
    LibraryScanController& scans() { return *m_services.scans; }
    std::shared_ptr<ScanRegistry> registry() const { return m_services.scans->registry(); }
    std::shared_ptr<ScanStateStore> scanState() const { return m_services.scans->scanState(); }

    // None when added (its first scan is running by then), else why not.
    QCoro::Task<std::optional<QString>> addLibraryRoot(QString path, QString kind);
    QCoro::Task<RootScanResult> scanLibraryRoot(db::LibraryRoot root, bool full = false,
                                                LibraryScanController::ProgressCallback onProgress = {});
    QCoro::Task<int> scanRootNewCount(db::LibraryRoot root);
    // The result of the running scan of the root with this path, or none.
    std::optional<QFuture<RootScanResult>> runningRootScanResultFor(const QString& path) const;

    // The rows removed (episodes, films and home media together; 0 kept).
    QCoro::Task<int> removeLibraryRoot(qint64 rootId, bool clean);
    QCoro::Task<RootKindChangeResult> updateLibraryRootType(qint64 rootId, QString kind);
    QCoro::Task<std::pair<int, int>> countMovableRowsUnderRoot(QString rootPath);
    // Home-media rows become episodes or films that need a match, in one
    // transaction; the number put back (ids no longer stored are skipped).
    QCoro::Task<int> restoreFromHomeMedia(QList<qint64> ids);
    // Entries missing and not yet scheduled are due for removal after the
    // grace days; the number changed.
    static constexpr int kMissingRemovalGraceDays = 15;
    QCoro::Task<int> scheduleAllMissingEntryRemovals();
    QCoro::Task<> removeServerConnection(qint64 connectionId);

    // Stand-alone steps, in the caller's transaction.
    static QCoro::Task<int> deleteRowsUnderRoot(db::AppDatabase& tx, QString rootPath, QString batchId);
    static QCoro::Task<std::pair<int, int>> restoreRootFromHome(
        db::AppDatabase& tx, QString rootPath,
        std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> audit);

    // --- open-time maintenance passes, each at most once a day: the rows stamped, titled or
    // removed (0 when not due). The title backfill passes its failure on; the others log it.
    QCoro::Task<int> maybeBackfillFileHashes();
    QCoro::Task<int> backfillEpisodeTitles();
    QCoro::Task<int> dedupeDuplicatePaths();
    // The daily gate of the passes over this controller's preferences and clock.
    bool runOncePerDay(const IntPreference& key, bool force = false);
    bool busy() const { return m_busy > 0; }

    // The stale-entry purge when it is switched on and due.
    QCoro::Task<> maybeAutoPurge();
    // Deletes the rows whose file is gone from a reachable drive (the busy
    // state held meanwhile); the number.
    QCoro::Task<int> purgeStaleEntries();
    // The integrity scan when its schedule says it is due.
    QCoro::Task<> maybeRunScheduledIntegrityScan();

signals:
    void busyChanged(bool busy);

private:
    using AuditWriter = decltype(VtbServices::audit);
    QCoro::Task<> audit(db::AppDatabase& db, QString operation, std::optional<QString> target, Json details);
    // The entry written through `writer` alone: work that may outlive this
    // controller (a transaction under way) writes its entry this way.
    static QCoro::Task<> auditWith(AuditWriter writer, db::AppDatabase& db, QString operation,
                                   std::optional<QString> target, Json details);
    QCoro::Task<> reloadGuard();
    void startScan(db::LibraryRoot root);

    qint64 nowMs() const;
    void holdBusy(bool hold);

    VtbServices m_services;
    bool m_hashBackfillRunning = false;
    int m_busy = 0;  // passes that hold the busy state
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
