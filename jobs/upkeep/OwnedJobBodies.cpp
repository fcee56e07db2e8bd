// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/OwnedJobBodies.h"

#include "core/settings/SetupSettings.h"
#include "core/settings/VestibraSettings.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/cleanup/TrashService.h"
#include "media/transcode/PreservedOriginals.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/maintenance/DailyCleanups.h"
#include "jobs/maintenance/LocalArtworkSweep.h"
#include "jobs/maintenance/MovieOverviewBackfill.h"
#include "jobs/maintenance/SubtitleSidecarSweep.h"
#include "jobs/upkeep/SchedulerStartWork.h"
#include "library/identify/ConfidencePass.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/IntegritySweep.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/IntegrityService.h"
#include "library/storage/StorageHealth.h"

#include <QPointer>

namespace pel {

// Connects the scheduler's job ids to the services that do the work. The constructor builds the
// probe backlog and the integrity sweep once, and bodies() returns a map of coroutines that point
// to them and to the peers, so both must outlive the scheduler running those bodies. A body yields
// a count, or no value when there is nothing to count. The follow-ups are started beside the
// scheduler, are not awaited by their caller, and watch a QPointer to learn when it is gone.
OwnedJobs::OwnedJobs(OwnedJobServices services, OwnedJobPeers peers)
    : m_services(std::move(services)), m_peers(std::move(peers))
{
    ProbeBacklog::Options backlog;
    // The backlog gets raw pointers; the shared pointers in m_services, declared earlier, stay in
    // place until after the backlog is destroyed.
    backlog.database = m_services.database.get();
    backlog.quality = m_services.quality;
    backlog.preferences = m_services.preferences.get();
    backlog.refreshStatsCache = m_services.refreshStatsCache;
    m_backlog = std::make_unique<ProbeBacklog>(backlog);

    IntegritySweep::Options integrity;
    integrity.database = m_services.database.get();
    integrity.integrity = std::make_shared<IntegrityService>(appFfprobePath, kToolTimeLimit, &m_peers.children);
    integrity.refreshStorageHealth = m_services.refreshStorageHealth;
    integrity.unreachableRootFor = m_services.unreachableRootFor;
    const std::shared_ptr<PreferencesAccess> prefs = m_services.preferences;
    // Read at each call, so an edited exclude list counts without rebuilding the sweep. Null
    // preferences give an empty text.
    integrity.excludeDirs = [prefs] { return prefs ? VestibraSettings::integrityExcludeDirs.read(*prefs) : QString(); };
    integrity.waitWhilePaused = m_services.waitWhilePaused;
    m_integrity = std::make_unique<IntegritySweep>(integrity);
}

// Defined here because the unique_ptr members need the complete ProbeBacklog and IntegritySweep
// types, which the header only forward-declares.
OwnedJobs::~OwnedJobs() = default;

QCoro::Task<std::optional<qint64>> runMissingEpisodeScanJob(MissingEpisodeService& service,
                                                            PreferencesAccess* preferences)
{
    // Null preferences count as setup not finished, so the service is left alone.
    const bool setupFinished = preferences && SetupSettings::onboardingCompleted.read(*preferences);
    if (!setupFinished)
        co_return std::nullopt;
    const MissingEpisodeScanResult result = co_await service.scan();
    // Reached only when the scan did not throw, so a failed scan leaves the kept result as it was.
    service.keepResult(result);
    co_return std::nullopt;
}

QList<db::LibraryRoot> rootsDueForRescan(const QList<db::LibraryRoot>& roots, const QDateTime& now)
{
    // The comparison is strict: at 12:00:00 the cutoff is 11:55:00, so a root scanned at 11:54:59
    // is due and one scanned at exactly 11:55:00 is not. A missing or invalid time is always due.
    const QDateTime cutoff = now.addSecs(-5 * 60);
    QList<db::LibraryRoot> due;
    for (const db::LibraryRoot& root : roots)
        if (!root.lastScan || !root.lastScan->isValid() || *root.lastScan < cutoff)
            due << root;
    return due;
}

QCoro::Task<std::optional<qint64>> libraryRescanJob(LibraryRescan rescan)
{
    // Checked before anything is loaded, so a busy library costs this run nothing; the job reports
    // 0 and leaves the roots to a later run.
    if (rescan.scans.busy() || rescan.smartPurge.busy())
        co_return std::optional<qint64>(0);
    // The guard must know the current roots before any scan starts, so this comes ahead of the
    // root list and the scans.
    co_await rescan.guard.loadAllowedRoots();
    const QList<db::LibraryRoot> roots = co_await rescan.database.allLibraryRoots();
    QList<db::LibraryRoot> due = rootsDueForRescan(roots, QDateTime::currentDateTime());
    if (due.isEmpty())
        co_return std::optional<qint64>(0);
    // Refreshed only once some root is due, and before the loop, because isUnreachable() below
    // relies on it.
    co_await rescan.health.refreshIfStale(rescan.healthSources);
    qint64 found = 0;
    for (const db::LibraryRoot& root : due) {
        // An unreachable root is passed over without an error, and the remaining roots are still
        // scanned.
        if (rescan.health.isUnreachable(root.path))
            continue;
        // Awaited inside the loop so that only one root is scanned at a time. With three due
        // roots, the second unreachable and the others bringing 4 and 3 new files, the job reports
        // 7.
        const auto more = co_await rescan.scans.scanRootNewCount(root);
        found += more;
    }
    co_return std::optional<qint64>(found);
}

jobs::JobBodies OwnedJobs::bodies()
{
    jobs::JobBodies bodies;
    const std::shared_ptr<db::AppDatabase> database = m_services.database;
    // This struct holds references only, so copying it into a lambda keeps nothing alive. The
    // library_rescan body therefore captures the shared `database` as well.
    const LibraryRescan rescan{*database,     m_peers.scans,  m_peers.smartPurge,
                               m_peers.guard, m_peers.health, m_peers.healthSources};
    QPointer<LibraryScanController> guarded(&m_peers.scans);
    bodies.insert(QStringLiteral("library_rescan"),
                  [database, guarded, rescan]() -> QCoro::Task<std::optional<qint64>> {
                      // The scan controller may be destroyed before the job comes round; the run
                      // then ends with 0 instead of using a dangling reference.
                      if (!guarded)
                          co_return std::optional<qint64>(0);
                      const std::optional<qint64> found = co_await libraryRescanJob(rescan);
                      co_return found;
                  });
    bodies.insert(QStringLiteral("move_detection"), moveDetectionJobBody(&m_peers.smartPurge));
    // A raw pointer into this object: the body is valid only as long as the OwnedJobs that made
    // it.
    ProbeBacklog* backlog = m_backlog.get();
    bodies.insert(QStringLiteral("codec_backfill"), [backlog]() -> QCoro::Task<std::optional<qint64>> {
        const int updated = co_await backlog->backfillCodecData();
        co_return std::optional<qint64>(updated);
    });
    IntegritySweep* integrity = m_integrity.get();
    bodies.insert(QStringLiteral("integrity_sweep"), [integrity]() -> QCoro::Task<std::optional<qint64>> {
        const int probed = co_await integrity->readabilityCheckJob();
        co_return std::optional<qint64>(probed);
    });
    bodies.insert(QStringLiteral("audio_balance_backfill"), jobs::idleJobBody());
    bodies.insert(QStringLiteral("subtitle_sweep"), subtitleSweepJobBody(database, m_services.preferences));
    bodies.insert(QStringLiteral("local_artwork_sweep"), localArtworkSweepJobBody(database, m_services.preferences));
    bodies.insert(QStringLiteral("movie_overview_backfill"),
                  movieOverviewBackfillJobBody(database, m_services.preferences, filmLookupOf(&m_peers.metadata)));
    // Without a data folder the map has no art_cache_purge entry at all, so code using the map
    // must accept that the id is absent.
    if (!m_services.appDataFolder.isEmpty())
        bodies.insert(QStringLiteral("art_cache_purge"), artCachePurgeJobBody(m_services.appDataFolder));
    MissingEpisodeService* missing = &m_peers.missingEpisodes;
    const std::shared_ptr<PreferencesAccess> prefs = m_services.preferences;
    // A plain lambda that hands on the function's task. The task gets only a raw preferences
    // pointer; the shared one stays in the closure.
    bodies.insert(QStringLiteral("missing_episode_scan"),
                  [missing, prefs]() { return runMissingEpisodeScanJob(*missing, prefs.get()); });
    bodies.insert(QStringLiteral("trash_cleanup"), trashCleanupJobBody(database, m_services.preferences));
    bodies.insert(QStringLiteral("duplicate_scan"), m_peers.duplicateScan);
    bodies.insert(QStringLiteral("server_audit"), m_peers.serverAudit);
    PreservedOriginals* kept = &m_peers.preservedOriginals;
    bodies.insert(QStringLiteral("preserved_originals_purge"),
                  preservedOriginalsPurgeJobBody(
                      PreservedOriginalsCleanup([kept] { return kept->purgeExpired(QDateTime::currentDateTime()); },
                                                [kept] { return kept->trashEnabled(); }, m_services.notifications)));
    // Copied whole into the lambda: the database and preferences are shared, while the series
    // cache is a bare pointer to the peer.
    MatchConfidenceServices confidence;
    confidence.database = database;
    confidence.preferences = m_services.preferences;
    confidence.seriesCache = &m_peers.seriesCache;
    bodies.insert(QStringLiteral("match_confidence_backfill"), [confidence]() -> QCoro::Task<std::optional<qint64>> {
        const int scored = co_await runMatchConfidenceBackfill(confidence);
        co_return std::optional<qint64>(scored);
    });
    return bodies;
}

void startSchedulerFollowUps(jobs::BackgroundMaintenanceScheduler& scheduler, db::AppDatabase& database,
                             PreferencesAccess& preferences, std::function<QCoro::Task<>()> drainProbeBacklog)
{
    QPointer<jobs::BackgroundMaintenanceScheduler> guarded(&scheduler);
    // Turns true as soon as the scheduler is destroyed, since QPointer then clears itself. Both
    // follow-ups share this test.
    const DisposedFlag disposed = [guarded] { return guarded.isNull(); };

    ProbeResume resume;
    resume.preferences = &preferences;
    resume.drainProbeBacklog = std::move(drainProbeBacklog);
    resume.disposed = disposed;
    resume.sleep = sleeperUntilGone(&scheduler);
    // The lambda captures nothing and takes its state by value: the closure is a temporary that
    // dies after this statement, while the parameter lives on in the coroutine's frame.
    [](ProbeResume r) -> QCoro::Task<> {
        // Nobody awaits this task, so an exception has to be caught and logged here or it would go
        // unnoticed.
        try {
            co_await resumeProbeBacklog(r);
        } catch (...) {
            logLine(QStringLiteral("resumeProbeBacklogAfterRestore"), errorText(std::current_exception()));
        }
    }(resume);

    ReadabilityRepair repair;
    repair.database = &database;
    repair.preferences = &preferences;
    repair.disposed = disposed;
    repair.sleep = sleeperUntilGone(&scheduler);
    // Answers false once the scheduler is gone, just as for a disabled job.
    repair.isJobEnabled = [guarded](QString id) { return guarded && guarded->isJobEnabled(id); };
    repair.runJobNow = [guarded](QString id) -> QCoro::Task<> {
        if (guarded)
            co_await guarded->runJobNow(id);
    };
    repair.preferences = &preferences;
    // Never throws: its failures are logged inside.
    repairReadabilityStamps(repair);
}

}  // namespace pel
