// SPDX-License-Identifier: GPL-3.0-or-later
// A restore from the trash killed with SIGKILL at points spread over its
// statements after the file was put back: the file is in exactly one place,
// and the next start can still restore it when it was not yet back.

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
namespace trash_restore_kill {

const char* kRootVar = "PEL_TRASH_RESTORE_KILL_ROOT";
const char* kCallVar = "PEL_TRASH_RESTORE_KILL_CALL";
constexpr int kOpsPerCall = 20;

std::atomic<long> g_calls{0};
long g_killAt = 0;

int countOrDie(void*)
{
    if (++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
    return 0;
}

struct World {
    explicit World(const QString& folder) : root(folder), lib(folder + QStringLiteral("/lib"))
    {
        QDir().mkpath(lib);
        test::await(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x17').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(200), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    ~World() { database->close(); }

    QString episode() const { return lib + QStringLiteral("/Show/Season 1/e1.mkv"); }
    void layOutAndTrash()
    {
        db::LibraryRoot r;
        r.path = lib;
        r.type = QStringLiteral("TV");
        test::await(database->upsertLibraryRoot(r));
        QDir().mkpath(QFileInfo(episode()).path());
        QFile f(episode());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the episode's bytes");
        f.close();
        db::LibraryEpisode row = dbtest::libraryEpisode(episode());
        test::await(database->upsertLibraryEpisode(row));
        TrashMoveOptions options;
        options.itemId =
            test::await(database->select(QStringLiteral("SELECT id FROM library_episodes"))).rows[0][0].integer();
        ASSERT_TRUE(test::await(TrashService::trashFile(*database, prefs, episode(), options)));
    }
    // Every copy of the episode's bytes, by where it lies.
    QStringList copies() const
    {
        QStringList out;
        QDirIterator it(lib, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            if (f.open(QIODevice::ReadOnly) && f.readAll() == "the episode's bytes")
                out << p;
        }
        return out;
    }
    void countStatements()
    {
        std::function<void(db::SqliteConnection&)> install = [](db::SqliteConnection& c) {
            sqlite3_progress_handler(c.handle(), kOpsPerCall, countOrDie, nullptr);
        };
        test::await(database->onWorker(std::move(install)));
    }
    std::optional<QString> restore()
    {
        return test::await(TrashService::restore(TrashService::listEntries({lib}).value(0), database.get()));
    }

    QString root;
    QString lib;
    test::InMemorySecureStore keys;
    MemoryPreferences prefs;
    std::shared_ptr<db::AppDatabase> database;
};

// Runs only as the child of the test below: restores and dies at the given call.
TEST(TrashRestoreKill, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    g_killAt = qgetenv(kCallVar).toLong();
    World w(QString::fromUtf8(root));
    w.countStatements();
    w.restore();
    FAIL() << "the restore finished before call " << g_killAt;
}

TEST(TrashRestoreKill, KilledMidRestoreTheFileIsInOnePlaceAndComesBack)
{
    long calls = 0;
    {
        test::TempDir dir;
        {
            World w(dir.path());
            w.layOutAndTrash();
        }
        World w(dir.path());
        g_calls = 0;
        g_killAt = -1;
        w.countStatements();
        ASSERT_EQ(w.restore(), std::optional<QString>(w.episode()));
        calls = g_calls;
        ASSERT_EQ(w.copies(), QStringList{w.episode()});
    }
    ASSERT_GT(calls, 2);
    for (const long call : {1L, calls / 3, calls * 2 / 3, calls - 1}) {
        SCOPED_TRACE(call);
        test::TempDir dir;
        {
            World w(dir.path());
            w.layOutAndTrash();
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootVar), dir.path());
        env.insert(QString::fromLatin1(kCallVar), QString::number(call));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrashRestoreKill.Child")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        World w(dir.path());
        const QStringList copies = w.copies();
        ASSERT_EQ(copies.size(), 1) << copies.join(u',').toStdString();
        if (copies[0] != w.episode()) {
            // Still in the trash: the next start puts it back.
            EXPECT_EQ(w.restore(), std::optional<QString>(w.episode()));
            EXPECT_EQ(w.copies(), QStringList{w.episode()});
        } else {
            EXPECT_TRUE(TrashService::listEntries({w.lib}).isEmpty()) << "nothing is left listed in the trash";
        }
    }
}

}  // namespace trash_restore_kill
}  // namespace pel
