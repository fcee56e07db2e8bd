// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/SubtitlesWiring.h"

#include "app/composition/CompositionRoot.h"
#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"
#include "security/notify/NotificationService.h"

#include <QCoreApplication>

namespace pel::app {

SubtitlesWiring::SubtitlesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database)
    : m_database(std::move(database)), m_installed(root.appDataFolder())
{
    SpeechRuntime runtime;
    runtime.appDataDir = root.appDataFolder();
    runtime.executableFolder = QCoreApplication::applicationDirPath();
    m_inference = std::make_unique<InferenceClient>(runtime);
    m_speech = std::make_unique<SpeechEngineService>(m_inference.get());
    m_audio = std::make_unique<ExtractionAudio>(&root.audioExtraction(), appFfprobePath);
    m_downloads = std::make_unique<ModelDownloadService>(root.appDataFolder(), &root.settings(), ModelAuditHook{},
                                                         &root.notifications());
    m_rules = std::make_unique<WorkflowRuleEngine>(*m_database);
    m_saver = std::make_unique<GeneratedSubtitleSaver>(*m_database, m_rules.get());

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
