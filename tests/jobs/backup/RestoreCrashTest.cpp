// SPDX-License-Identifier: GPL-3.0-or-later
// A restore killed with SIGKILL at each of its steps and at points spread
// over its statements: the next start finds the old library or the restored
// one, never a mix or none, and whenever the restored one is there the old
// one is kept in a complete backup.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/backup/RestoreJob.h"
#include "tests/support/TestSupport.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace pel {
namespace {

// Starts the same test binary again as a child, hands it a folder and a kill point through the
// environment variables below, and lets it kill itself in the middle of a restore. The parent then
// opens that folder in its own process and counts rows by path prefix to see which library it
// holds. An uninterrupted restore in the parent comes first, because its number of progress calls
// decides where the statement kills are placed. prepare has to fill a folder before either process
// restores there.
const char* kDirVar = "PEL_RESTORE_CRASH_DIR";
const char* kCallVar = "PEL_RESTORE_CRASH_CALL";
const char* kStepVar = "PEL_RESTORE_CRASH_STEP";
// The two sizes differ, so the libraries can be told apart by their totals too: 300 rows before
// the restore, 200 after it, and 500 if the new rows were only added to the old ones.
constexpr int kOldRows = 300;
constexpr int kNewRows = 200;
// SQLite calls the progress handler about once per this many virtual machine instructions. The
// parent's counting run and the child must use the same interval, or a call number taken from one
// means nothing in the other.
constexpr int kOpsPerCall = 1000;

std::atomic<long> g_calls{0};
// Compared with a counter that is already 1 at its first call, so 0 and -1 both mean that no
// statement call kills.
long g_killAt = 0;
QByteArray g_killStep;

// SIGKILL cannot be caught, so no destructor, rollback or flush runs after it. The return value
// must stay 0, since anything else makes SQLite interrupt the running statement.
int countOrDie(void*)
{
    if (++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
    return 0;
}

void dieAtStep(const char* step)
{
    if (g_killStep == step)
        ::kill(::getpid(), SIGKILL);
}

// A library database in a folder that another process can open, with the
// backup folder beside it.
struct RestoreWorld {
    explicit RestoreWorld(const QString& folder) : folder(folder)
    {
        // Each process has its own in-memory store, so the key is fixed: with a different one, the
        // child and the parent could not open the same database file.
        test::await(store.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x3c').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {folder + QStringLiteral("/app"), folder + QStringLiteral("/docs"),
                            folder + QStringLiteral("/old")};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        QDir().mkpath(folder + QStringLiteral("/app"));
        database = std::make_unique<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // The preferences live in memory too, so the backup folder has to be set again in each
        // world, including the child's.
        test::await(TextPreference("vtb_backup_folder").store(prefs, backups()));
        backup::LibraryBackupWriter::Dependencies deps;
        deps.database = database.get();
        deps.preferences = &prefs;
        deps.databaseKeyText = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // The writer and the restore job get the same hook, so a step name reported by either of
        // them can be the kill point.
        deps.beforeStep = dieAtStep;
        writer = std::make_unique<backup::LibraryBackupWriter>(std::move(deps));
    }
    // A killed child never gets here, which leaves the files as they were at the moment of the
    // kill.
    ~RestoreWorld() { database->close(); }

    QString backups() const { return folder + QStringLiteral("/backups"); }
    QString envelopePath() const { return folder + QStringLiteral("/new.json"); }
    qint64 count(const QString& sql) { return test::await(database->select(sql)).rows[0][0].integer(); }

    // The prefix becomes the first part of the path, as in /old/e0.mkv, which is what shapeOf
    // matches. One call adds exactly one root.
    void fill(const QString& prefix, int rows)
    {
        test::await(database->execute(
            QStringLiteral("INSERT INTO library_roots (path, type) VALUES ('/%1', 'TV')").arg(prefix)));
        for (int i = 0; i < rows; ++i)
            test::await(database->execute(
                QStringLiteral(
                    "INSERT INTO library_episodes (file_path, file_name, extension) VALUES (?, 'e', '.mkv')"),
                {QStringLiteral("/%1/e%2.mkv").arg(prefix).arg(i)}));
    }
    // A failed ASSERT leaves only this function. In the child, the FAIL after it then ends the
    // process normally, and the parent reports that.
    void runRestore()
    {
        QFile file(envelopePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        backup::LibraryExportDocument document{Json::parse(file.readAll().toStdString())};
        backup::RestoreJobLinks links;
        links.database = database.get();
        links.backups = writer.get();
        links.preferences = &prefs;
        links.appDataFolder = folder;
        links.restore.beforeStep = dieAtStep;
        backup::BackupFileRef ref{envelopePath(), false, std::nullopt};
        test::await(backup::runRestoreJob(links, std::move(document), ref));
    }
    void countStatements()
    {
        // A progress handler belongs to one connection, so it is installed on the one that the
        // database object hands out. This has to happen before runRestore for the restore's
        // statements to be counted.
        std::function<void(db::SqliteConnection&)> install = [](db::SqliteConnection& c) {
            sqlite3_progress_handler(c.handle(), kOpsPerCall, countOrDie, nullptr);
        };
        test::await(database->onWorker(std::move(install)));
    }

    QString folder;
    // Members are destroyed in reverse order: the writer and the database go before the store and
    // the preferences they point to.
    test::InMemorySecureStore store;
    MemoryPreferences prefs;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<backup::LibraryBackupWriter> writer;
};

// The library the parent prepares: the old rows in the database, the new
// ones as an export file.
void prepare(const QString& folder)
{
    {
        // The new library is built in a folder of its own, so its rows reach the tested one only
        // through the export file. The file name must match envelopePath.
        test::TempDir other;
        RestoreWorld source(other.path());
        source.fill(QStringLiteral("new"), kNewRows);
        const Json envelope = test::await(backup::buildLibraryEnvelope(*source.database, QDateTime::currentDateTime()));
        QFile file(folder + QStringLiteral("/new.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(envelope.dump()));
    }
    RestoreWorld w(folder);
    w.fill(QStringLiteral("old"), kOldRows);
}

// All four numbers are compared because a total can mislead: 100 old and 200 new rows make 300
// episodes, as in the old library, but the counts by prefix give the mix away.
struct Shape {
    qint64 episodes, oldRows, newRows, roots;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(RestoreWorld& w)
{
    return {w.count(QStringLiteral("SELECT count(*) FROM library_episodes")),
            w.count(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_path LIKE '/old/%'")),
            w.count(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_path LIKE '/new/%'")),
            w.count(QStringLiteral("SELECT count(*) FROM library_roots"))};
}

const Shape kOld{kOldRows, kOldRows, 0, 1};
const Shape kNew{kNewRows, 0, kNewRows, 1};

// The complete undo backups: each holds the old library.
int completeUndoBackups(const QString& backups)
{
    int complete = 0;
    // A missing folder yields no entries, so a kill before any backup was made gives 0 and not an
    // error.
    QDirIterator it(backups + QStringLiteral("/Before restore"), {QStringLiteral("pel_backup_*")}, QDir::Dirs);
    while (it.hasNext()) {
        const QString made = it.next();
        const std::optional<backup::BackupFileRef> ref = backup::findExportInFolder(made);
        // A kill while the backup is being written can leave a folder without its export or
        // manifest; it is passed over, not treated as a failure.
        if (!ref || !QFile::exists(made + QStringLiteral("/backup_manifest.json")))
            continue;
        const backup::LibraryExportDocument doc = test::await(backup::openBackupFile(*ref, std::nullopt));
        if (doc.count("libraryEpisodes") == kOldRows)
            ++complete;
    }
    return complete;
}

void killChildAt(const QString& folder, long call, const QString& step)
{
    QProcess child;
    // The child's environment is replaced as a whole, so it starts from a copy of the parent's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDirVar), folder);
    env.insert(QString::fromLatin1(kCallVar), QString::number(call));
    env.insert(QString::fromLatin1(kStepVar), step);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RestoreCrash.Child")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // Death by signal counts as a crash exit. A child that outlives its kill point reaches FAIL,
    // exits normally and is caught here, with its output shown.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
}

}  // namespace

// Runs only as the child of the test below: restores and dies at the given
// statement call or step.
TEST(RestoreCrash, Child)
{
    const QByteArray dir = qgetenv(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    g_killAt = qgetenv(kCallVar).toLong();
    g_killStep = qgetenv(kStepVar);
    RestoreWorld w(QString::fromUtf8(dir));
    // Counting starts at the same place as in the parent, after the connection is open, so call
    // numbers agree between the two.
    w.countStatements();
    w.runRestore();
    FAIL() << "the restore finished before it was stopped";
}

TEST(RestoreCrash, KilledAtAnyPointTheLibraryIsOldOrNewAndTheOldOneIsKept)
{
    long calls = 0;
    {
        test::TempDir dir;
        prepare(dir.path());
        RestoreWorld w(dir.path());
        ASSERT_EQ(shapeOf(w), kOld);
        g_calls = 0;
        g_killAt = -1;
        w.countStatements();
        w.runRestore();
        // Read before shapeOf runs again: its queries also pass through the handler and would add
        // calls that the child never makes.
        calls = g_calls;
        ASSERT_EQ(shapeOf(w), kNew);
        EXPECT_EQ(completeUndoBackups(w.backups()), 1);
    }
    // With 11 calls the smallest fraction, 11 / 8, is still 1. A call number of 0 would never
    // match and the child would survive.
    ASSERT_GT(calls, 10);
    struct Kill {
        long call;
        QString step;
    };
    QList<Kill> kills;
    for (const char* step : {"envelope", "pack", "export", "manifest", "empty", "fill", "commit"})
        kills.append({-1, QString::fromLatin1(step)});
    // For 80 calls these are 1, 10, 20, 40, 60 and 79.
    for (const long call : {1L, calls / 8, calls / 4, calls / 2, calls * 3 / 4, calls - 1})
        kills.append({call, QString()});
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.step.isEmpty() ? QString::number(kill.call).toStdString() : kill.step.toStdString());
        test::TempDir dir;
        prepare(dir.path());
        killChildAt(dir.path(), kill.call, kill.step);
        // Opening the folder here plays the part of the next start, so SQLite recovers from
        // whatever the kill left on disk.
        RestoreWorld w(dir.path());
        const Shape found = shapeOf(w);
        EXPECT_TRUE(found == kOld || found == kNew) << "episodes " << found.episodes << " (old " << found.oldRows
                                                    << ", new " << found.newRows << "), roots " << found.roots;
        // A library that was replaced is never lost: its backup is complete.
        if (found == kNew) {
            EXPECT_EQ(completeUndoBackups(w.backups()), 1);
        }
        // Every named step comes before the restore's commit.
        if (!kill.step.isEmpty()) {
            EXPECT_EQ(found, kOld);
        }
    }
}

}  // namespace pel
