// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/fs/MoveJournal.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "library/storage/Fingerprint.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace pel;
using namespace pel::dup;

namespace duplicate_delete_kill_test {

// Checks that a duplicate delete killed at a given step neither loses nor doubles a film. The
// parent test lays out a library under a temporary folder, closes it, and starts its own
// executable again with the folder and the step passed in two environment variables. The child
// opens the same folder, scans, starts the delete and sends itself SIGKILL from a step hook. The
// parent then opens the folder a third time, runs the journal's recovery and compares disk, trash
// and database rows with the state before. The folder is the one thing the three share, so
// whatever must survive has to be on disk there.
const char* kRootVar = "PEL_DUP_KILL_ROOT";
const char* kStepVar = "PEL_DUP_KILL_STEP";

// A library with two byte-identical films over a database file under `root`;
// a second world over the same root (the next start) sees the same data.
struct World {
    // The journal is built from the parameter and lives under `app`, beside the database locations
    // and outside `lib`, so its files never show up in disk().
    explicit World(const QString& rootFolder)
        : root(rootFolder), journal(rootFolder + QStringLiteral("/app/move-journal"))
    {
        lib = root + QStringLiteral("/lib");
        QDir().mkpath(lib);
        // The store is held in memory, so nothing of it reaches the child or the next World.
        // Writing the same fixed key at each start gives them all the same one.
        syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        service = std::make_unique<DuplicateScanService>(database, prefs, QualityProbe());
        // Has to come before journal.recover(): it ties this journal to the database that recovery
        // works with.
        TrashService::registerRecovery(journal, *database);
    }
    // Mirrors the constructor: the journal is let go while the database is still open, and only
    // then is the database closed.
    ~World()
    {
        TrashService::forgetJournal(journal);
        database->close();
    }
    int trashEntries()
    {
        const db::QueryResult r = syncWait(
            database->select(QStringLiteral("SELECT count(*) FROM track_record_entries WHERE change_type = 'trash'")));
        return int(r.rows[0][0].integer());
    }

    // Called once per folder, by the parent; later Worlds read what it left.
    void layOut()
    {
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("movies");
        syncWait(database->upsertLibraryRoot(r));
        for (const QString& name : {QStringLiteral("a/Film.2020.mkv"), QStringLiteral("b/Film.2020.mkv")}) {
            const QString path = lib + u'/' + name;
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("the film's bytes");
            f.close();
            db::LibraryMovie row = dbtest::libraryMovie(path);
            row.title = QStringLiteral("Film");
            row.year = QStringLiteral("2020");
            // The length of the text written above, 16 bytes, so the row agrees with the file.
            row.fileSize = 16;
            row.fileHash = fingerprintFileNow(path);
            // 50 against 10 makes a/ the copy to keep and b/ the one to delete; the checks on
            // paths further down rely on this.
            row.qualityScore = name.startsWith(u'a') ? 50.0 : 10.0;
            syncWait(database->upsertLibraryMovie(row));
        }
    }

    // Every media file under the library (sidecars left out), by its bytes.
    QMap<QString, QByteArray> disk() const
    {
        QMap<QString, QByteArray> out;
        // The Hidden flag also takes the walk into hidden folders, so a film is found wherever
        // under the library it has been moved.
        QDirIterator it(lib, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.endsWith(QStringLiteral(".meta.json")))
                continue;
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            // Keyed by the path relative to the library, such as "a/Film.2020.mkv", so maps from
            // different Worlds over one folder can be compared.
            out.insert(p.mid(lib.size() + 1), f.readAll());
        }
        return out;
    }

    QString root;
    QString lib;
    // Declared before `database` and so destroyed after it, because the database configuration
    // holds a pointer to this store.
    test::InMemorySecureStore keys;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<DuplicateScanService> service;
    MoveJournal journal;
};

// Runs only as the child of the test below: deletes the copy and dies at the step.
TEST(DuplicateDeleteKill, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    // In an ordinary run of the whole suite the variable is unset and the test steps aside.
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString step = QString::fromUtf8(qgetenv(kStepVar));
    World w(QString::fromUtf8(root));
    DuplicatesControllerLinks links;
    links.scans = w.service.get();
    links.stepHook = [step](const QString& at, const DuplicateDeleteItem&) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    };
    // The trash's own steps: "trash:moved".
    TrashService::setStepHookForTests([step](const QString& at, const QString&) {
        if (QStringLiteral("trash:") + at == step)
            ::kill(::getpid(), SIGKILL);
    });
    DuplicatesController controller(links);
    syncWait(controller.scan());
    const DuplicateRecommendation rec = controller.state().recommendations.value(0);
    // Group and recommendation are both taken at index 0, which works because the library holds a
    // single pair of duplicates.
    const QList<DuplicateDeleteItem> items{{rec.others.at(0), controller.state().groups->at(0), rec.keep, {}}};
    syncWait(controller.deleteCopies(items, QString()));
    // Reached only if no hook matched the step. The child then exits normally, which the parent's
    // CrashExit check turns into a failure.
    FAIL() << "the delete went past " << step.toStdString();
}

TEST(DuplicateDeleteKill, KilledMidDeleteEveryFileIsInOnePlaceAndComesBack)
{
    // The "trash:" steps fire inside TrashService, the last two in the controller. Each gets a
    // fresh folder, so one kill cannot colour the next.
    for (const QString& step :
         {QStringLiteral("trash:noted"), QStringLiteral("trash:moved"), QStringLiteral("trash:sidecar"),
          QStringLiteral("trash:recorded"), QStringLiteral("trashed"), QStringLiteral("row removed")}) {
        SCOPED_TRACE(step.toStdString());
        test::TempDir dir;
        QMap<QString, QByteArray> before;
        {
            World w(dir.path());
            w.layOut();
            before = w.disk();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kStepVar), step);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DuplicateDeleteKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Qt reports a process ended by a signal as CrashExit; a skipped or completed child would
        // give NormalExit.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        World w(dir.path());
        syncWait(w.journal.recover());
        // Recovery must leave no pending note behind, whichever way it settled the move.
        EXPECT_TRUE(QDir(w.journal.folder()).entryList(QDir::Files).isEmpty());
        const QMap<QString, QByteArray> after = w.disk();
        // Both films' bytes are still there, each exactly once: the kept one
        // in place, the other in place with its row, or in the trash with
        // its note and entry and no row.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.values(), before.values());
        EXPECT_TRUE(after.contains(QStringLiteral("a/Film.2020.mkv")));
        const QList<TrashEntry> trashed = TrashService::listEntries({w.lib});
        if (after.contains(QStringLiteral("b/Film.2020.mkv"))) {
            EXPECT_TRUE(trashed.isEmpty());
            EXPECT_EQ(w.trashEntries(), 0);
            EXPECT_EQ(syncWait(w.database->allLibraryMovies()).size(), 2);
            // The delete was undone as a whole: two rows, no trash entry, and so nothing to
            // restore.
            continue;
        }
        ASSERT_EQ(trashed.size(), 1);
        EXPECT_EQ(trashed[0].originalPath, std::optional<QString>(w.lib + QStringLiteral("/b/Film.2020.mkv")));
        EXPECT_EQ(w.trashEntries(), 1);
        EXPECT_EQ(syncWait(w.database->allLibraryMovies()).size(), 1);
        // And the trash puts it back where it was.
        const std::optional<QString> back = syncWait(TrashService::restore(trashed[0], w.database.get()));
        EXPECT_EQ(back, std::optional<QString>(w.lib + QStringLiteral("/b/Film.2020.mkv")));
        // Compares paths as well as bytes, so the film must be back under b/ with no second copy
        // left in the trash.
        EXPECT_EQ(w.disk(), before);
        EXPECT_EQ(syncWait(w.database->allLibraryMovies()).size(), 2);
    }
}

}  // namespace duplicate_delete_kill_test
