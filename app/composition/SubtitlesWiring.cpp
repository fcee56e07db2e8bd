// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/SubtitlesWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/settings/ViewStateSettings.h"
#include "core/types/Enum.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/GpuCapabilityService.h"
#include "pipelines/rules/WorkflowRules.h"
#include "subtitles/engine/GpuFingerprint.h"
#include "security/notify/NotificationService.h"

#include <QCoreApplication>

namespace pel::app {

SubtitlesWiring::SubtitlesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database)
    : m_database(std::move(database)), m_gpu(&root.gpuCapabilities()), m_installed(root.appDataFolder())
{
    SpeechRuntime runtime;
    runtime.appDataDir = root.appDataFolder();
    runtime.executableFolder = QCoreApplication::applicationDirPath();
    m_inference = std::make_unique<InferenceClient>(runtime);
    m_speech = std::make_unique<SpeechEngineService>(m_inference.get());
    m_audio = std::make_unique<ExtractionAudio>(&root.audioExtraction(), appFfprobePath);
    m_downloads = std::make_unique<ModelDownloadService>(root.appDataFolder(), &root.settings(), ModelAuditHook{},
                                                         &root.notifications());
    m_rules = std::make_unique<WorkflowRulesService>(m_database);
    m_saver = std::make_unique<GeneratedSubtitleSaver>(*m_database, rulesApprovalRun(*m_rules));

    SubtitleGenQueueLinks links;
    links.database = m_database.get();
    links.preferences = &root.settings();
    links.service = [this]() -> QCoro::Task<SubtitleGenService*> { co_return &service(); };
    links.asrProfiles = [] { return CuratedModels::instance().byRole(ModelRole::asr); };
    links.installed = &m_installed;
    links.downloads = m_downloads.get();
    links.saver = m_saver.get();
    links.notifications = &root.notifications();
    m_queue = std::make_unique<SubtitleGenQueue>(std::move(links));

    SyncCheckTools tools;
    tools.onsets = &root.speechOnsets();
    tools.onsetCache = &root.speechOnsetCache();
    m_sync = std::make_unique<SubtitleSyncService>(*m_database, root.settings(), tools);
    security::NotificationService* notifications = &root.notifications();
    m_syncBatch =
        std::make_unique<SubtitleSyncBatch>(*m_sync, [notifications](QString title, QString summary) -> QCoro::Task<> {
            QVariantMap details;
            details.insert(QStringLiteral("title"), title);
            details.insert(QStringLiteral("summary"), summary);
            co_await notifications->notify(QStringLiteral("backgroundJobFinished"), details);
        });
    m_syncBatches = std::make_unique<LibrarySyncBatches>(*m_syncBatch, root.settings());

    m_balanceMeter = std::make_unique<AudioBalanceMeter>(&root.childProcesses());
    AudioBalanceMeter* meter = m_balanceMeter.get();
    m_balance = std::make_unique<AudioBalanceBatchService>(
        *m_database, [meter](QString path, AudioBalanceThresholds t) { return meter->measureFile(path, t); },
        &root.jobGate());
    PreferencesAccess* preferences = &root.settings();
    // Read at each start, so a change in Settings counts from the next scan.
    m_balanceBatch = std::make_unique<AudioBalanceBatchController>(*m_balance, root.jobGate(), [preferences] {
        const std::optional<QString> stored = AudioBalanceSettings::sensitivity.stored(*preferences);
        const std::optional<AudioBalanceSensitivity> value =
            stored ? enumFromKey<AudioBalanceSensitivity>(*stored) : std::nullopt;
        return value.value_or(AudioBalanceSensitivity::standard);
    });
    m_ffmpegInstall = std::make_unique<FfmpegInstallController>(root.binaryUpdate());
}

QCoro::Task<bool> LibrarySyncBatches::hasValidCachedResult(QString videoPath, QString subtitlePath)
{
    co_return loadStoredSyncResult(m_preferences, subtitlePath, videoPath).has_value();
}

QCoro::Task<> LibrarySyncBatches::runBatch(QList<SubtitleSyncItem> items, bool force)
{
    QList<SyncBatchItem> batch;
    for (const SubtitleSyncItem& item : items)
        batch.append(SyncBatchItem{item.kind, item.rowId, item.videoPath.section(QLatin1Char('/'), -1)});
    co_await m_batch.run(batch, force);
}

SubtitlesWiring::~SubtitlesWiring() = default;

AddModelController& SubtitlesWiring::addModelController()
{
    if (!m_addModels) {
        InstalledModels* installed = &m_installed;
        m_addModels = std::make_unique<AddModelController>(*m_downloads, [installed] { installed->invalidate(); });
    }
    return *m_addModels;
}

QCoro::Task<SpeechOutlook> SubtitlesWiring::speechOutlook()
{
    GpuCapabilityService* gpu = m_gpu;
    // The transcoder's detection runs once per process; its answer tells a card is there.
    GpuPresenceQuery present = [gpu]() -> QCoro::Task<bool> {
        const GpuCapabilities caps = co_await gpu->get();
        co_return caps.primaryVendor != GpuVendor::none;
    };
    const GraphicsProbes probes;
    const SpeechGpuFacts facts = co_await speechGpuFacts(probes, std::move(present));
    co_return SpeechOutlook{facts.hasUsableGpu, facts.videoMemoryMb};
}

SubtitleGenService& SubtitlesWiring::service()
{
    if (!m_service) {
        SpeechEngineService* speech = m_speech.get();
        m_service = std::make_unique<SubtitleGenService>(
            *m_database, *m_audio, [speech] { return std::make_unique<WorkerGenerationEngine>(speech); });
    }
    return *m_service;
}

}  // namespace pel::app
