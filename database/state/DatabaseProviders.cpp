// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/state/DatabaseProviders.h"

#include "core/state/ProviderErrors.h"
#include "core/work/PoolRun.h"

#include <QPointer>

namespace pel::db {

namespace providers_detail {

// What a row provider keeps while it is listened to; dropping it cancels the
// scheduled reload and the table subscription.
template <class Rec>
struct RowsSource {
    // Declared before `rows`, which is built on a reference to it: members are destroyed in
    // reverse order, so the watch goes first and the database is still there while it does.
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<WatchedRows<Rec>> rows;
};

// Follows the same ownership order as RowsSource, for the one watched list of flagged audio
// reports.
struct FlaggedSource {
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<WatchedValue<QList<AudioBalanceReport>>> reports;
};

}  // namespace providers_detail

namespace {

// The set of paths worth shrinking, following the analysis: a small list's at
// once, a large one's built on the pool and delivered only while it is the
// latest; the set it replaces is let go of on the pool.
struct ShrinkCandidatesSource : QObject {
    // Number of the newest build. Each build takes the next one and compares it again after its
    // wait on the pool.
    quint64 requested = 0;
};

// A coroutine that callers start and don't await. It takes the estimates by value because its
// frame can outlive the caller's list, and watches `source` through a QPointer because the
// provider may stop listening during the wait.
QCoro::Task<> buildShrinkCandidates(StreamProvider<QSet<QString>>* sink, QPointer<ShrinkCandidatesSource> source,
                                    QList<FileSavingsEstimate> estimates)
{
    // Raised before the size is looked at, so a small list also outdates a large build in flight.
    // If a large build takes 1 and a small list then takes 2 and is pushed, the large one finds 1
    // != 2 on its return and is dropped.
    const quint64 generation = ++source->requested;
    QSet<QString> paths;
    // 1999 estimates are filtered right here, without suspending; 2000 go to the pool.
    if (estimates.size() < 2000) {
        paths = shrinkCandidatePaths(estimates);
    } else {
        std::function<QSet<QString>()> build = [estimates = std::move(estimates)]() mutable {
            QSet<QString> out = shrinkCandidatePaths(estimates);
            // Lets go of the list inside the pool job instead of wherever the finished closure is
            // destroyed. This is why the lambda is mutable.
            estimates = {};
            return out;
        };
        QSet<QString> built = co_await runInPool(std::move(build));
        // `source` is tested first: once it is null the listening has ended, and neither its
        // counter nor `sink` may be touched.
        if (!source || generation != source->requested) {
            releaseOffInterfaceThread(std::move(built));
            co_return;
        }
        paths = std::move(built);
    }
    // Holding the old set across the push keeps the push from being what frees it. On the first
    // delivery there is none, and nothing is released.
    std::optional<QSet<QString>> replaced = sink->value();
    sink->push(std::move(paths));
    if (replaced)
        releaseOffInterfaceThread(std::move(*replaced));
}

}  // namespace

namespace providers_detail {

// The shared pointer is a parameter, so the coroutine's frame keeps the database alive until the
// read finishes.
QCoro::Task<QList<StatsSnapshotRow>> readStatsSnapshots(std::shared_ptr<AppDatabase> database)
{
    QList<StatsSnapshotRow> rows = co_await database->allStatsSnapshots();
    co_return rows;
}

QCoro::Task<LibraryDiff> readLibraryChanges(std::shared_ptr<AppDatabase> database)
{
    std::function<QCoro::Task<LibraryDiff>(AppDatabase&)> compute = &computeLibraryDiff;
    // The computation works on the AppDatabase it is handed and captures none itself; `database`
    // in this frame stays held through the wait.
    LibraryDiff diff = co_await database->runOffMainIsolate(std::move(compute));
    co_return diff;
}

}  // namespace providers_detail

using namespace providers_detail;

DatabaseProviders::DatabaseProviders(StatsSummaryLoader& summaryLoader)
    : database(QStringLiteral("databaseProvider")), m_summaryLoader(summaryLoader)
{}

DatabaseProviders::~DatabaseProviders()
{
    // Runs before the members are destroyed, so the providers are stopped while the activity and
    // analysis objects they listen to still exist.
    dispose();
}

// Only wraps the start function; the database isn't read until that function runs. From then on
// each finished load goes from the watch to the sink as a full list of rows.
template <class Rec>
std::unique_ptr<StreamProvider<QList<Rec>>> DatabaseProviders::makeRowsProvider(const QString& name)
{
    typename StreamProvider<QList<Rec>>::Start start =
        [this](StreamProvider<QList<Rec>>& sink) -> std::shared_ptr<void> {
        // Returned as shared_ptr<void>, which still remembers how to destroy a RowsSource, so
        // dropping it ends the watch.
        auto source = std::make_shared<RowsSource<Rec>>();
        try {
            source->database = database.read();
        } catch (const std::exception& e) {
            // The failure reaches listeners as the stream's error, and the returned source holds
            // no watch.
            sink.fail(errorText(e));
            return source;
        }
        BackgroundActivity* activity = &m_activity;
        source->rows = std::make_unique<WatchedRows<Rec>>(
            *source->database, [activity] { return activity->isBusy(); }, m_waits);
        // The connections below capture raw pointers; capturing `source` would make the watch keep
        // its own owner alive.
        WatchedRows<Rec>* rows = source->rows.get();
        TableWatch* watch = &rows->watch();
        // The watch is also the context object, so these connections end with it and can't reach
        // the sink later.
        QObject::connect(watch, &TableWatch::loaded, watch, [&sink, rows] { sink.push(rows->rows()); });
        QObject::connect(watch, &TableWatch::loadFailed, watch, [&sink](const QString& e) { sink.fail(e); });
        QObject::connect(activity, &BackgroundActivity::scansEnded, watch, &TableWatch::busyEnded);
        // Started only after connecting, so that even an immediate result or failure is delivered.
        rows->start();
        return source;
    };
    return std::make_unique<StreamProvider<QList<Rec>>>(name, std::move(start));
}

StreamProvider<QList<LibraryMovie>>& DatabaseProviders::libraryMovies()
{
    // Made once and never replaced, so the returned reference holds for as long as this object
    // does.
    if (!m_movies)
        m_movies = makeRowsProvider<LibraryMovie>(QStringLiteral("libraryMoviesProvider"));
    return *m_movies;
}

StreamProvider<QList<LibraryEpisode>>& DatabaseProviders::libraryEpisodes()
{
    if (!m_episodes)
        m_episodes = makeRowsProvider<LibraryEpisode>(QStringLiteral("libraryEpisodesProvider"));
    return *m_episodes;
}

FutureProvider<QList<StatsSnapshotRow>>& DatabaseProviders::statsSnapshots()
{
    if (!m_statsSnapshots) {
        std::function<QCoro::Task<QList<StatsSnapshotRow>>()> compute = [this] {
            // The database is read at each computation, not when the provider is made, so the
            // provider can be requested before the database is installed.
            return readStatsSnapshots(database.read());
        };
        m_statsSnapshots = std::make_unique<FutureProvider<QList<StatsSnapshotRow>>>(
            QStringLiteral("statsSnapshotsProvider"), std::move(compute));
    }
    return *m_statsSnapshots;
}

FutureProvider<StatsSummaryValue>& DatabaseProviders::statsSummary()
{
    if (!m_statsSummary) {
        std::function<QCoro::Task<StatsSummaryValue>()> compute = [this] {
            // The loader gets this whole object, so it can draw on the other providers while it
            // builds the summary.
            return m_summaryLoader.loadStatsSummary(*this);
        };
        m_statsSummary = std::make_unique<FutureProvider<StatsSummaryValue>>(QStringLiteral("statsSummaryProvider"),
                                                                             std::move(compute));
    }
    return *m_statsSummary;
}

FutureProvider<LibraryDiff>& DatabaseProviders::libraryChanges()
{
    if (!m_libraryChanges) {
        std::function<QCoro::Task<LibraryDiff>()> compute = [this] { return readLibraryChanges(database.read()); };
        m_libraryChanges =
            std::make_unique<FutureProvider<LibraryDiff>>(QStringLiteral("libraryChangesProvider"), std::move(compute));
    }
    return *m_libraryChanges;
}

StreamProvider<QSet<QString>>& DatabaseProviders::audioFlaggedPaths()
{
    if (!m_audioFlagged) {
        StreamProvider<QSet<QString>>::Start start =
            [this](StreamProvider<QSet<QString>>& sink) -> std::shared_ptr<void> {
            auto source = std::make_shared<FlaggedSource>();
            try {
                source->database = database.read();
            } catch (const std::exception& e) {
                sink.fail(errorText(e));
                return source;
            }
            // The store is a temporary; the watch it returns is what the source keeps.
            source->reports = AudioBalanceReportStore(*source->database).watchFlaggedReports();
            WatchedValue<QList<AudioBalanceReport>>* reports = source->reports.get();
            TableWatch* watch = &reports->watch();
            QObject::connect(watch, &TableWatch::loaded, watch, [&sink, reports] {
                // A set, so two reports on the same audio path give one entry.
                QSet<QString> paths;
                for (const AudioBalanceReport& r : reports->value())
                    paths.insert(r.audioPath);
                sink.push(std::move(paths));
            });
            QObject::connect(watch, &TableWatch::loadFailed, watch, [&sink](const QString& e) { sink.fail(e); });
            reports->start();
            return source;
        };
        m_audioFlagged = std::make_unique<StreamProvider<QSet<QString>>>(QStringLiteral("audioFlaggedPathsProvider"),
                                                                         std::move(start));
    }
    return *m_audioFlagged;
}

StreamProvider<QSet<QString>>& DatabaseProviders::shrinkCandidatePaths()
{
    if (!m_shrinkCandidates) {
        StreamProvider<QSet<QString>>::Start start =
            [this](StreamProvider<QSet<QString>>& sink) -> std::shared_ptr<void> {
            // The connection's context object goes with the source, which ends the subscription.
            auto context = std::make_shared<ShrinkCandidatesSource>();
            TranscodeAnalysisState* state = &m_transcodeAnalysis;
            ShrinkCandidatesSource* source = context.get();
            QObject::connect(state, &TranscodeAnalysisState::changed, source,
                             [&sink, state, source] { buildShrinkCandidates(&sink, source, state->estimates()); });
            // `changed` only tells of later changes, so the present estimates are built once here;
            // otherwise a new listener would wait for the next analysis.
            buildShrinkCandidates(&sink, source, state->estimates());
            return context;
        };
        m_shrinkCandidates = std::make_unique<StreamProvider<QSet<QString>>>(
            QStringLiteral("shrinkCandidatePathsProvider"), std::move(start));
    }
    return *m_shrinkCandidates;
}

pel::MetadataProxyClient& DatabaseProviders::metadataProxyClient()
{
    if (!m_metadataClient.client) {
        // Read before the factory is checked, so when both are missing the database's error is the
        // one thrown.
        std::shared_ptr<AppDatabase> db = database.read();
        if (!m_metadataFactory)
            throw ProviderNotReady(QStringLiteral("The metadata client is not installed"));
        // If the factory throws, nothing is stored and the next call tries again.
        m_metadataClient = m_metadataFactory(std::move(db));
    }
    return *m_metadataClient.client;
}

void DatabaseProviders::dispose()
{
    // Disposed providers stay in place for whoever still holds them; they
    // deliver nothing more.
    if (m_movies)
        m_movies->dispose();
    if (m_episodes)
        m_episodes->dispose();
    if (m_audioFlagged)
        m_audioFlagged->dispose();
    if (m_shrinkCandidates)
        m_shrinkCandidates->dispose();
    if (m_statsSnapshots)
        m_statsSnapshots->invalidate();
    if (m_statsSummary)
        m_statsSummary->invalidate();
    if (m_libraryChanges)
        m_libraryChanges->invalidate();
    // Empty until the factory has supplied a client, so there may be nothing to call.
    if (m_metadataClient.dispose)
        m_metadataClient.dispose();
}

}  // namespace pel::db
