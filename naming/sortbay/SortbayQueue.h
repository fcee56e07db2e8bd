// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rename queue: intake of paths and the pass that settles every waiting
// item. Everything here runs on the interface thread; only the walk of a path
// and the folder alignment's walk over the whole TV queue run elsewhere.

#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataRecords.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "naming/engine/DatabaseRegenerateNames.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/NonVideoNaming.h"
#include "naming/engine/QueueProgressNotifier.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/sortbay/ChosenNamesOverlay.h"
#include "naming/sortbay/ContentAnalysisPhase.h"
#include "naming/sortbay/QueueDuplicates.h"
#include "naming/sortbay/QueueIntake.h"
#include "naming/engine/NamingEngineEnums.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pel {

class NotificationSink;
class PathAccessGuard;

// The lookup of one queued video: sets its kind, ids, facts, proposal, status
// and logs.
class QueueItemAnalyser {
public:
    virtual ~QueueItemAnalyser() = default;
    virtual QCoro::Task<> analyseMediaItem(db::MediaItem& item, std::function<void(const QString&)> progress) = 0;
    virtual void rememberIdentifiedShow(const db::MediaItem& item) = 0;
};

// Whether a named item already sits in its destination folder.
class QueuePlacement {
public:
    virtual ~QueuePlacement() = default;
    virtual bool isInTargetFolder(const db::MediaItem& item) const = 0;
};

class NeverInPlace final : public QueuePlacement {
public:
    bool isInTargetFolder(const db::MediaItem&) const override { return false; }
};

// The organise step's target check with the folder layouts of the settings,
// read at each call.
class PlannerPlacement final : public QueuePlacement {
public:
    PlannerPlacement(const OrganiseNamingPlanner& planner, const PreferencesAccess& preferences)
        : m_planner(planner), m_preferences(preferences)
    {}
    bool isInTargetFolder(const db::MediaItem& item) const override;

private:
    const OrganiseNamingPlanner& m_planner;
    const PreferencesAccess& m_preferences;
};

// The metadata service's lookups the pass makes ahead of the items' own: the
// shows' title searches and one season request for all of them.
class QueueMetadataLookups {
public:
    virtual ~QueueMetadataLookups() = default;
    // Fetches the seasons of (season, series id) pairs into the season cache.
    virtual QCoro::Task<> fetchSeasons(QList<QPair<qint64, qint64>> pairs) = 0;
    // The result records of a title search.
    virtual QCoro::Task<JsonList> searchSeries(QString query) = 0;
    virtual QCoro::Task<JsonList> searchMovies(QString query) = 0;
};

// What the pass reaches besides the database and the metadata service. Each
// one left empty has a default: the settings at their defaults, the
// database's profiles and chosen names, the library's file table, the
// program's own ffprobe and the layout's organise step.
struct SortbayQueueServices {
    const PreferencesAccess* preferences = nullptr;
    RenameProfileRepository* profiles = nullptr;
    const FileKindLookup* kinds = nullptr;
    ToolResolver ffprobe;
    ChosenNamesSource chosenNames;
    const OrganiseNamingPlanner* planner = nullptr;
    QueueFingerprint fingerprint;
};

struct SortbayEnrichmentProgress {
    QStringList recentErrors;  // newest first, at most 8
    bool running = false;
};

class SortbayQueue : public QObject {
    Q_OBJECT
public:
    SortbayQueue(db::AppDatabase& database, PathAccessGuard& guard, QueueItemAnalyser& analyser,
                 QueueContentAnalyser& contentAnalyser, QueueMetadataLookups& lookups, const QueuePlacement& placement,
                 NotificationSink& notifications, IntakeEnvironment intake = defaultIntakeEnvironment(),
                 QObject* parent = nullptr);
    ~SortbayQueue() override;

    // Takes the allowed paths into the queue; the number of rows added.
    QCoro::Task<int> processPaths(QStringList paths);
    // One pass over the waiting items; returns at once while one runs.
    QCoro::Task<> enrichQueue();
    // Looks one queued item up again now, outside the pass; a failure leaves
    // it in "Error" as the pass does.
    QCoro::Task<> enrichItemNow(qint64 id);
    // The episode one queued file's content names, when the user asks for it:
    // none when the item is gone, nothing was found or the answer falls short
    // of the user's instructions.
    QCoro::Task<std::optional<ContentAnalysisResult>> identifyEpisodeByContent(qint64 id);
    // An answer the user accepted, laid on the item when it is still queued.
    QCoro::Task<> acceptContentAnalysisMatch(qint64 id, ContentAnalysisResult result);
    // The name the renaming rules give one picture, music or other file now;
    // none for a video or when the rules give none.
    QCoro::Task<std::optional<QString>> ruleBuiltNameFor(db::MediaItem item);
    // After a rule changed: each "Ready" or "No Action" row whose name the
    // rules built is named again; typed names and other statuses stay. How
    // many rows changed (by this walk: a later one stops it).
    QCoro::Task<int> reapplyNamingRulesToQueue();

    bool isBusy() const { return m_busy > 0; }
    bool enrichmentRunning() const { return m_enrichmentRunning; }
    const db::PathIntakeCounts& lastIntakeCounts() const { return m_lastIntakeCounts; }
    // The files of the last intake whose names are not valid UTF-8.
    const QStringList& lastUndecodablePaths() const { return m_lastUndecodable; }
    // Why each path of the last call to processPaths was refused by the guard.
    const QStringList& lastRefusalReasons() const { return m_lastRefusals; }
    const QStringList& pathsBeingAdded() const { return m_pathsBeingAdded; }
    const QHash<QString, std::optional<int>>& addedCountsByPath() const { return m_addedCountsByPath; }
    const SortbayEnrichmentProgress& enrichmentProgress() const { return m_progress; }
    QueueProgressNotifier& itemProgress() { return m_itemProgress; }
    QSet<qint64>& pendingArrivalIds() { return m_pendingArrivalIds; }
    void setServices(SortbayQueueServices services);
    // Lays the chosen show and film names over the settled proposals; the
    // number of rows updated.
    QCoro::Task<int> applyChosenNamesToQueue();
    // Looks every show of the waiting items up once and fetches all their
    // seasons in one request, so that the items' own lookups hit the cache.
    QCoro::Task<> batchPreFetchPending();
    // Gives the TV items of one folder that are one show one series id; a
    // later alignment stops an earlier one.
    QCoro::Task<> alignFolderSeries();
    // (done, total) show names of a running pre-fetch.
    std::optional<std::pair<int, int>> lookupProgress() const { return m_lookupProgress; }
    // The hook that renames settled arrivals; nothing until the rename run exists.
    void setArrivalsFlush(std::function<QCoro::Task<>()> flush) { m_flushArrivals = std::move(flush); }

signals:
    void stateChanged();
    void lookupProgressChanged();
    // A pre-fetch ended: the clock of the running lookups starts again.
    void lookupsClockRestarted();

private:
    QCoro::Task<int> addPaths(QStringList paths);
    QCoro::Task<IntakeResult> runIntakeWorker(QString path, QSet<QString> knownPaths, QSet<QString> knownHashes);
    QCoro::Task<> runEnrichmentWorkers(bool firstRun, std::shared_ptr<QSet<qint64>> processed);
    QCoro::Task<> enrichmentWorker(bool firstRun, std::shared_ptr<QSet<qint64>> processed,
                                   std::shared_ptr<QSet<qint64>> inFlight);
    QCoro::Task<> enrichSingleItem(db::MediaItem item, bool firstRun);
    QCoro::Task<> enrichItem(db::MediaItem& item, std::function<void(const QString&)> progress, bool firstRun);
    QCoro::Task<> nameFromFile(db::MediaItem& item, FileParameterKind kind,
                               std::function<void(const QString&)> progress);
    QCoro::Task<> runContentAnalysisPhase(std::shared_ptr<QSet<qint64>> processed);
    QCoro::Task<> analyseQueueItemContent(db::MediaItem item, ContentAnalysisSettings settings);
    QCoro::Task<> sweepLeakedItems();
    QCoro::Task<bool> anyPending();
    void addEnrichmentError(const QString& line);
    void setRunning(bool running);
    void setLookupProgress(std::optional<std::pair<int, int>> progress);
    // Lets the interface draw when a loop has held it for a while.
    QCoro::Task<> yieldWhenLong(QElapsedTimer& slice);

    db::AppDatabase& m_database;
    PathAccessGuard& m_guard;
    QueueItemAnalyser& m_analyser;
    QueueContentAnalyser& m_contentAnalyser;
    QueueMetadataLookups& m_lookups;
    const QueuePlacement& m_placement;
    NotificationSink& m_notifications;
    IntakeEnvironment m_intake;
    // Preferences of which nothing was ever written: every setting at its default.
    MemoryPreferences m_unsetPreferences;
    DatabaseRenameProfileRepository m_databaseProfiles;
    LibraryFileKindLookup m_libraryKinds;
    DatabaseChosenNames m_databaseChosenNames;
    LayoutNamingPlanner m_layoutPlanner;
    SortbayQueueServices m_services;
    std::function<QCoro::Task<>()> m_flushArrivals;

    int m_busy = 0;
    db::PathIntakeCounts m_lastIntakeCounts;
    QStringList m_lastUndecodable;
    QStringList m_lastRefusals;
    QStringList m_pathsBeingAdded;
    QHash<QString, std::optional<int>> m_addedCountsByPath;
    bool m_enrichmentRunning = false;
    QSet<qint64> m_pendingArrivalIds;
    std::optional<std::pair<int, int>> m_lookupProgress;
    SortbayEnrichmentProgress m_progress;
    QueueProgressNotifier m_itemProgress;
    // Each walk over the queue is numbered: an earlier one that a later one
    // overtook writes nothing more.
    quint64 m_alignmentRequests = 0;
    quint64 m_reapplyRequests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Set by an intake of 1,000 files or more; the pass after it asks the heap
    // to give back what the two freed.
    std::shared_ptr<bool> m_largeIntakeSincePass = std::make_shared<bool>(false);
};

}  // namespace pel
