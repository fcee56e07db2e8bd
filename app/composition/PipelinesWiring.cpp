// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/PipelinesWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/NamingWiring.h"
#include "app/settings/AppSettings.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRun.h"
#include "pipelines/steps/StepFiles.h"

namespace pel::app {

QCoro::Task<std::optional<QString>> WatchFolderPipelines::findTemplate(qint64 templateId)
{
    const std::optional<QString> name = co_await m_runs.templateName(templateId);
    co_return name;
}

QCoro::Task<> WatchFolderPipelines::run(qint64 templateId, QString filePath, QString startedBy)
{
    co_await m_runs.runTemplate(templateId, filePath, startedBy);
}

namespace {

PipelineStepServices stepServices(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database,
                                  MoveJournal& journal, NamingWiring& naming,
                                  std::function<PipelineTranscodeQueue*()> transcodes, PipelineSubtitleJobs* subtitles)
{
    PipelineStepServices s;
    s.database = std::move(database);
    s.locks = &root.pathLocks();
    s.journal = &journal;
    s.audit = &naming.renameAudit();
    s.guard = &root.pathGuard();
    s.preferences = &root.settings();
    RenameRunService* rescans = &naming.renameRun();
    s.refreshSingleServer = [rescans](db::ServerConnectionRow row) { return rescans->refreshSingleServer(row); };
    NamingServices* names = &naming.services();
    s.defaultNamingPreset = [names] { return names->settings() ? names->settings()->namingPreset() : QString(); };
    s.transcodeQueue = std::move(transcodes);
    s.subtitleJobs = subtitles;
    return s;
}

SortbayEnrichmentServices enrichmentServices(std::shared_ptr<db::AppDatabase> database, NamingWiring& naming,
                                             std::function<SortbayQueue*()> sortbay)
{
    SortbayEnrichmentServices s;
    s.database = std::move(database);
    s.enrichQueueItem = [sortbay](qint64 id) -> QCoro::Task<> {
        if (SortbayQueue* queue = sortbay())
            co_await queue->enrichItemNow(id);
    };
    NamingServices* names = &naming.services();
    s.namingSettings = [names] { return names->settings() ? names->settings()->namingSettings() : NamingSettings(); };
    s.preset = [](QString id) -> std::optional<PresetNaming> {
        const std::optional<NamingPreset> preset = namingPresetById(id);
        if (!preset)
            return std::nullopt;
        return PresetNaming{preset->format, preset->platform};
    };
    s.chosenNames = [names]() { return names->chosenNames().readOrNull(QStringLiteral("Pipeline rename")); };
    return s;
}

}  // namespace

PipelinesWiring::PipelinesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                                 NamingWiring& naming, std::function<SortbayQueue*()> sortbay)
    : m_subtitleJobs(QueuedSubtitleJobsLinks{database.get(), [this] { return m_subtitleQueue; },
                                             [] { return CuratedModels::asrProfiles(); },
                                             [this] { return m_installedModels; }}),
      m_templates(database, root.settings()),
      m_list(database, root.settings()),
      m_enrichment(enrichmentServices(database, naming, std::move(sortbay))),
      m_runs(std::make_unique<PipelineRuns>(
          stepServices(
              root, database, journal, naming, [this]() -> PipelineTranscodeQueue* { return m_transcodes.get(); },
              &m_subtitleJobs),
          root.pipelineLanes(), m_templates, &m_enrichment)),
      m_watch(*m_runs)
{
    // A step's rename or move cut short by the last exit gets its entry at recovery.
    registerPipelineRecovery(journal, database);
}

PipelinesWiring::~PipelinesWiring() = default;

}  // namespace pel::app
