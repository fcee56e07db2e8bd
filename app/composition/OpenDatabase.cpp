// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/OpenDatabase.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/TrackedWork.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/ProgramTrash.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/processing/ProcessingTasks.h"
#include "library/identify/LibraryIdentify.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/ScanState.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "media/transcode/TranscodeQueueState.h"
#include "naming/engine/QueueProgressNotifier.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "pipelines/model/PipelineLanes.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "security/notify/NotificationService.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/matchcheck/MatchChecker.h"
#include "views/dashboard/LibraryStats.h"
#include "views/dashboard/StatsSummary.h"
#include "subtitles/balance/AudioBalanceBatch.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/timing/SubtitleSyncCheck.h"

#include <QDir>
#include <QObject>
#include <QPromise>

#include <algorithm>

namespace pel::app {

QCoro::Task<> OpenDatabase::afterUndoMovedRows()
{
    co_await m_library.stats().refreshStatsCache();
    // A file that went back may have taken its library row along: the savings
    // analysis stops counting it.
    co_await m_media.savingsAnalysis().controller().dropEstimatesOfGoneRows();
}

OpenDatabase::OpenDatabase(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database)
    : m_database(database),
      m_journal(QDir(root.appDataFolder()).filePath(QStringLiteral("move-journal"))),
      m_servers(database, root.secureStore(), root.requirePinFor()),
      // The statistics are reached only by an undo, which runs as tracked
      // work and so never outlives the library wiring.
      m_naming(
          root, database, m_journal, m_servers, [this] { return m_queue; }, [this] { return afterUndoMovedRows(); }),
      m_pipelines(root, database, m_journal, m_naming, [this] { return m_queue; }),
      m_media(root, database, m_journal),
      m_library(root, database, m_journal, m_naming, m_media, m_servers,
                [this](QString rootPath, int newFiles) {
                    if (m_maintenance)
                        m_maintenance->pipelineAfterScan(rootPath, newFiles);
                }),
      m_subtitles(root, database),
      m_jobs(root, database, m_naming, m_library, m_pipelines, m_media, m_subtitles.syncBatches()),
      m_sortbay(root, *database, m_naming, m_jobs.startupParts().sortbayQueue(),
                [this] { return m_library.scans().storageSources().libraryRootPaths(); })
{
    m_queue = &m_jobs.startupParts().sortbayQueue();
    m_maintenance = &m_jobs.maintenance();
    // Server edits and comparison scans change what the statistics count.
    db::LibraryStats* stats = &m_library.stats();
    m_servers.connections().setRefreshStatsCache([stats] { stats->refreshLater(); });
    m_servers.matchChecker().setStatsChanged([stats] {
        stats->cache().invalidate();
        stats->refreshLater();
    });
    // An undone pipeline rename or move takes its file's finished row off the run card.
    PipelineRunQueue* runQueue = &m_pipelines.runs().queue();
    m_naming.trackRecord().setPipelineFilesPutBack([runQueue](QStringList paths) { runQueue->forgetUndone(paths); });
    // A run that left files waiting in the Sortbay starts its lookups once no run is open; nothing else would
    // until the next intake or start.
    SortbayQueue* sortbay = m_queue;
    TrackedWork* work = &root.trackedWork();
    m_pipelines.runs().setOnReviewQueued([sortbay, work] {
        work->start([sortbay] { return sortbay->enrichQueue(); },
                    [](const QString& error) { logLine(QStringLiteral("SortbayQueue.enrichQueue"), error); });
    });
    listProcessingSources(root, database);
    m_pipelines.setSubtitleGeneration(m_subtitles.queue(), m_subtitles.installedModels());
    startTranscodeQueue(root, database);
    recoverLastExit(root, *database);
}

void OpenDatabase::listProcessingSources(CompositionRoot& root, const std::shared_ptr<db::AppDatabase>& database)
{
    m_tasks = &root.processingTasks();
    const std::shared_ptr<ScanStateStore> scans = m_library.scans().scanController().scanState();
    m_tasks->setSource(
        TaskSource::rootScans, [scans] { return rootScanRows(scans->value()); }, scans.get(), &ScanStateStore::changed);
    TranscodeQueueState* transcodeState = &m_jobs.startupParts().transcodeQueue();
    m_tasks->setSource(
        TaskSource::transcodeQueue, [transcodeState] { return transcodeQueueRows(transcodeState->jobs()); },
        transcodeState, &TranscodeQueueState::queueChanged);
    // The Sortbay's look-ups and the pipeline run queue; both go with the queue they watch.
    auto* intake = new SortbayIntakeCounters({}, m_queue);
    new SortbayIntakeFeed(*intake, database, m_queue, intake);
    m_tasks->setSource(
        TaskSource::sortbayIntake, [intake] { return intake->rows(); }, intake, &SortbayIntakeCounters::changed);
    PipelineRunQueue* runQueue = &m_pipelines.runs().queue();
    m_tasks->setSource(
        TaskSource::pipelineRun, [runQueue] { return pipelineRunRows(*runQueue); }, runQueue,
        &PipelineRunQueue::changed);
    SubtitleGenQueue* subtitleQueue = &m_subtitles.queue();
    m_tasks->setSource(
        TaskSource::subtitleGeneration, [subtitleQueue] { return subtitleGenerationRows(subtitleQueue->state()); },
        subtitleQueue, &SubtitleGenQueue::stateChanged);
    AudioBalanceBatchController* balance = &m_subtitles.audioBalanceBatch();
    m_tasks->setSource(
        TaskSource::audioBalance, [balance] { return audioBalanceRows(balance->state()); }, balance,
        &AudioBalanceBatchController::stateChanged);
    FileEnrichment* fileData = &m_library.fileEnrichment();
    m_tasks->setSource(
        TaskSource::fileData, [fileData] { return fileDataRows(fileData->state()); }, fileData,
        &FileEnrichment::stateChanged);
    TranscodeAnalysisController* savings = &m_media.savingsAnalysis().controller();
    m_tasks->setSource(
        TaskSource::transcodeAnalysis, [savings] { return transcodeAnalysisRows(savings->state()); }, savings,
        &TranscodeAnalysisController::stateChanged);
    QueueProgressNotifier* lookups = &m_queue->itemProgress();
    m_tasks->setSource(
        TaskSource::sortbayLookups, [lookups] { return sortbayLookupRows(lookups->published()); }, lookups,
        &QueueProgressNotifier::progressPublished);
    SubtitleSyncBatch* sync = &m_subtitles.syncBatch();
    m_tasks->setSource(
        TaskSource::subtitleSync, [sync] { return subtitleSyncRows(sync->state()); }, sync,
        &SubtitleSyncBatch::stateChanged);
    matchcheck::MatchChecker* matchChecker = &m_servers.matchChecker();
    matchChecker->setGate(&root.jobGate());
    m_tasks->setSource(
        TaskSource::matchCheck, [matchChecker] { return matchCheckRows(matchChecker->state()); }, matchChecker,
        &matchcheck::MatchChecker::stateChanged);
    // The identify service is made on first use; its rows come with it.
    ProcessingTasks* tasks = m_tasks;
    m_library.whenIdentifyMade([tasks](LibraryIdentify& identify) {
        tasks->setSource(
            TaskSource::identify, [&identify] { return identifyRows(identify.progress()); }, &identify,
            &LibraryIdentify::progressChanged);
    });
    RenameRunState* rename = &m_naming.renameRun().state();
    m_tasks->setSource(
        TaskSource::rename, [rename] { return renameRows(rename->renameProgress()); }, rename,
        &RenameRunState::changed);
}

void OpenDatabase::startTranscodeQueue(CompositionRoot& root, const std::shared_ptr<db::AppDatabase>& database)
{
    TranscodeQueueLinks transcodes;
    transcodes.state = &m_jobs.startupParts().transcodeQueue();
    transcodes.database = database.get();
    transcodes.lookups = &m_media.transcodeLookups();
    transcodes.gpu = &root.gpuCapabilities();
    transcodes.journal = &m_journal;
    transcodes.locks = &root.pathLocks();
    transcodes.preferences = &root.settings();
    transcodes.children = &root.childProcesses();
    transcodes.servers = &m_servers.rescan();
    transcodes.trash = programTrash(*database, root.settings());
    transcodes.notifications = &root.notifications();
    m_jobs.startupParts().transcodeQueue().setTrash(transcodes.trash);
    m_transcodes = std::make_unique<TranscodeQueueRuntime>(transcodes);
    TranscodeQueueService* queue = &m_transcodes->service();
    m_pipelines.setTranscodeQueue(*queue);
    m_media.savingsAnalysis().setQueue(queue);
    m_tasks->setSource(
        TaskSource::transcodeSetup, [queue] { return transcodeSetupRows(queue->startingPaths()); }, transcodes.state,
        &TranscodeQueueState::queueChanged);
    // The conversion queue runs as many jobs at once as the transcode lane
    // allows, and follows each change of it (the lanes outlive the queue).
    PipelineLanes* lanes = &root.pipelineLanes();
    const auto followLane = [queue, lanes] {
        queue->setConcurrencyLimit(std::clamp(lanes->limitOf(QStringLiteral("transcode")), 1, 4));
    };
    followLane();
    QObject::connect(lanes, &PipelineLanes::changed, queue, followLane);
    m_maintenance->setTranscodeResume([queue]() -> QCoro::Task<> {
        queue->resume();
        co_return;
    });
}

void OpenDatabase::recoverLastExit(CompositionRoot& root, db::AppDatabase& database)
{
    // Moves cut short by the last exit are settled (every unit has registered
    // its recovery by now) before the Track Record reads the entries they
    // belong to.
    // The transcode queue's restore reads its rows once the recovery has
    // finished or undone the exchanges the last exit cut short.
    // Moves into and out of the trash are noted in the same journal.
    TrashService::registerRecovery(m_journal, database);
    auto recovered = std::make_shared<QPromise<void>>();
    recovered->start();
    m_jobs.startupParts().transcodeQueue().setRecoverySettled(recovered->future());
    MoveJournal* journal = &m_journal;
    TrackRecord* store = &m_naming.trackRecord();
    PipelineRuns* runs = &m_pipelines.runs();
    root.trackedWork().start(
        [journal, store, runs, recovered, stopped = root.trackedWork().stopCheck()]() -> QCoro::Task<> {
            try {
                co_await journal->recover();
            } catch (const std::exception& error) {
                logLine(QStringLiteral("MoveJournal"),
                        QStringLiteral("recovery failed: ") + QString::fromUtf8(error.what()));
            }
            recovered->finish();
            // A root closed without waiting has taken the Track Record and the
            // runs with its database.
            if (stopped())
                co_return;
            store->start();
            // Runs the last exit cut short are closed and reported once their files are settled.
            try {
                co_await runs->closeInterruptedRuns();
            } catch (const std::exception& error) {
                logLine(QStringLiteral("PipelineRuns"),
                        QStringLiteral("closing interrupted runs failed: ") + QString::fromUtf8(error.what()));
            }
        },
        [](const QString& error) { logLine(QStringLiteral("TrackRecord"), QStringLiteral("start failed: ") + error); });
}

OpenDatabase::~OpenDatabase()
{
    TrashService::forgetJournal(m_journal);
    // The task list outlives the sources this database's services hold.
    for (int source = 0; source < kTaskSourceCount; ++source)
        m_tasks->setSource(TaskSource(source), {});
    m_queue = nullptr;
    m_maintenance = nullptr;
    // The run card goes before the Track Record does.
    m_naming.trackRecord().setPipelineFilesPutBack({});
}

void OpenDatabase::stop()
{
    if (auto* scheduler = m_jobs.maintenance().scheduler())
        scheduler->stop();
    m_library.rootWatcher().stopAll();
    m_sortbay.hub().stop();
    m_naming.trackRecord().dispose();
}

}  // namespace pel::app
