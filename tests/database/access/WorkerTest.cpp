// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/AppDatabase.h"
#include "core/work/PoolRun.h"
#include "database/access/Preflight.h"
#include "database/sqlite/SqlText.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace pel;
using namespace pel::db;

namespace {

// Exercises the lazily opened database from outside: the first statement opens the encrypted file
// and starts a worker thread, later statements go to that worker, and close ends it. Many tests
// use a small scratch table, whose row order shows in which order the worker took the statements.
// Where timing matters, a promise or an atomic flag holds one side still until the test has set up
// the other, so those cases rest on a known order. Some also turn this thread's event loop by
// hand, because a waiting coroutine of this thread resumes through it.
QCoro::Task<> createScratch(AppDatabase& db)
{
    co_await db.runStatement(
        QString::fromLatin1("CREATE TABLE IF NOT EXISTS scratch (id INTEGER PRIMARY KEY, who TEXT)"));
}

// Awaits each insert before sending the next, so one caller's rows keep their order while another
// caller's may fall between them. `who` is taken by value because the coroutine frame must own it
// across the suspensions; `db` is a reference and has to outlive the task.
QCoro::Task<> insertMany(AppDatabase& db, QString who, int n)
{
    for (int i = 0; i < n; ++i) {
        Values args;
        args.push_back(Value(who));
        co_await db.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES (?)"), std::move(args));
    }
}

// SQLite hands out growing ids for the INTEGER PRIMARY KEY, so ordering by id gives the order in
// which the inserts ran.
QStringList whoInOrder(AppDatabase& db)
{
    QStringList out;
    for (const auto& row : syncWait(db.select(QStringLiteral("SELECT who FROM scratch ORDER BY id"))).rows)
        out << row[0].text();
    return out;
}

}  // namespace

TEST(DatabaseWorker, NewFileOpensEncryptedOnTheWorkerAtVersion54)
{
    dbtest::StartupDatabase db;
    // Building the object opens nothing; the worker appears with the first piece of work sent to
    // it.
    EXPECT_FALSE(db->connection()->runningWorker());
    const auto mainThread = std::this_thread::get_id();
    std::function<bool(SqliteConnection&)> probe = [mainThread](SqliteConnection&) {
        return std::this_thread::get_id() != mainThread;
    };
    EXPECT_TRUE(syncWait(db->onWorker(std::move(probe))));
    EXPECT_TRUE(db->connection()->runningWorker());
    const auto version = syncWait(db->select(QStringLiteral("PRAGMA user_version")));
    EXPECT_EQ(version.rows[0][0].integer(), 54);
    // SQLite's own tables, such as sqlite_sequence, are left out of the count, so 47 stands for
    // the schema's tables alone. A table added to the schema changes this number.
    const auto tables =
        syncWait(db->select(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                           "AND name NOT LIKE 'sqlite_%'")));
    EXPECT_EQ(tables.rows[0][0].integer(), 47);
    EXPECT_FALSE(isPlaintextSqliteFile(db.path()));
    // The one entry is the key made for the new file, stored so that a later start can open it
    // again.
    EXPECT_EQ(db.store.entries().size(), 1);
    db->close();
    EXPECT_FALSE(db->connection()->runningWorker());
    // A closed database refuses the statement rather than opening the file a second time.
    EXPECT_THROW(syncWait(db->runStatement(QStringLiteral("SELECT 1"))), DbClosedError);
}

TEST(DatabaseWorker, NoKeyWithAnEncryptedFileFailsTheFirstStatementAndStartsNothing)
{
    dbtest::StartupDatabase db;
    QDir().mkpath(db.dir.filePath(QStringLiteral("app")));
    dbtest::makeEncryptedDatabase(db.path(), keyHex(QByteArray(32, '\x05')));
    EXPECT_THROW(syncWait(db->runStatement(QStringLiteral("SELECT 1"))), DbKeyUnavailableException);
    EXPECT_FALSE(db->connection()->runningWorker());
    // The store must stay empty: a freshly made key could not open the file that is already there,
    // and storing one would hide that the right key is lacking.
    EXPECT_TRUE(db.store.entries().isEmpty());
}

TEST(DatabaseWorker, WrongKeyFailsAtTheFirstRead)
{
    dbtest::StartupDatabase db;
    QDir().mkpath(db.dir.filePath(QStringLiteral("app")));
    dbtest::makeEncryptedDatabase(db.path(), keyHex(QByteArray(32, '\x05')));
    // The stored key is well formed but differs from the one the file was made with, so the
    // failure comes from reading the file and not from decoding the key.
    syncWait(db.store.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x06').toBase64())));
    try {
        syncWait(db->runStatement(QStringLiteral("SELECT 1")));
        // Without this line the test would pass if the statement succeeded, since the checks below
        // run just in the handler.
        FAIL();
    } catch (const DbError& e) {
        // SQLite keeps the primary result code in the low byte of an extended one, so the mask
        // makes the check hold for either form.
        EXPECT_EQ(e.code() & 0xff, 26) << "SQLITE_NOTADB";
        // The key's bytes in hex would begin with 0606, so this catches a message that prints the
        // key.
        EXPECT_FALSE(e.message().contains(QStringLiteral("0606")));
    }
    EXPECT_FALSE(db->connection()->runningWorker());
}

TEST(DatabaseWorker, RunOffMainIsolateIsInlineUntilTheWorkerRunsThenUsesShortLivedObjects)
{
    dbtest::StartupDatabase db;
    const auto mainThread = std::this_thread::get_id();
    // Answers true when the work ran on this thread and with a lasting object. createScratch
    // awaits a statement and so starts the worker within the first call, which means the choice to
    // run inline was made before the worker existed.
    std::function<QCoro::Task<bool>(AppDatabase&)> where = [mainThread](AppDatabase& d) -> QCoro::Task<bool> {
        co_await createScratch(d);
        co_return std::this_thread::get_id() == mainThread && !d.connection()->isShortLived();
    };
    EXPECT_TRUE(syncWait(db->runOffMainIsolate(where))) << "first call: inline with the start-up object";
    ASSERT_TRUE(db->connection()->runningWorker());
    EXPECT_FALSE(syncWait(db->runOffMainIsolate(where))) << "later calls: a pool thread";

    // The failing statement ends the computation while its short-lived object is in use, so that
    // object is closed on the error path. The error must reach the caller and the shared worker
    // must go on.
    std::function<QCoro::Task<int>(AppDatabase&)> failing = [](AppDatabase& d) -> QCoro::Task<int> {
        co_await d.runStatement(QString::fromLatin1("INSERT INTO no_such_table VALUES (1)"));
        co_return 1;
    };
    EXPECT_THROW(syncWait(db->runOffMainIsolate(failing)), DbError);
    EXPECT_TRUE(db->connection()->runningWorker()) << "closing a short-lived object leaves the worker running";
    EXPECT_NO_THROW(syncWait(db->runStatement(QStringLiteral("SELECT 1"))));
}

// With two libraries open in one process, each database's off-thread work
// reads its own file, whichever opened last.
TEST(DatabaseWorker, RunOffMainIsolateUsesItsOwnDatabaseWithTwoOpen)
{
    dbtest::StartupDatabase first;
    dbtest::StartupDatabase second;
    syncWait(createScratch(*first));
    syncWait(insertMany(*first, QStringLiteral("first"), 3));
    syncWait(createScratch(*second));
    syncWait(insertMany(*second, QStringLiteral("second"), 1));
    std::function<QCoro::Task<QStringList>(AppDatabase&)> read = [](AppDatabase& d) -> QCoro::Task<QStringList> {
        const auto result = co_await d.select(QStringLiteral("SELECT who FROM scratch ORDER BY id"));
        QStringList who;
        for (const auto& row : result.rows)
            who << row[0].text();
        co_return who;
    };
    // The second round reads each database again after the other was used in between, so an object
    // that followed the last one used would return the wrong rows.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(syncWait(first->runOffMainIsolate(read)), QStringList(3, QStringLiteral("first"))) << round;
        EXPECT_EQ(syncWait(second->runOffMainIsolate(read)), QStringList{QStringLiteral("second")}) << round;
    }
    second->close();
    EXPECT_EQ(syncWait(first->runOffMainIsolate(read)).size(), 3) << "the other's close leaves this one running";
}

// Isolate computations hold their thread while they wait on the worker: two
// of them must not take the work pool's two threads (as on two cores) from
// the file passes.
TEST(DatabaseWorker, WaitingIsolateComputationsLeaveTheWorkPoolFree)
{
    dbtest::StartupDatabase db;
    syncWait(db->runStatement(QStringLiteral("SELECT 1")));  // the worker runs: computations go off the thread
    QThreadPool* work = workPool();
    // The pool is shared by the whole process, so its size is remembered here and put back at the
    // end.
    const int threads = work->maxThreadCount();
    work->setMaxThreadCount(2);
    QPromise<void> gate;
    gate.start();
    const QFuture<void> opened = gate.future();
    std::atomic<int> waiting{0};
    std::function<QCoro::Task<int>(AppDatabase&)> wait = [opened, &waiting](AppDatabase& d) -> QCoro::Task<int> {
        ++waiting;
        // The local copy lives in the coroutine frame. The capture belongs to the lambda object,
        // and is const inside it.
        QFuture<void> until = opened;
        co_await until;
        co_await d.runStatement(QStringLiteral("SELECT 1"));
        co_return 1;
    };
    QCoro::Task<int> first = db->runOffMainIsolate(wait);
    QCoro::Task<int> second = db->runOffMainIsolate(wait);
    dbtest::spinUntil([&] { return waiting == 2; }, 10000);
    ASSERT_EQ(waiting, 2);
    // Two computations are parked now. Did they sit in this pool of two threads, this third job
    // would stay queued and the check below would fail.
    QFuture<int> fileWork = QtConcurrent::run(work, [] { return 7; });
    dbtest::spinUntil([&] { return fileWork.isFinished(); }, 10000);
    EXPECT_TRUE(fileWork.isFinished()) << "the work pool's threads are held by waiting computations";
    // Opened after the check, so that both computations were still waiting while the file work
    // ran.
    gate.finish();
    EXPECT_EQ(syncWait(std::move(first)) + syncWait(std::move(second)), 2);
    work->setMaxThreadCount(threads);
}

TEST(DatabaseWorker, ShortLivedObjectsInterleaveOnTheOneWorker)
{
    // The two jobs go in lockstep: each inserts its row for a step, then waits
    // until the other has inserted its row for that step. Were the worker to
    // run one object's statements to the end before taking the other's, the
    // first job would wait in vain, time out and fail the test.
    dbtest::StartupDatabase db;
    syncWait(createScratch(*db));
    ASSERT_TRUE(db->connection()->runningWorker());
    QThreadPool* pool = workPool();
    const int poolThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(poolThreads, 2));  // both jobs must run at once
    constexpr int steps = 20;
    // Held by shared pointer, so that the counters live as long as either job's lambda, whichever
    // thread drops it last.
    auto inserted = std::make_shared<std::array<std::atomic<int>, 2>>();
    auto gaveUp = std::make_shared<std::atomic<bool>>(false);
    auto job = [inserted, gaveUp](int me, QString who) {
        return std::function<QCoro::Task<int>(AppDatabase&)>(
            [inserted, gaveUp, me, who](AppDatabase& d) -> QCoro::Task<int> {
                std::atomic<int>& mine = (*inserted)[me];
                // The jobs are numbered 0 and 1, so 1 - me picks the other one's counter.
                const std::atomic<int>& theirs = (*inserted)[1 - me];
                for (int step = 1; step <= steps; ++step) {
                    co_await insertMany(d, who, 1);
                    // Stored after the insert has been awaited, so a counter of 3 means that three
                    // rows are in the table already.
                    mine.store(step);
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (theirs.load() < step) {
                        // The shared flag lets the second job stop as soon as the first has timed
                        // out, instead of waiting out its own five seconds.
                        if (gaveUp->load() || std::chrono::steady_clock::now() > deadline) {
                            gaveUp->store(true);
                            throw std::runtime_error(QStringLiteral("job %1 waited in vain at step %2 for the other "
                                                                    "job's row: the objects did not interleave")
                                                         .arg(who)
                                                         .arg(step)
                                                         .toStdString());
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // pacing: a bounded poll
                    }
                }
                co_return 0;
            });
    };
    auto a = db->runOffMainIsolate(job(0, QStringLiteral("a")));
    auto b = db->runOffMainIsolate(job(1, QStringLiteral("b")));
    QStringList failures;
    // Each task gets its own try block, so a failure in the first does not keep the second from
    // being awaited. Both have ended before the pool size is put back.
    for (auto* task : {&a, &b}) {
        try {
            syncWait(std::move(*task));
        } catch (const std::exception& e) {
            failures << QString::fromStdString(e.what());
        }
    }
    // Comes before the ASSERT lines, since a failing ASSERT leaves the test at once and would skip
    // it.
    pool->setMaxThreadCount(poolThreads);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    const QStringList order = whoInOrder(*db);
    ASSERT_EQ(order.size(), 2 * steps);
    // No job starts step k + 1 before both have written step k, so the rows fall into pairs: step
    // index 3 owns rows 6 and 7. Which of the two comes first is open, hence the sort.
    for (int step = 0; step < steps; ++step) {
        QStringList pair = order.mid(2 * step, 2);
        pair.sort();
        EXPECT_EQ(pair, (QStringList{"a", "b"})) << "rows of step " << step + 1 << " come one from each object";
    }
}

TEST(DatabaseWorker, TransactionKeepsOtherStatementsWaitingAndRollsBackOnFailure)
{
    dbtest::StartupDatabase db;
    syncWait(createScratch(*db));
    std::function<QCoro::Task<int>(AppDatabase&)> slow = [](AppDatabase& tx) -> QCoro::Task<int> {
        co_await tx.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES ('tx1')"));
        // The pause leaves the transaction open with nothing queued of its own, which is the
        // moment when another statement could slip in.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await tx.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES ('tx2')"));
        co_return 7;
    };
    // A QCoro task starts running when it is created, so the transaction is under way before
    // `other` is sent. Were the statement let in during the pause, the order would read tx1,
    // other, tx2.
    auto txTask = db->transaction(slow);
    auto other = db->execute(QStringLiteral("INSERT INTO scratch (who) VALUES ('other')"));
    EXPECT_EQ(syncWait(std::move(txTask)), 7);
    syncWait(std::move(other));
    EXPECT_EQ(whoInOrder(*db), (QStringList{"tx1", "tx2", "other"}));

    std::function<QCoro::Task<int>(AppDatabase&)> failing = [](AppDatabase& tx) -> QCoro::Task<int> {
        co_await tx.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES ('lost')"));
        throw std::runtime_error("stop");
    };
    // The exception thrown by the action reaches the caller with its own type, and the row 'lost'
    // is rolled back: the table still holds the three rows from above.
    EXPECT_THROW(syncWait(db->transaction(failing)), std::runtime_error);
    EXPECT_EQ(whoInOrder(*db).size(), 3);
}

TEST(DatabaseWorker, CloseDoesNotWaitForATransactionWhoseOwnerNeverComesBack)
{
    dbtest::StartupDatabase db;
    syncWait(createScratch(*db));
    // The owner waits for something that only comes after the close, as a
    // coroutine of a blocked interface thread would.
    auto never = std::make_shared<QPromise<void>>();
    never->start();
    QFuture<void> after = never->future();
    auto halfDone = std::make_shared<std::atomic<bool>>(false);
    std::function<QCoro::Task<int>(AppDatabase&)> stalled = [after, halfDone](AppDatabase& tx) -> QCoro::Task<int> {
        co_await tx.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES ('half')"));
        halfDone->store(true);
        QFuture<void> wait = after;
        co_await wait;
        co_await tx.execute(QString::fromLatin1("INSERT INTO scratch (who) VALUES ('rest')"));
        co_return 1;
    };
    auto txTask = db->transaction(stalled);
    // Sent while the transaction is open, so it has to wait its turn. The close must fail it as
    // closed rather than run it or leave it hanging.
    auto behind = db->execute(QStringLiteral("INSERT INTO scratch (who) VALUES ('behind')"));
    // The first half has reached the worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return halfDone->load(); }, 10000));

    QElapsedTimer closing;
    closing.start();
    // The close runs on a second thread and join blocks this one, so no event loop turns here and
    // the transaction's coroutine cannot move on meanwhile.
    std::thread closer([&db] { db->close(); });
    closer.join();
    EXPECT_LT(closing.elapsed(), 5000);
    EXPECT_THROW(syncWait(std::move(behind)), DbClosedError);
    // Lets the owner resume at last. Its next statement meets a closed database, so the task ends
    // with an error instead of staying suspended.
    never->finish();
    EXPECT_ANY_THROW(syncWait(std::move(txTask)));

    // The half-done transaction left nothing behind.
    db.reopen();
    // Neither 'half' nor 'behind' is in the file. The table itself is, because it was created
    // before the transaction began.
    EXPECT_EQ(whoInOrder(*db), QStringList());
}

TEST(DatabaseWorker, BatchesCommitTogetherAndAnnounceOnlyOnSuccess)
{
    dbtest::StartupDatabase db;
    syncWait(createScratch(*db));
    QList<QList<TableUpdate>> heard;
    // Declared after `heard`, so it is destroyed first and cuts the connection while the list that
    // the lambda writes to still exists.
    QObject context;
    QObject::connect(db->changeHub().get(), &TableChangeHub::changed, &context,
                     [&](const QList<TableUpdate>& u) { heard << u; });
    // An empty batch is accepted and announces nothing: the single signal counted at the end
    // belongs to the next batch.
    syncWait(db->batch([](WriteBatch&) {}));
    syncWait(db->batch([](WriteBatch& b) {
        for (int i = 0; i < 3; ++i)
            b.add(QStringLiteral("INSERT INTO scratch (who) VALUES (?)"), {Value(QStringLiteral("b"))},
                  {QStringLiteral("scratch"), UpdateKind::Insert});
        // The same SQL added three times is kept as one statement with three sets of arguments.
        EXPECT_EQ(b.statementCount(), 1);
        EXPECT_EQ(b.argumentSetCount(), 3);
    }));
    // The first insert is valid and the second names a table that does not exist. The whole batch
    // is undone, so no 'x' row stays and its update is not announced.
    EXPECT_THROW(syncWait(db->batch([](WriteBatch& b) {
                     b.add(QStringLiteral("INSERT INTO scratch (who) VALUES ('x')"), {},
                           {QStringLiteral("scratch"), UpdateKind::Insert});
                     b.add(QStringLiteral("INSERT INTO nowhere VALUES (1)"), {},
                           {QStringLiteral("nowhere"), UpdateKind::Insert});
                 })),
                 DbError);
    // Delivers signals that may still be queued; without it an unwanted announcement could arrive
    // after the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(whoInOrder(*db), (QStringList{"b", "b", "b"}));
    ASSERT_EQ(heard.size(), 1);
    // The three equal updates of the successful batch are merged into one.
    EXPECT_EQ(heard[0], (QList<TableUpdate>{{QStringLiteral("scratch"), UpdateKind::Insert}}));
}

TEST(DatabaseWorker, CloseDuringTheOpeningStopsTheWorkerItProduced)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("late.sqlite"));
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    QFuture<void> released = release->future();
    std::shared_ptr<DatabaseWorker> produced;
    LazyDatabaseConnection::Opener opener =
        [&produced, path,
         released](std::shared_ptr<TableChangeHub> hub) -> QCoro::Task<std::shared_ptr<DatabaseWorker>> {
        auto worker = std::make_shared<DatabaseWorker>(hub);
        DatabaseWorker::Opener open = [path](SqliteConnection& c) { c.open(path); };
        const auto started = co_await worker->start(std::move(open));
        if (started.error)
            std::rethrow_exception(started.error);
        // Set once the worker has opened its file, which tells the test that the opener is about
        // to park on the gate.
        produced = worker;
        QFuture<void> gate = released;
        co_await gate;  // close() runs while the opening has not returned yet
        co_return worker;
    };
    auto connection = std::make_shared<LazyDatabaseConnection>(std::move(opener));
    AppDatabase db(connection);
    auto pending = db.select(QStringLiteral("SELECT 1"));
    QElapsedTimer waited;
    waited.start();
    // The opener awaits the worker's start and resumes through this thread's event loop, so a
    // plain sleep would never see `produced` set. The time limit keeps a broken opening from
    // hanging the test.
    while (!produced && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    connection->close();
    // The opener now hands a running worker to a connection that is already closed. That
    // connection has to stop it and fail the pending statement.
    release->finish();
    EXPECT_THROW(syncWait(std::move(pending)), DbClosedError);
    ASSERT_TRUE(produced);
    EXPECT_FALSE(produced->isRunning());
    EXPECT_NE(connection->runningWorker(), produced);
}

// Closed while its worker runs the opening, and no event loop runs after: the
// opening's owner never resumes, so the close itself ends the worker rather
// than leave it running into the program's exit.
TEST(DatabaseWorker, CloseDuringTheOpeningEndsTheWorkerWithoutItsOwnerResuming)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.sqlite"));
    auto entered = std::make_shared<std::atomic<bool>>(false);
    // A std::promise, because the wait below blocks the worker thread itself; the other tests
    // suspend a coroutine instead.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::shared_ptr<DatabaseWorker> produced;
    LazyDatabaseConnection::Opener opener =
        [&produced, path, entered,
         opened](std::shared_ptr<TableChangeHub> hub) -> QCoro::Task<std::shared_ptr<DatabaseWorker>> {
        auto worker = std::make_shared<DatabaseWorker>(hub);
        // Set before the start, unlike in the test above, so that the worker can be reached while
        // its opening is still running.
        produced = worker;
        DatabaseWorker::Opener open = [path, entered, opened](SqliteConnection& c) {
            entered->store(true);
            opened.wait();  // a slow opening (key derivation, schema steps)
            c.open(path);
        };
        const auto started = co_await worker->start(std::move(open));
        if (started.error)
            std::rethrow_exception(started.error);
        co_return worker;
    };
    auto connection = std::make_shared<LazyDatabaseConnection>(std::move(opener));
    AppDatabase db(connection);
    auto pending = db.select(QStringLiteral("SELECT 1"));
    QElapsedTimer waited;
    waited.start();
    while (!entered->load() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(entered->load());
    ASSERT_TRUE(produced);
    // Lets the blocked opening finish before the close is called. From here to the check the test
    // turns no event loop itself, so the opener coroutine is not what ends the worker.
    gate->set_value();
    connection->close();
    EXPECT_FALSE(produced->isRunning()) << "the worker outlives its closed connection";
    // EXPECT_FALSE does not leave the test, so this stop is reached even when the close left the
    // worker running. After a good close it is a second stop on an ended worker.
    produced->stop();
    EXPECT_THROW(syncWait(std::move(pending)), DbClosedError);
    EXPECT_NE(connection->runningWorker(), produced);
}

// The first statement's own continuation can free the database (the program
// does so when it stops during start-up); a statement still waiting on that
// opening then resumes after its connection is gone and fails as closed.
TEST(LazyConnection, AStatementWaitingOnTheOpeningOutlivesItsConnection)
{
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    QFuture<void> released = release->future();
    LazyDatabaseConnection::Opener opener =
        [released](std::shared_ptr<TableChangeHub>) -> QCoro::Task<std::shared_ptr<DatabaseWorker>> {
        QFuture<void> gate = released;
        co_await gate;
        // No worker is needed, since the test looks at nothing but who resumes when, so the
        // opening yields a null one.
        co_return std::shared_ptr<DatabaseWorker>();
    };
    auto connection = std::make_shared<LazyDatabaseConnection>(std::move(opener));
    QCoro::Task<std::shared_ptr<DatabaseWorker>> first = connection->worker();
    // Both calls wait on the same opening; the second one is the statement that gets stranded.
    QCoro::Task<std::shared_ptr<DatabaseWorker>> waiting = connection->worker();
    bool firstDone = false;
    // Drops the last reference the test holds to the connection, from inside the first caller's
    // continuation and before the second caller has resumed.
    auto dropped = first.then([&connection, &firstDone](std::shared_ptr<DatabaseWorker>) {
        firstDone = true;
        connection.reset();
    });
    release->finish();
    // The opening itself succeeded, so this error can come from nothing but the lost connection.
    EXPECT_THROW(syncWait(std::move(waiting)), DbClosedError);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(connection);
}

TEST(DatabaseWorker, AStatementEndingAfterItsDatabaseObjectIsGoneStillAnnouncesAndTouchesNothingOfIt)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(AppDatabase&)> write;
    };
    const TableUpdate inserted{QStringLiteral("scratch"), UpdateKind::Insert};
    const QList<Case> cases{
        {"one statement",
         [inserted](AppDatabase& d) -> QCoro::Task<> {
             co_await d.execute(QStringLiteral("INSERT INTO scratch (who) VALUES ('x')"), {}, inserted);
         }},
        {"a batch",
         [inserted](AppDatabase& d) -> QCoro::Task<> {
             co_await d.batch([inserted](WriteBatch& b) {
                 b.add(QStringLiteral("INSERT INTO scratch (who) VALUES ('x')"), {}, inserted);
             });
         }},
        {"a transaction",
         [inserted](AppDatabase& d) -> QCoro::Task<> {
             // The action is a local of the coroutine, so it stays alive until the awaited
             // transaction has ended.
             std::function<QCoro::Task<>(AppDatabase&)> action = [inserted](AppDatabase& tx) -> QCoro::Task<> {
                 co_await tx.execute(QStringLiteral("INSERT INTO scratch (who) VALUES ('x')"), {}, inserted);
             };
             co_await d.transaction(action);
         }},
    };
    // Every case gets a fresh database, so the row and the announcement checked at the end can
    // come from no other case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbtest::StartupDatabase db;
        syncWait(createScratch(*db));
        QList<TableUpdate> heard;
        QObject context;
        QObject::connect(db->changeHub().get(), &TableChangeHub::changed, &context,
                         [&](const QList<TableUpdate>& u) { heard << u; });
        // The worker is held, so the write is still waiting when its object goes.
        std::promise<void> hold;
        // A shared_future can be copied, which std::function asks of its captures; a plain
        // std::future can not.
        std::shared_future<void> held = hold.get_future().share();
        std::function<int(SqliteConnection&)> block = [held](SqliteConnection&) {
            held.wait();
            return 0;
        };
        QCoro::Task<int> blocker = db->onWorker(block);
        // A copy of the database object, made to be destroyed. `*db` stays, so the result can
        // still be read.
        auto dropped = std::make_unique<AppDatabase>(*db);
        QCoro::Task<> write = c.write(*dropped);
        // The write is queued behind the blocker, so it has not run when its object goes. Whatever
        // it does afterwards must not reach back into that object.
        dropped.reset();
        hold.set_value();
        syncWait(std::move(blocker));
        syncWait(std::move(write));
        // Turns the event loop while it waits, so that the announcement can be delivered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 5000));
        EXPECT_EQ(heard, QList<TableUpdate>{inserted});
        EXPECT_EQ(whoInOrder(*db), QStringList{QStringLiteral("x")});
    }
}
