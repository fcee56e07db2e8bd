// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelDownload.h"

#include <memory>

namespace pel::db {
class AppDatabase;
}

namespace pel::app {

class CompositionRoot;

// Subtitle generation over the open database: the inference worker's client
// (its thread starts at the first model load), the model files and their
// downloads, the generation service, the saver and the one queue.
class SubtitlesWiring {
public:
    SubtitlesWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database);
    ~SubtitlesWiring();

    SubtitleGenQueue& queue() { return *m_queue; }
    InstalledModels& installedModels() { return m_installed; }
    ModelDownloadService& modelDownloads() { return *m_downloads; }

private:
    SubtitleGenService& service();

    std::shared_ptr<db::AppDatabase> m_database;
    InstalledModels m_installed;
    std::unique_ptr<InferenceClient> m_inference;
    std::unique_ptr<SpeechEngineService> m_speech;
    std::unique_ptr<ExtractionAudio> m_audio;
    std::unique_ptr<SubtitleGenService> m_service;
    std::unique_ptr<ModelDownloadService> m_downloads;
    std::unique_ptr<WorkflowRuleEngine> m_rules;
    std::unique_ptr<GeneratedSubtitleSaver> m_saver;
    std::unique_ptr<SubtitleGenQueue> m_queue;
};

}  // namespace pel::app
