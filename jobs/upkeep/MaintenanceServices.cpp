// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/MaintenanceServices.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/duplicates/FileIdentity.h"
#include "jobs/postindex/PostIndexJobs.h"
#include "jobs/triggers/StoreTriggerServices.h"
#include "jobs/triggers/TriggerWiring.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "jobs/upkeep/SchedulerStartWork.h"
#include "jobs/upkeep/StartupResumes.h"
#include "library/scan/FileEnrichment.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/triggers/PipelineTriggerStore.h"

#include <QPointer>

namespace pel {

// Builds the housekeeping objects and keeps them for the program, in stages. The constructor makes
// the stores, the trigger runner and the after-scan pass; createBackgroundJobRegistry() adds the
// scheduler later, and the two register functions do nothing until it exists. Callbacks handed to
// other parts hold a QPointer or a shared flag instead of a bare `this`, so they can find the
// object gone. A finished scan reaches the triggers through the wired hook, or straight through
// the runner while there is no hook.
MaintenanceServices::MaintenanceServices(MaintenanceLinks links, OwnedJobPeers owned, db::LibraryBackupService& backups,
                                         const PostIndexPasses& passes,
                                         StoreTriggerServices::FileRunner runPipelineFile, QObject* parent)
    : QObject(parent),
      m_links(std::move(links)),
      m_preferences(std::shared_ptr<void>(), &m_links.preferences),
      m_backups(backups)
{
    // OwnedJobs takes these services by value, so the fields must be filled before it is made; a
    // later change to m_links.owned does not reach it.
    m_links.owned.database = m_links.database;
    // This pointer is built on an empty shared_ptr: get() works, but copies keep nothing alive, so
    // the preferences must outlive every job that holds one.
    m_links.owned.preferences = m_preferences;
    m_links.owned.appDataFolder = m_links.appDataFolder;
    m_links.owned.notifications = m_links.notifications;
    m_owned = std::make_unique<OwnedJobs>(m_links.owned, std::move(owned));

    m_templates = std::make_unique<PipelineTemplateStore>(m_links.database, m_links.preferences);
    m_triggers = std::make_unique<PipelineTriggerStore>(m_links.database);
    m_triggerServices =
        std::make_unique<StoreTriggerServices>(m_links.database, *m_triggers, *m_templates, std::move(runPipelineFile));
    PipelineTriggerRunner::Options runner;
    // The options carry raw pointers. m_triggerServices is declared before m_runner, so the runner
    // is destroyed first; keep that order.
    runner.services = m_triggerServices.get();
    runner.preferences = &m_links.preferences;
    runner.processing = &m_links.processing;
    m_runner = std::make_unique<PipelineTriggerRunner>(runner);

    PostIndexServices post = m_links.postIndex;
    post.database = m_links.database;
    post.preferences = m_preferences;
    post.gate = &m_links.gate;
    // The pass asks for jobs by id; before the scheduler exists there is none to run.
    QPointer<MaintenanceServices> self(this);
    // The scheduler is looked up at call time, so one created after this constructor is found.
    post.runJobNow = [self](QString id) -> QCoro::Task<> {
        if (self && self->m_scheduler)
            co_await self->m_scheduler->runJobNow(id);
    };
    m_postIndex =
        std::make_unique<PostIndexJobs>(makePostIndexWork(post, passes), m_links.processing, m_links.notifications);
}

MaintenanceServices::~MaintenanceServices()
{
    *m_alive = false;
}

jobs::JobBody MaintenanceServices::fileIdentityBackfillBody()
{
    dup::FileIdentityBackfill identities;
    identities.database = m_links.database;
    // Without a reachability check keepReachable stays unset. With one, paths it reports as
    // unreachable are dropped and the rest keep their order.
    if (const ReachabilityCheck reach = m_links.owned.unreachableRootFor)
        identities.keepReachable = [reach](const QStringList& paths) {
            QStringList kept;
            for (const QString& path : paths)
                if (!reach(path))
                    kept << path;
            return kept;
        };
    // New identities can join copies into groups: the duplicate scan runs at
    // once (it is the scheduler's, so it waits its turn) and the statistics follow.
    QPointer<MaintenanceServices> self(this);
    // Copied out of m_links so that the refresh can still run when this object is gone.
    const std::function<void()> stats = m_links.owned.refreshStatsCache;
    identities.afterChanges = [self, stats] {
        // The scan's task is not awaited, so the refresh below does not wait for the scan to
        // finish.
        if (self && self->m_scheduler)
            self->m_scheduler->runJobNow(QStringLiteral("duplicate_scan"));
        if (stats)
            stats();
    };
    return dup::fileIdentityBackfillJobBody(std::move(identities));
}

void MaintenanceServices::createBackgroundJobRegistry()
{
    // A second call must not replace the scheduler, since the trigger wiring and the follow-ups
    // refer to the first one.
    if (m_scheduler)
        return;
    jobs::SchedulerEnv env;
    env.preferences = m_preferences;
    env.gate = &m_links.gate;
    env.timings = m_links.timings;
    jobs::JobBodies bodies = m_owned->bodies();
    // Has to be in the map before the registry is created from it; OwnedJobs supplies no body for
    // this id.
    bodies.insert(QStringLiteral("file_identity_backfill"), fileIdentityBackfillBody());
    m_scheduler = jobs::createBackgroundJobRegistry(env, m_links.processing, bodies);
    // Points into m_owned, which is declared before m_scheduler and so outlives it.
    ProbeBacklog* backlog = &m_owned->probeBacklog();
    startSchedulerFollowUps(*m_scheduler, *m_links.database, m_links.preferences,
                            [backlog]() -> QCoro::Task<> { co_await backlog->drainProbeBacklog(); });
}

void MaintenanceServices::registerPipelineScheduleJob()
{
    // The stored hook doubles as the mark that wiring is done, so a repeated call does not wire
    // the triggers twice.
    if (m_scheduler && !m_afterScan)
        m_afterScan = setUpTriggerWiring(*m_scheduler, *m_runner);
}

void MaintenanceServices::registerScheduledBackupJob()
{
    if (!m_scheduler)
        return;
    // The schedule decides either way; only a due backup reaches the service.
    ScheduledBackupRun run(m_links.preferences, m_backups);
    run.supportFolder = m_links.appDataFolder;
    registerScheduledBackupsJob(*m_scheduler, run);
}

QCoro::Task<> MaintenanceServices::runPostIndexJobs(int newFiles, std::optional<QString> root)
{
    co_await m_postIndex->run(newFiles, std::move(root));
}

void MaintenanceServices::pipelineAfterScan(const QString& rootPath, int newFiles)
{
    // Before the trigger job is registered the scheduler's first full check is still to come.
    if (m_afterScan)
        m_afterScan(rootPath, newFiles);
    else
        checkTriggersAfterScan(*m_runner, newFiles);
}

QCoro::Task<> MaintenanceServices::scheduleTranscodeAutoResume()
{
    TranscodeQueueState* state = m_links.transcodeQueue ? m_links.transcodeQueue() : nullptr;
    if (!state)
        co_return;
    // Kept as a member because the resume holds a raw pointer to it across its delay. Later calls
    // reuse the same object.
    if (!m_restoredTranscodes)
        m_restoredTranscodes = std::make_unique<RestoredTranscodeQueue>(*state, m_links.resumeTranscodes);
    TranscodeAutoResume resume;
    resume.queue = m_restoredTranscodes.get();
    // The lambda shares the flag itself, so it can still be read after the destructor has set it
    // to false and the members are freed.
    const std::shared_ptr<bool> alive = m_alive;
    resume.disposed = [alive] { return !*alive; };
    // A close within the resume's delay ends the wait instead of leaving it behind.
    resume.sleep = sleeperUntilGone(this);
    // The qualifier picks the free function; the bare name would find this member, which takes no
    // arguments.
    co_await pel::scheduleTranscodeAutoResume(resume);
}

}  // namespace pel
