// SPDX-License-Identifier: GPL-3.0-or-later
// Moves into the trash, restores and emptying killed with SIGKILL at each of
// their file steps and at points spread over their statements, then started
// again: each file is in exactly one place, and its records agree with it
// (in the trash with its note and entry and no library row, or in place with
// its row).

#include "core/fs/MoveJournal.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/TrashService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace pel {
namespace trash_kill {

// A parent test lays out a folder, starts its own executable again with only the Child test
// selected, and tells it through these variables where to work, what to do and when to die. Once
// the child is gone, the parent opens a new World on the same folder, runs the recovery of the
// next start and compares disk, journal and database in expectAgreeing. The processes share
// nothing but the folder and the variables, so each World must be closed before the next process
// opens its files.
const char* kRootVar = "PEL_TRASH_KILL_ROOT";
const char* kWhatVar = "PEL_TRASH_KILL_WHAT";
const char* kAtVar = "PEL_TRASH_KILL_AT";
// SQLite calls the progress handler after about this many steps of its virtual machine. A counted
// call is therefore a slice of a statement rather than a whole one, and a kill can land in the
// middle of a statement.
constexpr int kOpsPerCall = 20;
// Copies are recognised by this content, not by name, so a file renamed on its way into the trash
// is still found.
const QByteArray kBytes = "the episode's bytes";

// Atomic because the handler counts on the database's worker while the test thread resets and
// reads the number.
std::atomic<long> g_calls{0};
// The count goes up from 1, so -1 is not reached and nothing is killed.
long g_killAt = -1;

int countOrDie(void*)
{
    if (++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
    // Any other value would make SQLite interrupt the running statement.
    return 0;
}

// One run of the app over a folder. Building a second World on the same folder is what the tests
// use as a restart: database, journal and library are found again on disk, while keys and
// preferences start out fresh.
struct World {
    explicit World(const QString& folder)
        : root(folder), lib(folder + QStringLiteral("/lib")), journal(folder + QStringLiteral("/app/move-journal"))
    {
        QDir().mkpath(lib);
        // The key store lives in memory and is new in each World, so the key has to be the same
        // fixed one each time. With another key, a later World could not open the database an
        // earlier one wrote.
        test::await(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x31').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // The recovery must be registered before start() runs, since this is where the journal is
        // tied to the database it has to correct.
        TrashService::registerRecovery(journal, *database);
    }
    ~World()
    {
        // The journal and the database both end with this World, so the trash service lets go of
        // the journal before the database closes.
        TrashService::forgetJournal(journal);
        database->close();
    }

    QString episode() const { return lib + QStringLiteral("/Show/Season 1/e1.mkv"); }
    qint64 rowId()
    {
        const db::QueryResult r = test::await(database->select(QStringLiteral("SELECT id FROM library_episodes")));
        // Returns 0 for an empty table. Otherwise it takes the first row, which is enough because
        // layOut() adds a single episode.
        return r.rows.empty() ? 0 : r.rows[0][0].integer();
    }
    int rows() { return int(test::await(database->allLibraryEpisodes()).size()); }
    int entries(const QString& changeType)
    {
        const db::QueryResult r = test::await(
            database->select(QStringLiteral("SELECT count(*) FROM track_record_entries WHERE change_type = ?"),
                             {db::Value(changeType)}));
        return int(r.rows[0][0].integer());
    }
    void layOut()
    {
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("TV");
        test::await(database->upsertLibraryRoot(r));
        QDir().mkpath(QFileInfo(episode()).path());
        QFile f(episode());
        // An ASSERT returns from the function it stands in, so helpers that use one return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kBytes);
        f.close();
        db::LibraryEpisode row = dbtest::libraryEpisode(episode());
        test::await(database->upsertLibraryEpisode(row));
    }
    // The row as the library's delete keeps it for a restore.
    Json savedRow()
    {
        const db::QueryResult r = test::await(database->select(QStringLiteral("SELECT * FROM library_episodes")));
        Json row = Json::object();
        for (qsizetype i = 0; i < r.labels.size(); ++i) {
            // Reads the first row, so the episode must still be in the table when this is called.
            // Values that are neither integer, text nor real are saved as null.
            const db::Value& v = r.rows.front()[size_t(i)];
            row[r.labels[i].toStdString()] = v.isInteger() ? Json(v.integer())
                                             : v.isText()  ? Json(toJsonString(v.text()))
                                             : v.isReal()  ? Json(v.real())
                                                           : Json(nullptr);
        }
        return Json{{"table", "episode"}, {"row", row}};
    }
    // As the library's delete does it: the row goes with the entry.
    std::optional<QString> trash()
    {
        TrashMoveOptions options;
        options.itemId = rowId();
        options.removeRow = TrashRowRemoval{db::tables::libraryEpisodes, rowId()};
        // Taken before the move, because the row is gone afterwards.
        options.details["libraryRow"] = savedRow();
        return test::await(TrashService::trashFile(*database, prefs, episode(), options));
    }
    std::optional<QString> restore()
    {
        // With nothing in the trash, value(0) yields an empty entry instead of reading past the
        // end of the list.
        return test::await(TrashService::restore(TrashService::listEntries({lib}).value(0), database.get()));
    }
    // Every copy of the episode's bytes, by where it lies.
    QStringList copies() const
    {
        QStringList out;
        // Without QDir::Hidden the trash folder, whose name starts with a dot, would be passed
        // over and a trashed file would look lost.
        QDirIterator it(lib, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly) && f.readAll() == kBytes)
                out << p;
        }
        return out;
    }
    // The journal keeps its notes as files in a folder. An empty list means that no move is left
    // open.
    QStringList notes() const { return QDir(journal.folder()).entryList(QDir::Files); }
    void countStatements()
    {
        // A progress handler belongs to one connection, so it is installed from the worker that
        // owns it.
        std::function<void(db::SqliteConnection&)> install = [](db::SqliteConnection& c) {
            sqlite3_progress_handler(c.handle(), kOpsPerCall, countOrDie, nullptr);
        };
        test::await(database->onWorker(std::move(install)));
    }
    // The next start: the journal's recovery, then the trash's clean-up.
    void start()
    {
        test::await(journal.recover());
        TrashService::removeLeftovers({lib});
    }

    QString root;
    QString lib;
    test::InMemorySecureStore keys;
    MemoryPreferences prefs;
    std::shared_ptr<db::AppDatabase> database;
    MoveJournal journal;
};

// Each file in one place and its records with it.
void expectAgreeing(World& w)
{
    const QStringList copies = w.copies();
    // No copy would mean a lost file, two a move that stopped halfway without being cleared up.
    // The checks below need the one path, so the function ends here if this fails.
    ASSERT_EQ(copies.size(), 1) << copies.join(u',').toStdString();
    // After a start no journal note may remain, or the next start would take up a finished move
    // again.
    EXPECT_TRUE(w.notes().isEmpty()) << w.notes().join(u',').toStdString();
    const QList<TrashEntry> listed = TrashService::listEntries({w.lib});
    if (copies[0] == w.episode()) {
        EXPECT_EQ(w.rows(), 1);
        EXPECT_TRUE(listed.isEmpty());
        // For a file in place each trashing must be matched by a restore: 0 and 0 if the move did
        // not take hold, 1 and 1 after a full round trip.
        EXPECT_EQ(w.entries(QStringLiteral("trash")), w.entries(QStringLiteral("trash_restore")));
    } else {
        EXPECT_EQ(w.rows(), 0);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].path, copies[0]);
        EXPECT_EQ(listed[0].originalPath, std::optional<QString>(w.episode()));  // its note
        // For a file in the trash the last move has no restore yet: 1 and 0 after the first
        // trashing.
        EXPECT_EQ(w.entries(QStringLiteral("trash")), w.entries(QStringLiteral("trash_restore")) + 1);
    }
}

// Runs only as the child of the tests below: does `what` and dies at the
// named step ("step:moved") or at the given statement call.
TEST(TrashKill, Child)
{
    // In an ordinary run of the whole suite the variable is not set, and the test skips itself.
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString what = QString::fromUtf8(qgetenv(kWhatVar));
    const QString at = QString::fromUtf8(qgetenv(kAtVar));
    World w(QString::fromUtf8(root));
    if (at.startsWith(QLatin1String("step:"))) {
        // mid(5) cuts off "step:", which is five characters long. The hook is called with the name
        // of the step just reached.
        TrashService::setStepHookForTests([step = at.mid(5)](const QString& reached, const QString&) {
            if (reached == step)
                ::kill(::getpid(), SIGKILL);
        });
    } else {
        // Counting begins after the World is built, as in countCalls(), so the same number means
        // the same point in both.
        g_killAt = at.toLong();
        w.countStatements();
    }
    if (what == QLatin1String("trash"))
        w.trash();
    else if (what == QLatin1String("restore"))
        w.restore();
    else
        TrashService::emptyAll({w.lib});
    // Reached only when the kill did not happen. The child then exits normally, which the parent
    // reports because it expects a crash.
    FAIL() << what.toStdString() << " finished before " << at.toStdString();
}

// The world `what` starts from: the episode in place, or in the trash.
void prepare(const QString& folder, const QString& what)
{
    // The World ends with this function, so its database is closed before a child or a second
    // World opens the folder.
    World w(folder);
    w.layOut();
    // Restoring and emptying both start from a file in the trash, so any other word than "trash"
    // leads there.
    if (what != QLatin1String("trash")) {
        ASSERT_TRUE(w.trash().has_value());
    }
}

// How many statement calls `what` makes when not killed.
long countCalls(const QString& what)
{
    test::TempDir dir;
    prepare(dir.path(), what);
    World w(dir.path());
    // Calls are counted from here, after the World is built, and with no kill point set.
    g_calls = 0;
    g_killAt = -1;
    w.countStatements();
    if (what == QLatin1String("trash"))
        EXPECT_TRUE(w.trash().has_value());
    else
        EXPECT_TRUE(w.restore().has_value());
    // Read before the handler is taken off, so that the calls belong to the action alone.
    const long calls = g_calls;
    std::function<void(db::SqliteConnection&)> remove = [](db::SqliteConnection& c) {
        // A period of 0 switches the handler off.
        sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
    };
    test::await(w.database->onWorker(std::move(remove)));
    return calls;
}

void killAndStart(const QString& what, const QString& at)
{
    // Many kill points run through the same checks. This adds the action and the point to each
    // failure, so one can tell which of them broke.
    SCOPED_TRACE((what + u' ' + at).toStdString());
    test::TempDir dir;
    prepare(dir.path(), what);
    QProcess child;
    // The child gets the whole environment of the parent plus the three variables, so it runs
    // under the same conditions.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVar), dir.path());
    env.insert(QString::fromLatin1(kWhatVar), what);
    env.insert(QString::fromLatin1(kAtVar), at);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrashKill.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    // CrashExit means the child died from the signal. A normal exit means it finished or skipped,
    // and then the checks below would prove nothing.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    World w(dir.path());
    w.start();
    expectAgreeing(w);
    // And the way back still works from where it is.
    if (w.copies().value(0) != w.episode()) {
        // The records may agree and still be useless, so a file left in the trash is also put
        // back, which needs its note and its saved row. If it is already in place there is nothing
        // to undo.
        EXPECT_EQ(w.restore(), std::optional<QString>(w.episode()));
        expectAgreeing(w);
        EXPECT_EQ(w.rows(), 1);
    }
}

TEST(TrashKill, KilledMovingToTheTrashTheRecordsAgreeAfterTheNextStart)
{
    // These are the names the step hook reports. A name that is not reached does not go unnoticed,
    // because the child then ends without a crash and the check for one fails.
    for (const char* step : {"noted", "moved", "sidecar", "recorded"})
        killAndStart(QStringLiteral("trash"), QStringLiteral("step:") + QLatin1String(step));
    const long calls = countCalls(QStringLiteral("trash"));
    ASSERT_GT(calls, 2);
    // Spreads about eight kill points over the run. With 40 calls the stride is 5, giving 1, 6, 11
    // and so on up to 36; with 5 calls it is held at 1, giving 1 to 4. The last call is left out,
    // so a child that makes slightly fewer calls than counted still tends to reach its point.
    for (long call = 1; call < calls; call += std::max(1L, calls / 8))
        killAndStart(QStringLiteral("trash"), QString::number(call));
}

TEST(TrashKill, KilledRestoringTheRecordsAgreeAfterTheNextStart)
{
    // The restore is stopped at three named steps; "sidecar" is used for the way into the trash
    // only.
    for (const char* step : {"noted", "moved", "recorded"})
        killAndStart(QStringLiteral("restore"), QStringLiteral("step:") + QLatin1String(step));
    const long calls = countCalls(QStringLiteral("restore"));
    ASSERT_GT(calls, 2);
    // The count is taken from a restore of its own, since it runs other statements than the move
    // into the trash.
    for (long call = 1; call < calls; call += std::max(1L, calls / 8))
        killAndStart(QStringLiteral("restore"), QString::number(call));
}

// Emptying stopped after the file went: its note does not outlive it.
TEST(TrashKill, KilledEmptyingNoNoteOutlivesItsFile)
{
    test::TempDir dir;
    prepare(dir.path(), QStringLiteral("empty"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVar), dir.path());
    env.insert(QString::fromLatin1(kWhatVar), QStringLiteral("empty"));
    // The kill comes once the file is gone, when its note may still be lying beside the place it
    // had.
    env.insert(QString::fromLatin1(kAtVar), QStringLiteral("step:removed"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrashKill.Child")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    World w(dir.path());
    w.start();
    EXPECT_TRUE(w.copies().isEmpty());
    QStringList left;
    // Looks for files of any kind, notes included, since copies() only sees those holding the
    // episode's bytes.
    QDirIterator it(w.lib + QStringLiteral("/.pel-trash"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(u',').toStdString();
}

// A record that cannot be written is a failure, never a success, and the
// next start writes it.
TEST(TrashKill, AFailedEntryIsReportedAndWrittenAtTheNextStart)
{
    test::TempDir dir;
    {
        // This World has its own block so that it is closed before the second one opens the same
        // folder.
        World w(dir.path());
        w.layOut();
        // The trigger makes each insert into the entries table fail with the message SQLite gives
        // for a full disk, while other writes still work.
        test::await(w.database->execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON track_record_entries BEGIN SELECT RAISE(ABORT, "
                           "'database or disk is full'); END"),
            {}, db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
        EXPECT_THROW(w.trash(), TrashRecordFailure);
        EXPECT_EQ(w.rows(), 1);  // the row goes with the entry, not before it
        // The journal note must survive the failure, as it is what the next start completes the
        // move from.
        EXPECT_FALSE(w.notes().isEmpty());
        // A trigger is stored in the database and would still be there after the restart, so it
        // has to go before the recovery tries to write the entry.
        test::await(
            w.database->execute(QStringLiteral("DROP TRIGGER refuse"), {},
                                db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert}));
    }
    World w(dir.path());
    w.start();
    expectAgreeing(w);
    // The recovery goes forward, not back: the file stays in the trash, its row is removed and the
    // one entry is written.
    EXPECT_EQ(w.rows(), 0);
    EXPECT_EQ(w.entries(QStringLiteral("trash")), 1);
}

}  // namespace trash_kill
}  // namespace pel

namespace pel {
namespace trash_kill {

// What killed writes and deletions leave in a trash folder goes at the next
// clean-up; a trashed file and its note stay.
TEST(TrashLeftovers, TemporariesAndOrphanNotesGoATrashedFileWithItsNoteStays)
{
    test::TempDir dir;
    const QString day = dir.filePath(QStringLiteral(".pel-trash/2026-12-01"));
    dir.write(QStringLiteral(".pel-trash/2026-12-01/kept.mkv"), "bytes");
    dir.write(QStringLiteral(".pel-trash/2026-12-01/kept.mkv.meta.json"), "{}");
    // A temporary of a note, cut off in the middle of its text. It goes although the file it was
    // meant for is still there.
    dir.write(QStringLiteral(".pel-trash/2026-12-01/kept.mkv.meta.json.tmp-0a1b2c3d"), "{\"sch");
    // A complete note whose file is missing. This and the temporary above are the 2 that are
    // counted.
    dir.write(QStringLiteral(".pel-trash/2026-12-01/gone.mkv.meta.json"), "{}");
    EXPECT_EQ(TrashService::removeLeftovers({dir.path()}), 2);
    // The folder is read from disk, hidden files too, so anything left over or wrongly removed
    // shows up here.
    QStringList left = QDir(day).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("kept.mkv"), QStringLiteral("kept.mkv.meta.json")}));
}

}  // namespace trash_kill
}  // namespace pel
