// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bodies of the scheduler's jobs whose owners are in this build, and the
// scheduler's follow-ups started with it.

#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "library/scan/ScanSupport.h"

#include <QDateTime>

#include <memory>

namespace pel {

class PathAccessGuard;
class PreservedOriginals;
class SmartPurgeService;
class StorageHealth;
class StorageHealthSources;

namespace db {
class AppDatabase;
struct LibraryRoot;
}  // namespace db
class BackgroundJobGate;
class ChildProcesses;
class IntegritySweep;
class LibraryScanController;
class MetadataProxyClient;
class MissingEpisodeService;
class NotificationSink;
class PreferencesAccess;
class ProbeBacklog;
class QualityAnalysisService;
class SeriesMetadataCache;

struct OwnedJobServices {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<PreferencesAccess> preferences;
    std::shared_ptr<QualityAnalysisService> quality;
    std::function<QCoro::Task<>()> waitWhilePaused;
    ReachabilityCheck unreachableRootFor;
    std::function<QCoro::Task<>()> refreshStorageHealth;
    std::function<void()> refreshStatsCache;
    QString appDataFolder;                      // holds the artwork cache
    NotificationSink* notifications = nullptr;  // none: clean-ups tell nobody
};

// What the jobs work through; the program builds every one.
struct OwnedJobPeers {
    LibraryScanController& scans;
    // Moved-file detection; its runs count as busy for the rescan too.
    SmartPurgeService& smartPurge;
    // The file-operation guard reloaded before a rescan.
    PathAccessGuard& guard;
    // Roots found unreachable are left out of a rescan.
    StorageHealth& health;
    StorageHealthSources& healthSources;
    MetadataProxyClient& metadata;
    // Scans and keeps the newest result.
    MissingEpisodeService& missingEpisodes;
    // The episode lists the match-confidence backfill fetches before it scores a show.
    SeriesMetadataCache& seriesCache;
    ChildProcesses& children;
    // The registry preserved_originals_purge cleans up.
    PreservedOriginals& preservedOriginals;
    // The duplicate scan's body (it needs the Duplicates page's controller).
    jobs::JobBody duplicateScan;
    // The daily audit of the servers' own matches.
    jobs::JobBody serverAudit;
};

class OwnedJobs {
public:
    OwnedJobs(OwnedJobServices services, OwnedJobPeers peers);
    ~OwnedJobs();

    // library_rescan, codec_backfill, integrity_sweep, audio_balance_backfill,
    // match_confidence_backfill, subtitle_sweep, local_artwork_sweep,
    // movie_overview_backfill, art_cache_purge, missing_episode_scan and preserved_originals_purge.
    jobs::JobBodies bodies();
    ProbeBacklog& probeBacklog() { return *m_backlog; }

private:
    OwnedJobServices m_services;
    OwnedJobPeers m_peers;
    std::unique_ptr<ProbeBacklog> m_backlog;
    std::unique_ptr<IntegritySweep> m_integrity;
};

// Nothing until setup is finished; then a whole scan whose result and local
// time become the newest.
QCoro::Task<std::optional<qint64>> runMissingEpisodeScanJob(MissingEpisodeService& service,
                                                            PreferencesAccess* preferences);

// Roots never scanned or last scanned more than 5 minutes before `now`, in order.
QList<db::LibraryRoot> rootsDueForRescan(const QList<db::LibraryRoot>& roots, const QDateTime& now);

struct LibraryRescan {
    db::AppDatabase& database;
    LibraryScanController& scans;
    SmartPurgeService& smartPurge;  // its runs count as busy too
    PathAccessGuard& guard;
    StorageHealth& health;
    StorageHealthSources& healthSources;
};
// Busy (a scan or a smart purge): 0; else the due roots that are reachable
// are scanned one after the other and their new files summed.
QCoro::Task<std::optional<qint64>> libraryRescanJob(LibraryRescan rescan);

// The resume of a probe backlog a restore left and the readability repair,
// both stopped once the scheduler is gone.
void startSchedulerFollowUps(jobs::BackgroundMaintenanceScheduler& scheduler, db::AppDatabase& database,
                             PreferencesAccess& preferences, std::function<QCoro::Task<>()> drainProbeBacklog);

}  // namespace pel
