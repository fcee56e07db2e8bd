// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/MetadataProxyClient.h"
#include "database/state/DatabaseProviders.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace providers_state_test {

using dbtest::spin;

// The loads here wait longer than the shared default.
template <class F>
void spinUntil(F done, int ms = 5000)
{
    dbtest::spinUntil(std::move(done), ms);
}

LibraryEpisode episodeRow(int i)
{
    return dbtest::libraryEpisode(QStringLiteral("/tv/show/%1.mkv").arg(i));
}

void addReport(AppDatabase& db, const QString& path, const QString& severity, bool suppressed)
{
    Values args;
    args.push_back(Value(path));
    args.push_back(Value(severity));
    args.push_back(Value(qint64(suppressed ? 1 : 0)));
    syncWait(db.execute(QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, severity, "
                                       "suppressed, measured_at) VALUES (?, '{}', ?, ?, 1)"),
                        std::move(args), TableUpdate{QStringLiteral("audio_balance_reports"), UpdateKind::Insert}));
}

// A scope over a started test database, with short row waits.
struct Scope {
    explicit Scope(TableWatchWaits waits = {std::chrono::milliseconds(600), std::chrono::milliseconds(120)})
    {
        syncWait(db->runStatement(QStringLiteral("SELECT 1")));  // the worker runs: loads go to pool threads
        providers.database.install(std::shared_ptr<AppDatabase>(db.database.get(), [](AppDatabase*) {}));
        providers.setRowWaits(waits);
    }
    ~Scope() { providers.dispose(); }
    dbtest::StartupDatabase db;
    DatabaseProviders providers;
};

// Start times of the loads of one row provider.
struct LoadStarts {
    QList<qint64> at;
    QElapsedTimer clock;
    LoadStarts() { clock.start(); }
};

}  // namespace providers_state_test

using namespace providers_state_test;

TEST(DatabaseProviders, NothingWorksBeforeTheDatabaseIsInstalled)
{
    DatabaseProviders scope;
    EXPECT_THROW((void)scope.database.read(), ProviderNotReady);
    EXPECT_THROW(syncWait(scope.libraryEpisodes().first()), ProviderLoadFailed);
    EXPECT_THROW(syncWait(scope.statsSnapshots().read()), ProviderNotReady);
    EXPECT_THROW(scope.metadataProxyClient(), ProviderNotReady);
    EXPECT_THROW(syncWait(scope.statsSummary().read()), ServiceUnavailable);
}

TEST(DatabaseProviders, EpisodeListFollowsBurstsOfSavesAtTheIdleWait)
{
    Scope s;
    auto& episodes = s.providers.libraryEpisodes();
    EXPECT_TRUE(syncWait(episodes.first()).isEmpty());
    // The spacing of the loads' starts is the table watch's; see its own test.
    QList<int> sizes;
    QObject::connect(&episodes, &StreamProviderBase::valueChanged, [&] { sizes << int(episodes.value()->size()); });
    for (int i = 0; i < 100; ++i) {
        LibraryEpisode e = episodeRow(i);
        syncWait(s.db->upsertLibraryEpisode(e));
    }
    spinUntil([&] { return !sizes.isEmpty() && sizes.last() == 100; });
    spin(300);
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.last(), 100);
    EXPECT_LE(sizes.size(), 15) << "a few reloads, not one per save";

    // An update of an id that no row has changes nothing and reloads nothing.
    const qsizetype before = sizes.size();
    LibraryEpisode ghost = episodeRow(1000);
    ghost.id = 999999;
    syncWait(s.db->upsertLibraryEpisode(ghost));
    spin(300);
    EXPECT_EQ(sizes.size(), before);

    // A clear with rows present empties the list after the wait.
    EXPECT_EQ(syncWait(s.db->deleteAllLibraryEpisodes()), 100);
    spinUntil([&] { return sizes.last() == 0; });
    EXPECT_EQ(sizes.last(), 0);
}

TEST(DatabaseProviders, ReloadsKeepTheBusyWaitWhileWorkRunsAndCatchUpWhenScansEnd)
{
    Scope s({std::chrono::milliseconds(700), std::chrono::milliseconds(50)});
    bool busy = true;
    s.providers.backgroundActivity().setBusyCheck([&] { return busy; });
    auto& episodes = s.providers.libraryEpisodes();
    syncWait(episodes.first());
    LoadStarts starts;
    QObject::connect(&episodes, &StreamProviderBase::valueChanged, [&] { starts.at << starts.clock.elapsed(); });
    for (int round = 0; round < 2; ++round) {
        LibraryEpisode e = episodeRow(round);
        syncWait(s.db->upsertLibraryEpisode(e));
        spinUntil([&] { return starts.at.size() == round + 1; }, 3000);
    }
    ASSERT_EQ(starts.at.size(), 2);
    EXPECT_GE(starts.at[1] - starts.at[0], 650);

    // The end of a scan moves a scheduled reload up to the idle wait, even
    // while a background job still runs.
    LibraryEpisode e = episodeRow(7);
    syncWait(s.db->upsertLibraryEpisode(e));
    spin(100);
    starts.clock.restart();
    s.providers.backgroundActivity().announceScansEnded();
    spinUntil([&] { return episodes.value()->size() == 3; }, 3000);
    EXPECT_EQ(episodes.value()->size(), 3);
    EXPECT_LT(starts.clock.elapsed(), 400);
}

TEST(DatabaseProviders, AFailedLoadIsDeliveredAndTheStreamStaysOpen)
{
    Scope s;
    auto& movies = s.providers.libraryMovies();
    syncWait(movies.first());
    QStringList errors;
    QObject::connect(&movies, &StreamProviderBase::errorReported, [&](const QString& e) { errors << e; });
    syncWait(s.db->runStatement(QStringLiteral("ALTER TABLE library_movies RENAME TO library_movies_away")));
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    spinUntil([&] { return !errors.isEmpty(); });
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(movies.lastError());

    syncWait(s.db->runStatement(QStringLiteral("ALTER TABLE library_movies_away RENAME TO library_movies")));
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    spinUntil([&] { return !movies.lastError(); });
    EXPECT_FALSE(movies.lastError());
    EXPECT_TRUE(movies.value()->isEmpty());

    // Once disposed, the provider hears no more changes.
    int values = 0;
    QObject::connect(&movies, &StreamProviderBase::valueChanged, [&] { ++values; });
    movies.dispose();
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    spin(300);
    EXPECT_EQ(values, 0);
}

TEST(DatabaseProviders, FutureValuesAreKeptUntilInvalidated)
{
    Scope s;
    StatsSnapshotRow snap;
    snap.date = QDateTime::fromSecsSinceEpoch(1000);
    syncWait(s.db->upsertStatsSnapshot(snap));
    EXPECT_EQ(syncWait(s.providers.statsSnapshots().read()).size(), 1);
    StatsSnapshotRow second;
    second.date = QDateTime::fromSecsSinceEpoch(2000);
    syncWait(s.db->upsertStatsSnapshot(second));
    EXPECT_EQ(syncWait(s.providers.statsSnapshots().read()).size(), 1) << "no table is watched";
    s.providers.statsSnapshots().invalidate();
    EXPECT_EQ(syncWait(s.providers.statsSnapshots().read()).size(), 2);

    // The library changes are computed off the interface thread from the snapshot batches.
    for (int batch = 1; batch <= 2; ++batch)
        syncWait(s.db->runStatement(QStringLiteral("INSERT INTO library_snapshot_entries (batch_id, captured_at, "
                                                   "file_path, item_kind, file_size) VALUES (%1, %1, '/f%1', "
                                                   "'episode', 1)")
                                        .arg(batch)));
    const LibraryDiff diff = syncWait(s.providers.libraryChanges().read());
    EXPECT_EQ(diff.added.size(), 1);
    EXPECT_EQ(diff.removed.size(), 1);
    EXPECT_THROW(syncWait(s.providers.statsSummary().read()), ServiceUnavailable);
}

TEST(DatabaseProviders, PathSetsOfFlaggedAudioAndShrinkCandidates)
{
    Scope s;
    auto& flagged = s.providers.audioFlaggedPaths();
    EXPECT_TRUE(syncWait(flagged.first()).isEmpty());
    addReport(*s.db, QStringLiteral("/a.mkv"), QStringLiteral("strong"), false);
    addReport(*s.db, QStringLiteral("/quiet.mkv"), QStringLiteral("none"), false);
    addReport(*s.db, QStringLiteral("/hidden.mkv"), QStringLiteral("severe"), true);
    spinUntil([&] { return !flagged.value()->isEmpty(); });
    EXPECT_EQ(*flagged.value(), QSet<QString>{QStringLiteral("/a.mkv")});

    auto& shrink = s.providers.shrinkCandidatePaths();
    EXPECT_TRUE(syncWait(shrink.first()).isEmpty());
    s.providers.transcodeAnalysis().setEstimates({{QStringLiteral("/big.mkv"), false, 1000},
                                                  {QStringLiteral("/meh.mkv"), true, 1000},
                                                  {QStringLiteral("/same.mkv"), false, 0}});
    EXPECT_EQ(*shrink.value(), QSet<QString>{QStringLiteral("/big.mkv")});
}

TEST(DatabaseProviders, MetadataClientStartsInItsInitialState)
{
    Scope s;
    MetadataProxyClient& client = s.providers.metadataProxyClient();
    EXPECT_EQ(&client, &s.providers.metadataProxyClient());
    EXPECT_EQ(client.titleLanguage(), QStringLiteral("eng"));
    EXPECT_FALSE(client.preferOriginalTitles());
    EXPECT_EQ(client.health().state, ProxyHealth::State::healthy);
    EXPECT_EQ(client.failureCount(), 0);
    EXPECT_EQ(client.cachedAnswerCount(), 0);
    EXPECT_FALSE(client.requestInFlight());

    int heard = 0;
    QObject::connect(&client, &MetadataProxyClient::changes, [&] { ++heard; });
    client.timer().start(60000);
    s.providers.dispose();
    EXPECT_TRUE(client.isDisposed());
    EXPECT_FALSE(client.isTimerRunning());
    client.setTitleLanguage(QStringLiteral("deu"));
    EXPECT_EQ(heard, 0) << "the change stream is closed";
}

TEST(DatabaseProviders, TheRootScopeHoldsTheOneDatabaseOnceInstalled)
{
    PlainProvider<std::shared_ptr<AppDatabase>>& provider = databaseProvider();
    EXPECT_EQ(&provider, &DatabaseProviders::root().database);
    ASSERT_FALSE(provider.hasValue());
    EXPECT_THROW((void)provider.read(), ProviderNotReady);
    dbtest::StartupDatabase db;
    auto shared = std::shared_ptr<AppDatabase>(db.database.get(), [](AppDatabase*) {});
    DatabaseProviders::root().database.install(shared);
    EXPECT_EQ(databaseProvider().read().get(), db.database.get());
    DatabaseProviders::root().dispose();
    DatabaseProviders::root().database.uninstall();
}
