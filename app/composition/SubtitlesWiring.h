// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/postindex/SubtitleSyncCatchUp.h"
#include "subtitles/balance/AudioBalanceBatch.h"
#include "support/tools/BinaryUpdate.h"
#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/models/AddModelController.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelAdvice.h"
#include "subtitles/models/ModelDownload.h"
#include "subtitles/timing/SubtitleSyncCheck.h"

#include <memory>

namespace pel::db {
class AppDatabase;
}

namespace pel {
class GpuCapabilityService;
class WorkflowRulesService;
}

namespace pel::app {

class CompositionRoot;

// The post-index catch-up's view of the timing analysis batch.
class LibrarySyncBatches final : public SubtitleSyncBatches {
public:
    LibrarySyncBatches(SubtitleSyncBatch& batch, PreferencesAccess& preferences)
        : m_batch(batch), m_preferences(preferences)
    {}
    bool isRunning() const override { return m_batch.isRunning(); }
    QCoro::Task<bool> hasValidCachedResult(QString videoPath, QString subtitlePath) override;
    QCoro::Task<> runBatch(QList<SubtitleSyncItem> items, bool force) override;

private:
    SubtitleSyncBatch& m_batch;
    PreferencesAccess& m_preferences;
};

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
    SubtitleSyncService& syncService() { return *m_sync; }
    SubtitleSyncBatch& syncBatch() { return *m_syncBatch; }
    SubtitleSyncBatches& syncBatches() { return *m_syncBatches; }
    // Whether a graphics card the speech engine can use is here, and its memory.
    QCoro::Task<SpeechOutlook> speechOutlook();
    // The one follower of the "Add a model" downloads, made at its first use.
    AddModelController& addModelController();
    AudioBalanceBatchController& audioBalanceBatch() { return *m_balanceBatch; }
    FfmpegInstallController& ffmpegInstall() { return *m_ffmpegInstall; }

private:
    SubtitleGenService& service();

    std::shared_ptr<db::AppDatabase> m_database;
    GpuCapabilityService* m_gpu;
    InstalledModels m_installed;
    std::unique_ptr<InferenceClient> m_inference;
    std::unique_ptr<SpeechEngineService> m_speech;
    std::unique_ptr<ExtractionAudio> m_audio;
    std::unique_ptr<SubtitleGenService> m_service;
    std::unique_ptr<ModelDownloadService> m_downloads;
    std::unique_ptr<AddModelController> m_addModels;
    std::unique_ptr<WorkflowRulesService> m_rules;
    std::unique_ptr<GeneratedSubtitleSaver> m_saver;
    std::unique_ptr<SubtitleGenQueue> m_queue;
    std::unique_ptr<SubtitleSyncService> m_sync;
    std::unique_ptr<SubtitleSyncBatch> m_syncBatch;
    std::unique_ptr<LibrarySyncBatches> m_syncBatches;
    std::unique_ptr<AudioBalanceMeter> m_balanceMeter;
    std::unique_ptr<AudioBalanceBatchService> m_balance;
    std::unique_ptr<AudioBalanceBatchController> m_balanceBatch;
    std::unique_ptr<FfmpegInstallController> m_ffmpegInstall;
};

}  // namespace pel::app
