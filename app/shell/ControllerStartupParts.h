// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/AppControllerStartup.h"
#include "app/shell/StartupSeeds.h"
#include "core/notify/NotificationSink.h"
#include "media/transcode/TranscodeQueueState.h"
#include "naming/analysis/MetadataQueueAnalyser.h"
#include "naming/analysis/QueueContentAnalysis.h"
#include "naming/sortbay/SortbayQueue.h"

#include <memory>

namespace pel {
class MetadataProxyClient;
class TelemetryService;
class PathAccessGuard;
}  // namespace pel

namespace pel::app {

// The controller's start-up work and the start-up seeds over one database.
// Made once the database exists; the first frame's list starts its steps.
// Every link but `metadataClient`, `chosenNames` and `planner` is required.
class ControllerStartupParts {
public:
    struct Links {
        AppController* controller = nullptr;
        std::shared_ptr<db::AppDatabase> database;
        PreferencesAccess* preferences = nullptr;
        ThemeState* theme = nullptr;
        SecureStore* secure = nullptr;
        MetadataProxyClient* metadataClient = nullptr;
        // The rename queue's searches and season requests ahead of its items.
        QueueMetadataLookups* queueLookups = nullptr;
        PathAccessGuard* guard = nullptr;
        RootScan scanRoot;
        AppControllerStartup::Starter start;
        std::function<QString()> namingPreset;
        // The program's notification events.
        NotificationSink* notifications = nullptr;
        // The rename queue's chosen names and organise step; each left empty
        // keeps the queue's own (the database's names, the layout's step). The queue reads its settings from
        // `preferences`; none: every setting at its default.
        DatabaseChosenNames* chosenNames = nullptr;
        const OrganiseNamingPlanner* planner = nullptr;
        // The watch-folder service's watchers.
        FolderWatcher* watcher = nullptr;
        // Pipeline runs a watch folder starts, and the scan of preserved originals.
        PipelineRunner* pipelines = nullptr;
        OriginalsScanner* originals = nullptr;
        // Where content analysis tracks its programs.
        ChildProcesses* children = nullptr;
        // The weekly usage snapshot.
        TelemetryService* telemetry = nullptr;
        // Fills a series' cached episodes for the stale-series refresh.
        SeriesSeeder seedSeries;
    };

    explicit ControllerStartupParts(Links links);
    ~ControllerStartupParts();

    AppControllerStartup& startup() { return *m_startup; }
    TranscodeQueueState& transcodeQueue() { return *m_transcode; }
    QueueEnrichment& enrichment() { return *m_enrichment; }
    NotificationSink& notifications() { return *m_notifications; }
    SortbayQueue& sortbayQueue() { return *m_queue; }

    // The steps of the first frame's list.
    QCoro::Task<> initAppController();
    QCoro::Task<> restoreTranscodeQueue();
    QCoro::Task<> seedDefaultWorkflowRules();
    QCoro::Task<> sweepSmartRenameQueue();
    QCoro::Task<int> refreshStaleSeries();

private:
    Links m_links;
    MemoryPreferences m_unsetPreferences;  // without preferences: every setting at its default
    std::unique_ptr<MetadataLanguageSink> m_language;
    // Queued videos are analysed through the metadata client. The in-place
    // check is the organise step's when it is given, else nothing counts as
    // in place.
    std::unique_ptr<MetadataQueueItemAnalyser> m_analyser;
    // Unsettled episodes are recognised from their subtitles, frames or speech.
    std::unique_ptr<ContentAnalysisService> m_contentService;
    std::unique_ptr<MetadataQueueContentAnalyser> m_contentAnalyser;
    NeverInPlace m_placement;
    std::unique_ptr<PlannerPlacement> m_plannerPlacement;  // with the organise step
    NotificationSink* m_notifications = nullptr;
    std::unique_ptr<SortbayQueue> m_queue;
    std::unique_ptr<QueueEnrichment> m_enrichment;
    std::unique_ptr<UsageTelemetry> m_telemetry;
    std::unique_ptr<TranscodeQueueState> m_transcode;
    std::unique_ptr<AppControllerStartup> m_startup;
};

}  // namespace pel::app
