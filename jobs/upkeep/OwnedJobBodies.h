// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bodies of the scheduler's jobs whose owners are in this build, and the
// scheduler's follow-ups started with it.

#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "library/scan/ScanSupport.h"

#include <memory>

namespace pel {

class PreservedOriginals;

namespace db {
class AppDatabase;
}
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
    LibraryScanController* scans = nullptr;  // none: library_rescan is not available
    std::shared_ptr<QualityAnalysisService> quality;
    ChildProcesses* children = nullptr;
    std::function<QCoro::Task<>()> waitWhilePaused;
    ReachabilityCheck unreachableRootFor;
    std::function<QCoro::Task<>()> refreshStorageHealth;
    std::function<void()> refreshStatsCache;
    SeriesMetadataCache* seriesCache = nullptr;  // none: no episode lists are fetched
    QString appDataFolder;                       // holds the artwork cache
    NotificationSink* notifications = nullptr;   // none: clean-ups tell nobody
    MetadataProxyClient* metadata = nullptr;     // none: movie_overview_backfill is not available
    // Scans and keeps the newest result; none: missing_episode_scan is not available.
    MissingEpisodeService* missingEpisodes = nullptr;
    // The duplicate scan's body (it needs the Duplicates page's controller);
    // none: duplicate_scan is not available.
    jobs::JobBody duplicateScan;
    // The daily audit of the servers' own matches; none: server_audit is not available.
    jobs::JobBody serverAudit;
    // Kept originals; none: preserved_originals_purge is not available.
    PreservedOriginals* preservedOriginals = nullptr;
};

class OwnedJobs {
public:
    explicit OwnedJobs(OwnedJobServices services);
    ~OwnedJobs();

    // library_rescan, codec_backfill, integrity_sweep, audio_balance_backfill,
    // match_confidence_backfill, subtitle_sweep, local_artwork_sweep,
    // movie_overview_backfill, art_cache_purge, missing_episode_scan and preserved_originals_purge.
    jobs::JobBodies bodies();
    ProbeBacklog& probeBacklog() { return *m_backlog; }

private:
    OwnedJobServices m_services;
    std::unique_ptr<ProbeBacklog> m_backlog;
    std::unique_ptr<IntegritySweep> m_integrity;
};

// Nothing until setup is finished; then a whole scan whose result and local
// time become the newest.
QCoro::Task<std::optional<qint64>> runMissingEpisodeScanJob(MissingEpisodeService& service,
                                                            PreferencesAccess* preferences);

// Busy: 0; else every library root is scanned and the new items summed.
QCoro::Task<std::optional<qint64>> rescanLibraryRoots(db::AppDatabase& database, LibraryScanController& scans);

// The resume of a probe backlog a restore left and the readability repair,
// both stopped once the scheduler is gone.
void startSchedulerFollowUps(jobs::BackgroundMaintenanceScheduler& scheduler, db::AppDatabase& database,
                             PreferencesAccess& preferences, std::function<QCoro::Task<>()> drainProbeBacklog);

}  // namespace pel
