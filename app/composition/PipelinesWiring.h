// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/StartupInterfaces.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/steps/QueuedSubtitleJobs.h"
#include "pipelines/steps/SortbayEnrichment.h"
#include "pipelines/steps/TranscodeStep.h"
#include "pipelines/triggers/DriveWatcher.h"
#include "naming/sortbay/run/CascadeRename.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace pel {
class MoveJournal;
class PipelineTriggerStore;
class SortbayQueue;
}
namespace pel::db {
class AppDatabase;
}

namespace pel::app {

class CompositionRoot;
class NamingWiring;

// Runs started by a watch folder for the pipeline chosen for it.
class WatchFolderPipelines final : public PipelineRunner {
public:
    explicit WatchFolderPipelines(PipelineRuns& runs) : m_runs(runs) {}
    QCoro::Task<std::optional<QString>> findTemplate(qint64 templateId) override;
    QCoro::Task<> run(qint64 templateId, QString filePath, QString startedBy) override;

private:
    PipelineRuns& m_runs;
};

// The pipeline runs over the open database: the executor with the step
// adapters, the run queue, and the recovery of the steps' file changes.
class PipelinesWiring {
public:
    // `sortbay` gives the Sortbay's queue once it exists; lookups go through it.
    PipelinesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                    NamingWiring& naming, std::function<SortbayQueue*()> sortbay);
    ~PipelinesWiring();

    PipelineRuns& runs() { return *m_runs; }
    PipelineTemplateStore& templates() { return m_templates; }
    PipelineList& list() { return m_list; }
    PipelineRunner& watchFolders() { return m_watch; }
    // The related files of a renamed file, made on first use.
    MediaRelationsService& relations();
    CascadeRenameService& cascade();
    // The conversion queue is made after the pipelines; transcode steps use it from then on.
    void setTranscodeQueue(TranscodeQueueService& service)
    {
        m_transcodes = std::make_unique<ServiceTranscodeQueue>(service);
    }
    // Subtitle generation is made after the pipelines too; its steps queue their jobs there from then on.
    void setSubtitleGeneration(SubtitleGenQueue& queue, InstalledModels& installed)
    {
        m_subtitleQueue = &queue;
        m_installedModels = &installed;
    }

private:
    CompositionRoot& m_root;
    std::shared_ptr<db::AppDatabase> m_database;
    std::unique_ptr<MediaRelationsService> m_relations;
    std::unique_ptr<CascadeRenamePlanner> m_planner;
    std::unique_ptr<WorkflowTrackRecorder> m_recorder;
    std::unique_ptr<CascadeRenameService> m_cascade;
    std::unique_ptr<ServiceTranscodeQueue> m_transcodes;
    SubtitleGenQueue* m_subtitleQueue = nullptr;
    InstalledModels* m_installedModels = nullptr;
    QueuedSubtitleJobs m_subtitleJobs;
    PipelineTemplateStore m_templates;
    PipelineList m_list;
    SortbayPipelineEnrichment m_enrichment;
    std::unique_ptr<PipelineRuns> m_runs;
    WatchFolderPipelines m_watch;
    std::unique_ptr<PipelineTriggerStore> m_driveTriggers;
    std::unique_ptr<DriveWatcher> m_driveWatcher;
};

}  // namespace pel::app
