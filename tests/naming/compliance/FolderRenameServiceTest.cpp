// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/guard/AllowedRootsSource.h"
#include "core/guard/PathAccessGuard.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/LibraryUndo.h"
#include "naming/compliance/FolderRenameService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"

using namespace pel;

namespace {

class FolderRenameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = QDir(dir.path()).filePath(QStringLiteral("media"));
        QDir().mkpath(library + QStringLiteral("/TV/Show/Season 01"));
        QDir().mkpath(library + QStringLiteral("/TV/Show 2"));
        QDir().mkpath(library + QStringLiteral("/TV/Taken"));
        auto source = std::make_shared<test::FixedAllowedRoots>();
        source->roots = {library};
        guard.setRootsSource(source);
        syncWait(guard.loadAllowedRoots());
    }

    qint64 addEpisode(const QString& path)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(QLatin1Char('/'), -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = QStringLiteral("Show");
        e.matchStatus = QStringLiteral("Unknown");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }

    QStringList episodePaths()
    {
        QStringList out;
        for (const db::LibraryEpisode& e : syncWait(database->allLibraryEpisodes()))
            out.append(e.filePath);
        return out;
    }

    int trackRecordRows()
    {
        return int(syncWait(database->select(QStringLiteral("SELECT count(*) FROM track_record_entries")))
                       .rows[0][0]
                       .integer());
    }

    QTemporaryDir dir;
    QString library;
    dbtest::StartupDatabase database;
    PathAccessGuard guard;
};

TEST_F(FolderRenameTest, RefusalsChangeNothing)
{
    FolderRenameService service(*database, guard);
    const QString show = library + QStringLiteral("/TV/Show");
    struct Case {
        QString path;
        QString name;
        QString message;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("x"), QStringLiteral("Nothing to rename.")},
        {show, QStringLiteral("  "), QStringLiteral("Nothing to rename.")},
        {show, QStringLiteral("a/b"),
         QStringLiteral("That is a path, not a folder name. The folder keeps its place; only its name changes.")},
        {show, QStringLiteral("a\\b"),
         QStringLiteral("That is a path, not a folder name. The folder keeps its place; only its name changes.")},
        {show, QStringLiteral(".hidden"), QStringLiteral("A folder cannot be called \".hidden\" on this system.")},
        {show, QStringLiteral("a..b"), QStringLiteral("A folder cannot be called \"a..b\" on this system.")},
        {show, QStringLiteral("What?"), QStringLiteral("A folder cannot be called \"What?\" on this system.")},
        {show + QStringLiteral("x"), QStringLiteral("New"), QStringLiteral("That folder is not there any more.")},
        {show, QStringLiteral("Show"), QStringLiteral("That is the name it already has.")},
        {show, QStringLiteral("Taken"), QStringLiteral("Something called \"Taken\" is already there.")},
        {dir.path(), QStringLiteral("Elsewhere"), QStringLiteral("That folder is outside the folders you have added.")},
    };
    for (const Case& c : cases) {
        const FolderRenameResult r = syncWait(service.renameFolder(c.path, c.name));
        EXPECT_FALSE(r.ok) << c.name.toStdString();
        EXPECT_EQ(r.message, c.message) << c.name.toStdString();
        EXPECT_EQ(r.rowsUpdated, 0);
    }
    EXPECT_TRUE(QFileInfo(show).isDir());
    EXPECT_EQ(trackRecordRows(), 0);
}

TEST_F(FolderRenameTest, RenamesRowsUnderTheFolderOnlyAndUndoes)
{
    const QString show = library + QStringLiteral("/TV/Show");
    addEpisode(show + QStringLiteral("/Season 01/e1.mkv"));
    addEpisode(library + QStringLiteral("/TV/Show 2/e1.mkv"));
    addEpisode(show);
    MoveJournal journal(dir.filePath(QStringLiteral("journal")));
    FolderRenameService service(*database, guard, &journal);

    const FolderRenameResult r = syncWait(service.renameFolder(show, QStringLiteral(" Show (2019) ")));
    ASSERT_TRUE(r.ok) << r.message.value_or(QString()).toStdString();
    EXPECT_EQ(r.rowsUpdated, 1);
    EXPECT_EQ(r.newPath, library + QStringLiteral("/TV/Show (2019)"));
    EXPECT_TRUE(QFileInfo(r.newPath + QStringLiteral("/Season 01")).isDir());
    EXPECT_EQ(episodePaths(), (QStringList{library + QStringLiteral("/TV/Show (2019)/Season 01/e1.mkv"),
                                           library + QStringLiteral("/TV/Show 2/e1.mkv"), show}));
    ASSERT_TRUE(r.entry);
    EXPECT_GT(r.entry->id, 0);
    EXPECT_EQ(r.entry->changeType, QStringLiteral("folder_rename"));
    EXPECT_EQ(r.entry->source, QStringLiteral("Folder names"));
    EXPECT_EQ(r.entry->originalFileName, QStringLiteral("Show"));
    EXPECT_EQ(r.entry->newFileName, QStringLiteral("Show (2019)"));
    EXPECT_EQ(r.entry->sourceDirectory, library + QStringLiteral("/TV"));
    EXPECT_EQ(r.entry->details, QStringLiteral("{\"rows\":1}"));
    EXPECT_TRUE(journal.pending().isEmpty());

    const FolderRenameResult back = syncWait(service.undoRename(r));
    ASSERT_TRUE(back.ok);
    EXPECT_FALSE(back.entry);
    EXPECT_TRUE(QFileInfo(show + QStringLiteral("/Season 01")).isDir());
    EXPECT_EQ(episodePaths().first(), show + QStringLiteral("/Season 01/e1.mkv"));
    EXPECT_EQ(trackRecordRows(), 1);
    const auto reverted = syncWait(database->select(QStringLiteral("SELECT reverted_at FROM track_record_entries")));
    EXPECT_FALSE(reverted.rows[0][0].isNull());

    // Without a record nothing is written to the Track Record.
    const FolderRenameResult quiet = syncWait(service.renameFolder(show, QStringLiteral("Quiet"), false));
    ASSERT_TRUE(quiet.ok);
    EXPECT_FALSE(quiet.entry);
    EXPECT_EQ(trackRecordRows(), 1);

    // An undo after someone took the old name is refused; the folder stays.
    QDir().mkpath(show);
    const FolderRenameResult refused = syncWait(service.undoRename(quiet));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Something called \"Show\" is already there."));
    EXPECT_TRUE(QFileInfo(quiet.newPath).isDir());
}

TEST_F(FolderRenameTest, RowsThatCannotBeRewrittenPutTheFolderBack)
{
    const QString show = library + QStringLiteral("/TV/Show");
    addEpisode(show + QStringLiteral("/Season 01/e1.mkv"));
    FolderRenameService service(*database, guard);
    database->close();
    const FolderRenameResult r = syncWait(service.renameFolder(show, QStringLiteral("Renamed")));
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.message);
    EXPECT_TRUE(
        r.message->startsWith(QStringLiteral("The library could not be updated, so the folder keeps its name")));
    EXPECT_TRUE(QFileInfo(show).isDir());
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/TV/Renamed")));
}

TEST_F(FolderRenameTest, TheTrackRecordUndoRenamesTheFolderBack)
{
    const QString show = library + QStringLiteral("/TV/Show");
    addEpisode(show + QStringLiteral("/Season 01/e1.mkv"));
    MemoryPreferences prefs;
    PathLockRegistry locks;
    FolderRenameService service(*database, guard);
    DatabaseUndoServices undo(*database, prefs, locks, service);
    const FolderRenameResult r = syncWait(service.renameFolder(show, QStringLiteral("Show (2019)")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(syncWait(undo.renameFolderBack(r.newPath, QStringLiteral("Show"))), std::nullopt);
    EXPECT_TRUE(QFileInfo(show).isDir());
    EXPECT_EQ(episodePaths(), QStringList{show + QStringLiteral("/Season 01/e1.mkv")});
    EXPECT_EQ(trackRecordRows(), 1);
    EXPECT_EQ(syncWait(undo.renameFolderBack(r.newPath, QStringLiteral("Show"))),
              QStringLiteral("That folder is not there any more."));
}

}  // namespace
