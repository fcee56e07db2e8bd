// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/TableWatch.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/ManualWatchClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace {

using dbtest::spinUntil;

// Checks when a watched query reloads after its table changes, how busy work delays that, and on
// which thread a replaced value is freed. Each test connects its handlers before start, so the
// first load is counted too, waits for that load, then writes to the database and waits for what
// should follow. Loads finish asynchronously, so results are checked after spinUntil or
// drainPendingWork has let outstanding work run. The helper root gives a library root whose path
// depends on the number, so different numbers make different rows.
LibraryRoot root(int i)
{
    LibraryRoot r;
    r.path = QStringLiteral("/r/%1").arg(i);
    r.type = QStringLiteral("TV");
    return r;
}

}  // namespace

TEST(TableWatch, BurstsOfChangesGiveFewRateLimitedReloads)
{
    dbtest::StartupDatabase db;
    syncWait(db->runStatement(QStringLiteral("SELECT 1")));  // the worker runs: loads go to pool threads
    // The first duration is the wait while busy, the second the wait when idle. No busy check is
    // passed, so the 150 ms wait spaces the loads here.
    WatchedRows<LibraryRoot> roots(*db, {}, {std::chrono::milliseconds(1000), std::chrono::milliseconds(150)});
    QList<qint64> starts;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&roots.watch(), &TableWatch::loadStarted, [&] { starts << clock.elapsed(); });
    int loaded = 0;
    QObject::connect(&roots.watch(), &TableWatch::loaded, [&] { ++loaded; });
    roots.start();
    spinUntil([&] { return loaded >= 1; });
    // Each write is waited for before the next begins, so the watch faces 100 separate changes and
    // not one large one.
    for (int i = 0; i < 100; ++i) {
        LibraryRoot r = root(i);
        syncWait(db->upsertLibraryRoot(r));
    }
    // Waits for the rows and not for a number of loads, because how many loads the burst needs
    // depends on how fast the machine writes.
    spinUntil([&] { return roots.rows().size() == 100; }, 30000);
    EXPECT_EQ(roots.rows().size(), 100);
    // With 150 ms between starts, a thirteenth load could begin no sooner than 12 * 150 = 1800 ms
    // after the first. The lower bound asks for at least one reload after the initial load.
    EXPECT_LE(roots.watch().loadCount(), 12);
    EXPECT_GE(roots.watch().loadCount(), 2);
    for (qsizetype i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 149) << "loads " << i - 1 << " and " << i;

    // An update that changes nothing raises no notice and no reload.
    test::drainPendingWork();
    // Read after the drain, so a late reload from the burst is not blamed on the update below.
    const int before = roots.watch().loadCount();
    dbtest::ChangeNotices notices(*db);
    LibraryRoot ghost = root(1000);
    // None of the 100 stored rows has this id, so the update matches nothing.
    ghost.id = 99999;
    syncWait(db->upsertLibraryRoot(ghost));
    test::drainPendingWork();
    EXPECT_TRUE(notices.take().isEmpty());
    EXPECT_EQ(roots.watch().loadCount(), before);
}

TEST(TableWatch, BusyWaitAppliesWhileBackgroundWorkRuns)
{
    dbtest::StartupDatabase db;
    bool busy = true;
    // Time moves only when the test advances this clock, so the 60-second busy wait costs no real
    // time and cannot run out by itself.
    auto clock = std::make_shared<test::ManualWatchClock>();
    WatchedRows<LibraryRoot> roots(*db, [&] { return busy; },
                                   {std::chrono::milliseconds(60000), std::chrono::milliseconds(50), clock});
    int loaded = 0;
    QObject::connect(&roots.watch(), &TableWatch::loaded, [&] { ++loaded; });
    roots.start();
    spinUntil([&] { return loaded >= 1; });
    LibraryRoot r = root(1);
    syncWait(db->upsertLibraryRoot(r));
    // Lets the change notice reach the watch before the clock moves. If the wait began only after
    // the advance, the checks below would prove nothing.
    test::drainPendingWork();
    clock->advance(std::chrono::milliseconds(1000));  // well past the idle wait
    test::drainPendingWork();
    EXPECT_TRUE(roots.rows().isEmpty()) << "the busy wait has not passed";
    EXPECT_EQ(loaded, 1);
    busy = false;
    // Setting the flag does not notify the watch; this call does. It has to come before the
    // advance, so that the 50 ms are counted against the idle wait.
    roots.watch().busyEnded();
    clock->advance(std::chrono::milliseconds(50));
    spinUntil([&] { return roots.rows().size() == 1; }, 30000);
    EXPECT_EQ(roots.rows().size(), 1);
}

// Named, not anonymous: a coroutine frame holds it.
namespace table_watch_test {
// Atomic because the destructor writes it on one thread while the test polls it from another.
std::atomic<QThread*> g_freedOn{nullptr};
// The destructor is the probe: it runs when the last shared_ptr lets go, on whichever thread that
// happens.
struct RecordsWhereItIsFreed {
    ~RecordsWhereItIsFreed() { g_freedOn = QThread::currentThread(); }
};
}  // namespace table_watch_test
using table_watch_test::g_freedOn;
using table_watch_test::RecordsWhereItIsFreed;

// A reload's previous value may be 100,000 rows: once the holders that
// copied it have taken the new one, it is freed on a pool thread.
TEST(TableWatch, ThePreviousValueIsFreedOffTheInterfaceThread)
{
    dbtest::StartupDatabase db;
    using Value = std::shared_ptr<RecordsWhereItIsFreed>;
    WatchedValue<Value> watched(
        *db, db::tables::libraryRoots,
        [](AppDatabase&) -> QCoro::Task<Value> { co_return std::make_shared<RecordsWhereItIsFreed>(); }, {},
        {std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
    Value viewCopy;  // what a view keeps of the value
    int loaded = 0;
    QObject::connect(&watched.watch(), &TableWatch::loaded, [&] {
        // Taking the new value drops the hold on the earlier one. Without this the first object
        // would stay alive until the test ends, and the wait for its release would time out.
        viewCopy = watched.value();
        ++loaded;
    });
    watched.start();
    spinUntil([&] { return loaded >= 1; }, 30000);
    ASSERT_EQ(loaded, 1);
    // The first load replaced an empty pointer, so nothing may have been freed yet; a thread
    // recorded later then belongs to the first loaded object.
    ASSERT_EQ(g_freedOn.load(), nullptr);
    LibraryRoot r = root(1);
    syncWait(db->upsertLibraryRoot(r));
    // Waits for the release itself, which may come after the load has been announced.
    spinUntil([&] { return g_freedOn.load() != nullptr; }, 30000);
    EXPECT_EQ(loaded, 2);
    ASSERT_NE(g_freedOn.load(), nullptr);
    EXPECT_NE(g_freedOn.load(), QThread::currentThread());
}

TEST(TableWatch, FlaggedReportsFollowTheirTable)
{
    dbtest::StartupDatabase db;
    AudioBalanceReportStore store(*db);
    auto flagged = store.watchFlaggedReports();
    int loaded = 0;
    QObject::connect(&flagged->watch(), &TableWatch::loaded, [&] { ++loaded; });
    flagged->start();
    spinUntil([&] { return loaded >= 1; });
    EXPECT_TRUE(flagged->value().isEmpty());
    // The TableUpdate handed over with the SQL names the changed table and the kind of change for
    // the watchers. Severity 'strong' makes the row a flagged one.
    syncWait(db->execute(QStringLiteral("INSERT INTO audio_balance_reports (audio_path, report_json, severity, "
                                        "measured_at) VALUES ('/a', '{}', 'strong', 1)"),
                         {}, TableUpdate{QStringLiteral("audio_balance_reports"), UpdateKind::Insert}));
    spinUntil([&] { return flagged->value().size() == 1; });
    ASSERT_EQ(flagged->value().size(), 1);
    EXPECT_EQ(flagged->value()[0].audioPath, QStringLiteral("/a"));
}
