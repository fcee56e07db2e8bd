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
