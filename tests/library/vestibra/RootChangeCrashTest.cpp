// SPDX-License-Identifier: GPL-3.0-or-later
// A root's removal and its kind changes killed with SIGKILL at points spread
// over their statements: the next start finds all of the change or none.

#include "core/guard/PathAccessGuard.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/vestibra/VtbController.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace pel {
namespace {

// Proves that each change is all or nothing by running this test binary a second time as a process
// that kills itself. The parent first performs the operation in its own process to learn the state
// before, the state after and how many progress calls it makes. For several points along that
// count it then builds the same database on disk, starts the Child test through three environment
// variables, and reopens the file once the child has died. The counts found must equal one of the
// two known states. SQLite's progress callback drives the kill through the two globals.
const char* kDirVar = "PEL_ROOT_CRASH_DIR";
const char* kStepVar = "PEL_ROOT_CRASH_STEP";
const char* kOperationVar = "PEL_ROOT_CRASH_OPERATION";
// Enough rows for an operation to make well over ten progress calls; the parent asserts that
// before it spreads the kill points.
constexpr int kRows = 600;
// SQLite calls the handler about once per this many virtual machine instructions, so a smaller
// value gives finer kill points.
constexpr int kOpsPerCall = 1000;

// Atomic because the handler is installed through the database's worker while the test body resets
// and reads the counter.
std::atomic<long> g_calls{0};
// Compared after the increment, so counting starts at 1 and neither 0 nor -1 ever matches.
long g_killAt = 0;

// SIGKILL cannot be caught, so no destructor runs and no rollback is issued; whatever is on disk
// at that moment is all the next start gets. The return value must be 0, because any other makes
// SQLite interrupt the running statement.
int countOrDie(void*)
{
    if (++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
    return 0;
}

// A root with its rows over a database file that another process can open.
struct RootWorld {
    explicit RootWorld(const QString& folder)
    {
        // The key store lives in memory only, so each process and each reopening has to write the
        // same key again, or the existing file could not be opened.
        syncWait(store.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x5a').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {folder + QStringLiteral("/app"), folder + QStringLiteral("/docs"),
                            folder + QStringLiteral("/old")};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        QDir().mkpath(folder + QStringLiteral("/app"));
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>());
        syncWait(guard.loadAllowedRoots());
        ScanServices s;
        s.database = database.get();
        s.guard = &guard;
        scans = std::make_unique<LibraryScanController>(std::move(s), metadata);
        VtbServices v;
        v.database = database.get();
        v.scans = scans.get();
        v.guard = &guard;
        controller = std::make_unique<VtbController>(std::move(v));
    }
    ~RootWorld()
    {
        // Waits for scan work to end, then takes things down against the order of use: the
        // controller points to the scans and both point to the database, which is therefore closed
        // last.
        while (scans->hasBackgroundWork() || scans->busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        controller.reset();
        scans.reset();
        database->close();
    }
    void fill()
    {
        db::LibraryRoot root;
        root.path = QStringLiteral("/media/tv");
        root.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(root));
        std::function<void(db::WriteBatch&)> rows = [](db::WriteBatch& b) {
            for (int i = 0; i < kRows; ++i)
                b.insert(
                    test::videoRow<db::LibraryEpisode>(QStringLiteral("/media/tv/Show/e%1.mkv").arg(i)).toCompanion());
        };
        syncWait(database->batch(std::move(rows)));
    }
    // value(0) gives a default-built root when the table is empty, rather than reading past the
    // end.
    qint64 rootId() { return syncWait(database->allLibraryRoots()).value(0).id; }
    qint64 count(const QString& sql) { return syncWait(database->select(sql)).rows[0][0].integer(); }
    // Every name other than "remove" and "home" sets the kind to TV, which is how "back" undoes
    // "home".
    void run(const QString& operation)
    {
        const qint64 id = rootId();
        if (operation == QLatin1String("remove"))
            syncWait(controller->removeLibraryRoot(id, true));
        else
            syncWait(controller->updateLibraryRootType(
                id, operation == QLatin1String("home") ? QStringLiteral("Home") : QStringLiteral("TV")));
    }
    // A progress handler belongs to one connection, so it is installed from the worker on the
    // connection that it hands out. Called after the setup, it leaves the setup statements
    // uncounted.
    void countStatements()
    {
        std::function<void(db::SqliteConnection&)> install = [](db::SqliteConnection& c) {
            sqlite3_progress_handler(c.handle(), kOpsPerCall, countOrDie, nullptr);
        };
        syncWait(database->onWorker(std::move(install)));
    }

    test::InMemorySecureStore store;
    std::unique_ptr<db::AppDatabase> database;
    PathAccessGuard guard;
    // Asked nothing: these scans keep online lookups off.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    std::unique_ptr<LibraryScanController> scans;
    std::unique_ptr<VtbController> controller;
};

// The state before (or after) the operation, as counts.
struct Shape {
    qint64 roots, type, episodes, copies, homeVideos, entries;
    bool operator==(const Shape&) const = default;
};

// For the filled world this starts as 1 root, 0 of kind Home and 600 episodes. A half-done change
// would mix these with numbers from the other state, and the compared Shape would equal neither.
Shape shapeOf(RootWorld& w)
{
    return {w.count(QStringLiteral("SELECT count(*) FROM library_roots")),
            w.count(QStringLiteral("SELECT count(*) FROM library_roots WHERE type = 'Home'")),
            w.count(QStringLiteral("SELECT count(*) FROM library_episodes")),
            w.count(QStringLiteral("SELECT count(*) FROM home_move_snapshots")),
            w.count(QStringLiteral("SELECT count(*) FROM library_media_items")),
            w.count(QStringLiteral("SELECT count(*) FROM track_record_entries WHERE change_type = 'library_remove'"))};
}

}  // namespace

// Runs only as the child of the test below: starts the operation and dies
// at the given progress call.
TEST(RootChangeCrash, Child)
{
    const QByteArray dir = qgetenv(kDirVar);
    // In an ordinary run of the suite the variable is unset and the test skips itself.
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    g_killAt = qgetenv(kStepVar).toLong();
    RootWorld w(QString::fromUtf8(dir));
    w.countStatements();
    w.run(QString::fromUtf8(qgetenv(kOperationVar)));
    // Reached only if the kill never came. The child then exits normally with a failure, which the
    // parent tells apart from a death by signal.
    FAIL() << "the operation finished before call " << g_killAt;
}

TEST(RootChangeCrash, KilledMidWayTheNextStartHasAllOfTheChangeOrNone)
{
    for (const QString& operation : {QStringLiteral("remove"), QStringLiteral("home"), QStringLiteral("back")}) {
        SCOPED_TRACE(operation.toStdString());
        // The shapes before and after, and how many progress calls the whole
        // operation makes, from one run in this process.
        Shape before{};
        Shape after{};
        long calls = 0;
        {
            test::TempDir dir;
            RootWorld w(dir.path());
            w.fill();
            if (operation == QLatin1String("back"))
                w.run(QStringLiteral("home"));
            before = shapeOf(w);
            // Reset after the preparation and before the handler goes in, so that for "back" the
            // preparing "home" run is not part of the count.
            g_calls = 0;
            g_killAt = -1;
            w.countStatements();
            w.run(operation);
            calls = g_calls;
            after = shapeOf(w);
        }
        // Keeps every step usable: with 11 calls they are 1, 1, 2, 5, 8 and 9. Below 8 calls,
        // calls / 8 would be 0 and that child would never be killed.
        ASSERT_GT(calls, 10);
        // If both states were equal, the final check could not tell a finished change from an
        // untouched one.
        ASSERT_NE(before, after);
        for (const long step : {1L, calls / 8, calls / 4, calls / 2, calls * 3 / 4, calls - 2}) {
            SCOPED_TRACE(step);
            test::TempDir dir;
            {
                // The inner scope closes this database before the child opens the same files.
                RootWorld w(dir.path());
                w.fill();
                if (operation == QLatin1String("back"))
                    w.run(QStringLiteral("home"));
            }
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kDirVar), dir.path());
            env.insert(QString::fromLatin1(kStepVar), QString::number(step));
            env.insert(QString::fromLatin1(kOperationVar), operation);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=RootChangeCrash.Child")});
            ASSERT_TRUE(child.waitForFinished(120000));
            // A child that finished its operation or failed early exits normally and stops the
            // test here, with its output as the explanation.
            ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

            // Opening the file again is the next start: SQLite recovers from the interrupted write
            // here. Either state is accepted, since a late kill may fall after the commit.
            RootWorld w(dir.path());
            const Shape found = shapeOf(w);
            EXPECT_TRUE(found == before || found == after)
                << "roots " << found.roots << ", Home " << found.type << ", episodes " << found.episodes << ", copies "
                << found.copies << ", home videos " << found.homeVideos << ", entries " << found.entries;
        }
    }
}

}  // namespace pel
