// SPDX-License-Identifier: GPL-3.0-or-later
// A backup killed before its manifest was written: no restore offers the
// half-written folder, and the next backup removes it with the temporaries
// of its writes.

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/BackupPruning.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace pel;
using namespace pel::backup;

namespace backup_kill {

const char* kRootVar = "PEL_BACKUP_KILL_ROOT";

struct BackupWorld {
    explicit BackupWorld(const QString& folder) : root(folder)
    {
        test::await(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x52').toBase64())));
        db::DatabaseOpenConfig config;
        config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"),
                            root + QStringLiteral("/old")};
        config.store = &keys;
        config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        QDir().mkpath(backups());
    }
    ~BackupWorld() { database->close(); }

    QString backups() const { return root + QStringLiteral("/backups"); }
    LibraryBackupWriter writer(std::function<void(const char*)> beforeStep = {})
    {
        LibraryBackupWriter::Dependencies deps;
        deps.database = database.get();
        deps.preferences = &prefs;
        deps.beforeStep = std::move(beforeStep);
        return LibraryBackupWriter(std::move(deps));
    }
    QStringList folders() const
    {
        return QDir(backups()).entryList({kBackupFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString root;
    test::InMemorySecureStore keys;
    MemoryPreferences prefs;
    std::shared_ptr<db::AppDatabase> database;
};

// The child's half-written backup, as a kill inside the manifest's write
// leaves it: the export in place and the manifest's temporary beside it.
QString killBackupAtTheManifest(const QString& root)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRootVar), root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupKill.Child")});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    BackupWorld w(root);
    EXPECT_EQ(w.folders().size(), 1);
    const QString made = QDir(w.backups()).filePath(w.folders().value(0));
    EXPECT_TRUE(findExportInFolder(made).has_value());
    EXPECT_FALSE(isFinishedBackup(made));
    QFile temporary(QDir(made).filePath(kManifestName + QStringLiteral(".tmp-a1b2c3d4")));
    EXPECT_TRUE(temporary.open(QIODevice::WriteOnly));
    temporary.write("{\"createdAt\":");
    return made;
}

}  // namespace backup_kill

using namespace backup_kill;

// Runs only as the child of the tests below: backs up and dies before the manifest.
TEST(BackupKill, Child)
{
    const QByteArray root = qgetenv(kRootVar);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    BackupWorld w(QString::fromUtf8(root));
    LibraryBackupWriter writer = w.writer([](const char* step) {
        if (QByteArray(step) == "manifest")
            ::kill(::getpid(), SIGKILL);
    });
    test::await(writer.backUp(w.backups(), BackupTrigger::manual));
    FAIL() << "the backup finished";
}

TEST(BackupKill, AHalfWrittenBackupIsNeverOffered)
{
    test::TempDir dir;
    killBackupAtTheManifest(dir.path());
    BackupWorld w(dir.path());
    // Neither a restore from the backups folder nor the next backup's
    // comparison picks it.
    EXPECT_THROW(locateBackup(w.backups()), BackupOpenError);
    EXPECT_FALSE(findPreviousBackup(w.backups()).has_value());
}

TEST(BackupKill, TheNextBackupRemovesAHalfWrittenOne)
{
    test::TempDir dir;
    const QString made = killBackupAtTheManifest(dir.path());
    BackupWorld w(dir.path());
    LibraryBackupWriter writer = w.writer();
    const QString next = test::await(writer.backUp(w.backups(), BackupTrigger::manual));
    // Within the same second the new one takes the old one's name.
    EXPECT_FALSE(QFileInfo::exists(QDir(made).filePath(kManifestName + QStringLiteral(".tmp-a1b2c3d4"))));
    EXPECT_EQ(w.folders(), QStringList{QFileInfo(next).fileName()});
    EXPECT_TRUE(isFinishedBackup(next));
    EXPECT_EQ(locateBackup(w.backups()).path, findExportInFolder(next)->path);
}
