// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/state/DatabaseProviders.h"
#include "core/work/PoolRun.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/database/state/CountingSummaryLoader.h"
#include "tests/support/ManualWatchClock.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace providers_state_test {

// The loads are awaited themselves; the bound only ends a failing test.
template <class F>
void waitFor(F done, int ms = 60000)
{
    dbtest::spinUntil(std::move(done), ms);
}

// Reloads fall due only when the test moves this clock.
using test::ManualWatchClock;

// Rows differ by path, so saving episodes with different numbers adds separate rows instead of
// overwriting one.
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
    // The statement is plain text, so the notice that tells listeners which table changed is
    // handed over along with it.
    syncWait(db.execute(QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, severity, "
                                       "suppressed, measured_at) VALUES (?, '{}', ?, ?, 1)"),
                        std::move(args), TableUpdate{QStringLiteral("audio_balance_reports"), UpdateKind::Insert}));
}

using std::chrono::milliseconds;

// A scope over a started test database whose row waits run on a clock the
// test moves.
struct Scope {
    explicit Scope(milliseconds busy = milliseconds(600), milliseconds idle = milliseconds(120))
    {
        syncWait(db->runStatement(QStringLiteral("SELECT 1")));  // the worker runs: loads go to pool threads
        // The deleter does nothing because db keeps ownership; a normal shared_ptr would delete
        // the database a second time.
        providers.database.install(std::shared_ptr<AppDatabase>(db.database.get(), [](AppDatabase*) {}));
        providers.setRowWaits({busy, idle, clock});
    }
    // Runs before the members are destroyed, so the providers let go while the database, the clock
    // and the summary loader still exist.
    ~Scope() { providers.dispose(); }
    // Order matters here: members are destroyed from the last to the first, so providers goes
    // before the loader it was given and before the database it reads.
    dbtest::StartupDatabase db;
    std::shared_ptr<ManualWatchClock> clock = std::make_shared<ManualWatchClock>(milliseconds(1'000'000));
    test::CountingSummaryLoader summaries;
    DatabaseProviders providers{summaries};
};

}  // namespace providers_state_test

using namespace providers_state_test;

TEST(DatabaseProviders, NothingWorksBeforeTheDatabaseIsInstalled)
{
    test::CountingSummaryLoader summaries;
    DatabaseProviders scope(summaries);
    // The kind of failure depends on the way in: reading the database or a future value reports
    // ProviderNotReady, while waiting for a stream's first value reports ProviderLoadFailed.
    EXPECT_THROW((void)scope.database.read(), ProviderNotReady);
    EXPECT_THROW(syncWait(scope.libraryEpisodes().first()), ProviderLoadFailed);
    EXPECT_THROW(syncWait(scope.statsSnapshots().read()), ProviderNotReady);
    EXPECT_THROW(scope.metadataProxyClient(), ProviderNotReady);
}

TEST(DatabaseProviders, EpisodeListFollowsBurstsOfSavesAtTheIdleWait)
{
    Scope s;
    auto& episodes = s.providers.libraryEpisodes();
    // Taking the first value also sets the start from which the wait for the next reload is
    // counted.
    EXPECT_TRUE(syncWait(episodes.first()).isEmpty());
    QList<int> sizes;
    QObject::connect(&episodes, &StreamProviderBase::valueChanged, [&] { sizes << int(episodes.value()->size()); });
    for (int i = 0; i < 100; ++i) {
        LibraryEpisode e = episodeRow(i);
        syncWait(s.db->upsertLibraryEpisode(e));
    }
    // The whole burst waits for one reload, due the idle wait after the last load began.
    EXPECT_EQ(s.clock->nextDue(), milliseconds(120));
    // Tests both sides of the limit: at 119 ms nothing may have been delivered, and one more
    // millisecond makes the reload due.
    s.clock->advance(milliseconds(119));
    EXPECT_TRUE(sizes.isEmpty());
    s.clock->advance(milliseconds(1));
    waitFor([&] { return !sizes.isEmpty(); });
    EXPECT_EQ(sizes, QList<int>{100});
    // One reload has covered all hundred saves, so none is left over.
    EXPECT_EQ(s.clock->nextDue(), std::nullopt);

    // An update of an id that no row has changes nothing and reloads nothing.
    LibraryEpisode ghost = episodeRow(1000);
    ghost.id = 999999;
    syncWait(s.db->upsertLibraryEpisode(ghost));
    EXPECT_EQ(s.clock->nextDue(), std::nullopt);

    // A clear with rows present empties the list after the wait.
    EXPECT_EQ(syncWait(s.db->deleteAllLibraryEpisodes()), 100);
    // Checked before the next line dereferences it.
    ASSERT_TRUE(s.clock->nextDue());
    s.clock->advance(*s.clock->nextDue());
    waitFor([&] { return sizes.size() == 2; });
    EXPECT_EQ(sizes, (QList<int>{100, 0}));
}

TEST(DatabaseProviders, ReloadsKeepTheBusyWaitWhileWorkRunsAndCatchUpWhenScansEnd)
{
    // The two waits are far apart, so the remaining time shows which of them is in force.
    Scope s(milliseconds(700), milliseconds(50));
    bool busy = true;
    // busy stays true to the end, so the later switch to the idle wait can only come from the
    // announcement that scans have ended.
    s.providers.backgroundActivity().setBusyCheck([&] { return busy; });
    auto& episodes = s.providers.libraryEpisodes();
    syncWait(episodes.first());
    int values = 0;
    QObject::connect(&episodes, &StreamProviderBase::valueChanged, [&] { ++values; });
    for (int round = 0; round < 2; ++round) {
        LibraryEpisode e = episodeRow(round);
        syncWait(s.db->upsertLibraryEpisode(e));
        // Each round sees the full 700 ms again, because the clock has not moved since the last
        // load began.
        EXPECT_EQ(s.clock->nextDue(), milliseconds(700)) << "round " << round;
        s.clock->advance(milliseconds(700));
        waitFor([&] { return values == round + 1; });
        ASSERT_EQ(values, round + 1);
    }

    // The end of a scan moves a scheduled reload up to the idle wait, even
    // while a background job still runs; the wait counts from the last load's start.
    LibraryEpisode e = episodeRow(7);
    syncWait(s.db->upsertLibraryEpisode(e));
    s.clock->advance(milliseconds(20));
    // 20 of the 700 ms have passed, which leaves 680.
    EXPECT_EQ(s.clock->nextDue(), milliseconds(680));
    s.providers.backgroundActivity().announceScansEnded();
    // Counted from the same load start, the idle wait of 50 ms has 30 left. Counting from the
    // announcement would give 50.
    EXPECT_EQ(s.clock->nextDue(), milliseconds(30));
    s.clock->advance(milliseconds(30));
    // Episodes 0 and 1 from the rounds and episode 7 make three rows.
    waitFor([&] { return episodes.value()->size() == 3; });
    EXPECT_EQ(episodes.value()->size(), 3);
}

TEST(DatabaseProviders, AFailedLoadIsDeliveredAndTheStreamStaysOpen)
{
    Scope s;
    auto& movies = s.providers.libraryMovies();
    syncWait(movies.first());
    QStringList errors;
    QObject::connect(&movies, &StreamProviderBase::errorReported, [&](const QString& e) { errors << e; });
    // With the table renamed, the next load's query fails, while the provider itself has already
    // loaded once and is open.
    syncWait(s.db->runStatement(QStringLiteral("ALTER TABLE library_movies RENAME TO library_movies_away")));
    // The notice is sent by hand to make a reload due without saving a row.
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    s.clock->advance(milliseconds(120));
    waitFor([&] { return !errors.isEmpty(); });
    ASSERT_EQ(errors.size(), 1);
    // The error stays readable after the signal, until a later load succeeds.
    EXPECT_TRUE(movies.lastError());

    syncWait(s.db->runStatement(QStringLiteral("ALTER TABLE library_movies_away RENAME TO library_movies")));
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    s.clock->advance(milliseconds(120));
    // A load that works clears the error, which shows that the failure did not end the stream.
    waitFor([&] { return !movies.lastError(); });
    EXPECT_FALSE(movies.lastError());
    EXPECT_TRUE(movies.value()->isEmpty());

    // Once disposed, the provider hears no more changes.
    int values = 0;
    QObject::connect(&movies, &StreamProviderBase::valueChanged, [&] { ++values; });
    movies.dispose();
    s.db->notifyTableUpdates({TableUpdate{QStringLiteral("library_movies"), UpdateKind::Insert}});
    EXPECT_EQ(s.clock->nextDue(), std::nullopt) << "no reload is scheduled";
    // Moves past the wait and handles pending events, so that a reload started in spite of dispose
    // would have its chance to show up.
    s.clock->advance(milliseconds(120));
    QCoreApplication::processEvents();
    EXPECT_EQ(values, 0);
}

TEST(DatabaseProviders, FutureValuesAreKeptUntilInvalidated)
{
    Scope s;
    StatsSnapshotRow snap;
    snap.date = QDateTime::fromSecsSinceEpoch(1000);
    syncWait(s.db->upsertStatsSnapshot(snap));
    // This read stores the one-row result that the next read has to return unchanged.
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
    // Batch 1 holds only /f1 and batch 2 only /f2, so going from the first to the second, one file
    // was added and one removed.
    const LibraryDiff diff = syncWait(s.providers.libraryChanges().read());
    EXPECT_EQ(diff.added.size(), 1);
    EXPECT_EQ(diff.removed.size(), 1);

    // The summary is the given loader's, built once until invalidated.
    EXPECT_EQ(syncWait(s.providers.statsSummary().read()), nullptr);
    // A null summary is kept like any other value, so this second read does not build again and
    // loads stays at 1.
    syncWait(s.providers.statsSummary().read());
    EXPECT_EQ(s.summaries.loads, 1);
    s.providers.statsSummary().invalidate();
    syncWait(s.providers.statsSummary().read());
    EXPECT_EQ(s.summaries.loads, 2);
}

TEST(DatabaseProviders, PathSetsOfFlaggedAudioAndShrinkCandidates)
{
    Scope s;
    auto& flagged = s.providers.audioFlaggedPaths();
    EXPECT_TRUE(syncWait(flagged.first()).isEmpty());
    addReport(*s.db, QStringLiteral("/a.mkv"), QStringLiteral("strong"), false);
    addReport(*s.db, QStringLiteral("/quiet.mkv"), QStringLiteral("none"), false);
    addReport(*s.db, QStringLiteral("/hidden.mkv"), QStringLiteral("severe"), true);
    // The clock is not moved anywhere in this test, so this set has to follow the inserts without
    // the row waits. The report with severity "none" and the suppressed one must stay out.
    waitFor([&] { return !flagged.value()->isEmpty(); });
    EXPECT_EQ(*flagged.value(), QSet<QString>{QStringLiteral("/a.mkv")});

    auto& shrink = s.providers.shrinkCandidatePaths();
    EXPECT_TRUE(syncWait(shrink.first()).isEmpty());
    // The path is turned into a QString inside the call, so the temporary text that qPrintable
    // gives below lives long enough.
    const auto estimate = [](const char* path, bool notWorthwhile, qint64 savings) {
        db::FileSavingsEstimate e;
        e.filePath = QString::fromLatin1(path);
        e.notWorthwhile = notWorthwhile;
        e.estimatedSavingsBytes = savings;
        return e;
    };
    // Only /big.mkv qualifies: /meh.mkv is marked as not worthwhile, and /same.mkv would save 0
    // bytes.
    s.providers.transcodeAnalysis().setEstimates(
        {estimate("/big.mkv", false, 1000), estimate("/meh.mkv", true, 1000), estimate("/same.mkv", false, 0)});
    // Read without waiting: a set this small is already complete when setEstimates returns.
    EXPECT_EQ(*shrink.value(), QSet<QString>{QStringLiteral("/big.mkv")});

    // A large library's set is built off the interface thread. Two results in
    // a row: the first, larger one ends after the second has started and
    // must not replace it.
    QList<QSet<QString>> delivered;
    // Connected after the small set was delivered, so the list records only what the two large
    // results bring.
    QObject::connect(&shrink, &StreamProviderBase::valueChanged, &shrink, [&] { delivered << *shrink.value(); });
    QList<db::FileSavingsEstimate> earlier;
    for (int i = 0; i < 40000; ++i)
        earlier << estimate(qPrintable(QStringLiteral("/old/%1.mkv").arg(i)), false, 1000);
    QList<db::FileSavingsEstimate> later;
    QSet<QString> wanted;
    // Every third estimate is marked as not worthwhile, so 2000 of the 3000 paths are wanted.
    for (int i = 0; i < 3000; ++i) {
        const QString path = QStringLiteral("/new/%1.mkv").arg(i);
        later << estimate(qPrintable(path), i % 3 == 0, 1000);
        if (i % 3 != 0)
            wanted.insert(path);
    }
    // No events are handled between the two calls, so the second result arrives before the first
    // could be delivered.
    s.providers.transcodeAnalysis().setEstimates(earlier);
    s.providers.transcodeAnalysis().setEstimates(later);
    waitFor([&] { return *shrink.value() == wanted; });
    // The wanted set may be in place while the larger job is still running. Waiting for the pool
    // and then handling events gives its late result the chance to arrive before the final checks.
    workPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(*shrink.value(), wanted);
    // Exactly one delivery: the outdated set may not appear even for a moment, which the final
    // value alone would not show.
    EXPECT_EQ(delivered, QList<QSet<QString>>{wanted});
}
