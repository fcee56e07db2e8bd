// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/PipelinesWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/NamingWiring.h"
#include "app/settings/AppSettings.h"
#include "naming/engine/NonVideoNaming.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRun.h"
#include "jobs/triggers/PipelineTriggerRunner.h"
#include "pipelines/steps/StepFiles.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerRunnerServices.h"

namespace pel::app {

// Both overrides forward to the PipelineRuns held by reference, so a watch folder depends only on
// the PipelineRunner interface. That object has to outlive this one, which holds because m_watch
// is declared after m_runs.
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

// The result holds plain pointers into the root, the journal and the naming wiring, so all three
// must outlive the runs built from it. Only the database is shared.
PipelineStepServices stepServices(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database,
                                  MoveJournal& journal, NamingWiring& naming,
                                  std::function<PipelineTranscodeQueue*()> transcodes)
{
    PipelineStepServices s;
    s.database = std::move(database);
    s.locks = &root.pathLocks();
    s.journal = &journal;
    s.audit = &naming.renameAudit();
    s.guard = &root.pathGuard();
    s.preferences = &root.settings();
    RenameRunService* rescans = &naming.renameRun();
    // The lambda keeps a pointer to the service itself; capturing the `naming` parameter's name by
    // reference would dangle once this function returns.
    s.refreshSingleServer = [rescans](db::ServerConnectionRow row) { return rescans->refreshSingleServer(row); };
    NamingServices* names = &naming.services();
    // Read on each call, so a preset changed in the settings applies to the next step that asks.
    s.defaultNamingPreset = [names] { return names->settings().namingPreset(); };
    // Handed on as a function because the queue is made later: it returns null until
    // setTranscodeQueue has run.
    s.transcodeQueue = std::move(transcodes);
    return s;
}

// The Sortbay's picture naming options as the settings and profiles say now.
QCoro::Task<FileNamingOptions> pictureNamingOptions(PreferencesAccess* preferences,
                                                    std::shared_ptr<db::AppDatabase> database)
{
    // The repository and the reader live in the coroutine's frame, so they last across the await
    // below; the by-value `database` keeps what they read open for as long.
    DatabaseRenameProfileRepository profiles(*database);
    const NamingSettingsReader settings(*preferences);
    const FileNamingOptions options = co_await fileNamingOptionsForKind(settings, FileParameterKind::photo, profiles);
    co_return options;
}

SortbayEnrichmentServices enrichmentServices(std::shared_ptr<db::AppDatabase> database, NamingWiring& naming,
                                             std::function<SortbayQueue*()> sortbay, PreferencesAccess& preferences)
{
    SortbayEnrichmentServices s;
    PreferencesAccess* settings = &preferences;
    // This lambda copies `database`, so it must be set before the next statement moves the pointer
    // away; in the other order it would capture an empty one.
    s.pictureNamingOptions = [settings, database] { return pictureNamingOptions(settings, database); };
    s.database = std::move(database);
    // The queue is looked up at each call, not when the pipelines are wired. While there is none,
    // the task finishes without a lookup and without an error.
    s.enrichQueueItem = [sortbay](qint64 id) -> QCoro::Task<> {
        if (SortbayQueue* queue = sortbay())
            co_await queue->enrichItemNow(id);
    };
    NamingServices* names = &naming.services();
    s.namingSettings = [names] { return names->settings().namingSettings(); };
    // An id without a matching preset gives an empty optional, leaving the choice of a fallback to
    // the caller.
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

// Member order matters here. The runs take references to the templates, the enrichment and the
// subtitle jobs, so those are declared first and destroyed later. The lambdas capture `this` and
// read their members only when called, so they return null until the setters have filled them in.
PipelinesWiring::PipelinesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                                 NamingWiring& naming, std::function<SortbayQueue*()> sortbay)
    : m_root(root),
      m_database(database),
      m_subtitleJobs(QueuedSubtitleJobsLinks{database.get(), [this] { return m_subtitleQueue; },
                                             [] { return CuratedModels::asrProfiles(); },
                                             [this] { return m_installedModels; }}),
      m_templates(database, root.settings()),
      m_list(database, root.settings()),
      m_enrichment(enrichmentServices(database, naming, std::move(sortbay), root.settings())),
      m_runs(std::make_unique<PipelineRuns>(
          stepServices(root, database, journal, naming,
                       [this]() -> PipelineTranscodeQueue* { return m_transcodes.get(); }),
          root.pipelineLanes(), m_templates, m_enrichment, m_subtitleJobs)),
      m_watch(*m_runs)
{
    // A step's rename or move cut short by the last exit gets its entry at recovery.
    registerPipelineRecovery(journal, database);

    // Drive triggers: the watcher exists, but polls only when they are switched on.
    m_driveTriggers = std::make_unique<PipelineTriggerStore>(database);
    // The watcher's callback uses this plain pointer; the store is declared before the watcher and
    // so is destroyed after it.
    PipelineTriggerStore* store = m_driveTriggers.get();
    m_driveWatcher = std::make_unique<DriveWatcher>(
        systemDriveSources([]() -> QCoro::Task<QList<PipelineTrigger>> { co_return emptyDriveTriggerSource(); },
                           [store](PipelineTrigger trigger, QString mountPoint) {
                               return fireDriveTrigger(*store, std::move(trigger), std::move(mountPoint), {});
                           }));
    // The switch is a compile-time constant, so with it off the start call is never reached,
    // whatever the settings say.
    if constexpr (driveTriggersEnabled)
        m_driveWatcher->start();
}

// Defined here because the header only forward-declares PipelineTriggerStore, and its unique_ptr
// needs the full type to delete it.
PipelinesWiring::~PipelinesWiring() = default;

MediaRelationsService& PipelinesWiring::relations()
{
    // Nothing guards this check against a second thread. Once made, the service is kept, so
    // returned references stay good for the life of the wiring.
    if (!m_relations)
        m_relations = std::make_unique<MediaRelationsService>(*m_database);
    return *m_relations;
}

CascadeRenameService& PipelinesWiring::cascade()
{
    // Testing m_cascade alone is enough, as it is set last. The planner and recorder come first
    // because the service is built from them, and they are declared before it so that they also
    // outlast it.
    if (!m_cascade) {
        m_planner = std::make_unique<CascadeRenamePlanner>(*m_database, relations());
        m_recorder = std::make_unique<WorkflowTrackRecorder>(*m_database);
        m_cascade = std::make_unique<CascadeRenameService>(*m_database, relations(), *m_recorder, *m_planner,
                                                           m_root.pathLocks());
    }
    return *m_cascade;
}

}  // namespace pel::app
