// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/FutureProvider.h"
#include "core/state/PlainProvider.h"
#include "core/state/StreamProvider.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/LibrarySnapshotService.h"
#include "database/state/BackgroundActivity.h"
#include "database/state/TranscodeAnalysisState.h"

#include <QSet>

#include <memory>
#include <optional>

namespace pel {
class MetadataProxyClient;
}

namespace pel::db {

class DatabaseProviders;

// The metadata client lives in the library code, which this layer cannot
// see; the composition root installs how to make it, and how to stop it.
struct MetadataClientInstall {
    std::shared_ptr<pel::MetadataProxyClient> client;
    std::function<void()> dispose;
};
using MetadataClientFactory = std::function<MetadataClientInstall(std::shared_ptr<AppDatabase>)>;

// The statistics' summary of the library; the statistics code defines it.
struct StatsSummary;
using StatsSummaryValue = std::shared_ptr<const StatsSummary>;

// Builds the statistics summary (a cache or a fresh build); the statistics
// code supplies it.
class StatsSummaryLoader {
public:
    virtual ~StatsSummaryLoader() = default;
    virtual QCoro::Task<StatsSummaryValue> loadStatsSummary(DatabaseProviders& providers) = 0;
};

// The values views and services read from the database layer. The
// composition root makes the program's one scope and hands it on; tests make
// scopes of their own. Each provider is made on its first use; `dispose()`
// stops them all. The summary loader outlives the scope.
class DatabaseProviders {
public:
    explicit DatabaseProviders(StatsSummaryLoader& summaryLoader);
    ~DatabaseProviders();
    DatabaseProviders(const DatabaseProviders&) = delete;
    DatabaseProviders& operator=(const DatabaseProviders&) = delete;

    // The one database object; reading it before start-up installed it fails.
    PlainProvider<std::shared_ptr<AppDatabase>> database;

    // A request another page leaves for the Subtitle Manager before switching
    // to it ("generate"); the manager takes it once it is shown.
    std::optional<QString> pendingSubtitlesIntent;

    // Tells the row providers when to reload less often.
    BackgroundActivity& backgroundActivity() { return m_activity; }
    // The reload waits of the row providers; set before their first use.
    void setRowWaits(TableWatchWaits waits) { m_waits = waits; }

    // Every row of library_movies / library_episodes, reloaded after changes.
    StreamProvider<QList<LibraryMovie>>& libraryMovies();
    StreamProvider<QList<LibraryEpisode>>& libraryEpisodes();
    // Every row of stats_snapshots.
    FutureProvider<QList<StatsSnapshotRow>>& statsSnapshots();
    FutureProvider<StatsSummaryValue>& statsSummary();
    // The changes between the two newest library snapshot batches.
    FutureProvider<LibraryDiff>& libraryChanges();

    // Paths with an open audio-balance report (mild, strong or severe, not suppressed).
    StreamProvider<QSet<QString>>& audioFlaggedPaths();
    // The Shrink and Convert analysis, and the paths worth converting in it.
    TranscodeAnalysisState& transcodeAnalysis() { return m_transcodeAnalysis; }
    StreamProvider<QSet<QString>>& shrinkCandidatePaths();

    // The one metadata client, made on first use by the installed factory;
    // ProviderNotReady before the database or the factory is installed.
    void setMetadataClientFactory(MetadataClientFactory factory) { m_metadataFactory = std::move(factory); }
    pel::MetadataProxyClient& metadataProxyClient();

    // Stops every stream, drops the held future values and disposes the
    // metadata client (the window closes, or the database is about to).
    void dispose();

private:
    template <class Rec>
    std::unique_ptr<StreamProvider<QList<Rec>>> makeRowsProvider(const QString& name);

    BackgroundActivity m_activity;
    TableWatchWaits m_waits;
    TranscodeAnalysisState m_transcodeAnalysis;
    StatsSummaryLoader& m_summaryLoader;
    std::unique_ptr<StreamProvider<QList<LibraryMovie>>> m_movies;
    std::unique_ptr<StreamProvider<QList<LibraryEpisode>>> m_episodes;
    std::unique_ptr<FutureProvider<QList<StatsSnapshotRow>>> m_statsSnapshots;
    std::unique_ptr<FutureProvider<StatsSummaryValue>> m_statsSummary;
    std::unique_ptr<FutureProvider<LibraryDiff>> m_libraryChanges;
    std::unique_ptr<StreamProvider<QSet<QString>>> m_audioFlagged;
    std::unique_ptr<StreamProvider<QSet<QString>>> m_shrinkCandidates;
    MetadataClientFactory m_metadataFactory;
    MetadataClientInstall m_metadataClient;
};

}  // namespace pel::db
