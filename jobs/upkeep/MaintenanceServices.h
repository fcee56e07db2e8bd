// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Background housekeeping as the program holds it: the scheduler with its
// job bodies and start-up follow-ups, the pass after every scan, the trigger
// runner with its after-scan check, scheduled backups and the queue resumes.
// Made once the database and the library services exist.

#include "jobs/postindex/PostIndexWiring.h"
#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "jobs/triggers/StoreTriggerServices.h"
#include "jobs/upkeep/OwnedJobBodies.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class LibraryBackupService;
}
class NotificationSink;
class PipelineTemplateStore;
class PipelineTriggerRunner;
class PipelineTriggerStore;
class StoreTriggerServices;
class TranscodeQueueState;
class RestoredTranscodeQueue;

struct MaintenanceLinks {
    MaintenanceLinks(std::shared_ptr<db::AppDatabase> database, PreferencesAccess& preferences, BackgroundJobGate& gate,
                     ProcessingCenter& processing)
        : database(std::move(database)), preferences(preferences), gate(gate), processing(processing)
    {}

    std::shared_ptr<db::AppDatabase> database;  // shared with the stores and jobs made here
    // Outlive the services.
    PreferencesAccess& preferences;
    BackgroundJobGate& gate;
    ProcessingCenter& processing;
    NotificationSink* notifications = nullptr;  // none: the pass sums up nothing
    QString appDataFolder;                      // holds the default backup folder
    jobs::SchedulerTimings timings;
    // The bodies of the jobs whose owners are built, and the pass's steps;
    // `database`, `preferences` and `gate` above are filled in for them.
    OwnedJobServices owned;
    PostIndexServices postIndex;
    // The restored transcode queue; none: nothing is resumed.
    std::function<TranscodeQueueState*()> transcodeQueue;
    // Starts the queue's waiting jobs.
    std::function<QCoro::Task<>()> resumeTranscodes;
};

class MaintenanceServices : public QObject {
    Q_OBJECT
public:
    // `runPipelineFile` runs one pipeline on one file for the triggers;
    // `owned` is what the scheduler's own jobs work through; `backups`
    // makes the scheduled backups.
    MaintenanceServices(MaintenanceLinks links, OwnedJobPeers owned, db::LibraryBackupService& backups,
                        const PostIndexPasses& passes, StoreTriggerServices::FileRunner runPipelineFile,
                        QObject* parent = nullptr);
    ~MaintenanceServices() override;
    // The queue is made after the maintenance; set before the start-up resume.
    void setTranscodeResume(std::function<QCoro::Task<>()> resume) { m_links.resumeTranscodes = std::move(resume); }

    // Once: the scheduler with the built-in jobs, its timers and follow-ups.
    void createBackgroundJobRegistry();
    // Each registers its job once the scheduler exists (else does nothing).
    void registerPipelineScheduleJob();
    void registerScheduledBackupJob();
    jobs::BackgroundMaintenanceScheduler* scheduler() { return m_scheduler.get(); }

    QCoro::Task<> runPostIndexJobs(int newFiles, std::optional<QString> root);
    // A scan that found files starts a new-files check of the triggers.
    void pipelineAfterScan(const QString& rootPath, int newFiles);
    PipelineTriggerRunner& triggerRunner() { return *m_runner; }
    PostIndexJobs& postIndexJobs() { return *m_postIndex; }

    QCoro::Task<> scheduleTranscodeAutoResume();

private:
    // "file_identity_backfill": hard-link identities of the library rows, then a duplicate scan.
    jobs::JobBody fileIdentityBackfillBody();
    MaintenanceLinks m_links;
    // `preferences` for the parts that hold settings by shared pointer; it owns nothing.
    std::shared_ptr<PreferencesAccess> m_preferences;
    db::LibraryBackupService& m_backups;
    std::unique_ptr<OwnedJobs> m_owned;
    std::unique_ptr<PipelineTemplateStore> m_templates;
    std::unique_ptr<PipelineTriggerStore> m_triggers;
    std::unique_ptr<StoreTriggerServices> m_triggerServices;
    std::unique_ptr<PipelineTriggerRunner> m_runner;
    std::unique_ptr<PostIndexJobs> m_postIndex;
    std::unique_ptr<RestoredTranscodeQueue> m_restoredTranscodes;
    std::unique_ptr<jobs::BackgroundMaintenanceScheduler> m_scheduler;
    std::function<void(QString, int)> m_afterScan;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
