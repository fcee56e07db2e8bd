// SPDX-License-Identifier: GPL-3.0-or-later
// The once-per-run import of the home-media row copies that earlier builds
// kept in a file of the data folder.

#include "core/log/Log.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/LibraryScanController.h"
#include "library/metadata/MetadataProxyClient.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using pel::syncWait;

namespace {

// Gives back an empty array when the file can't be opened, so an absent file and an empty one look
// the same here. The tests check that a file exists separately where the difference matters.
QByteArray readAllHomeCopiesImport(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// One row of home_move_snapshots without its key, with row_json already parsed so tests can look
// at single columns of the kept row.
struct StoredCopy {
    QString source;
    Json row;
    // Seconds since the epoch, as stored in moved_at.
    qint64 movedAt = 0;
};

// Keyed by file_path as stored. Two rows with one path would collapse into a single entry, so the
// size counts paths. The row indexes follow the column order of the SELECT.
QHash<QString, StoredCopy> storedCopies(db::AppDatabase& database)
{
    QHash<QString, StoredCopy> out;
    const db::QueryResult r = syncWait(
        database.select(QStringLiteral("SELECT file_path, source, row_json, moved_at FROM home_move_snapshots")));
    for (const db::Values& row : r.rows)
        out.insert(row[0].text(), {row[1].text(), Json::parse(row[2].text().toStdString()), row[3].integer()});
    return out;
}

// Leftover files of the data folder other than the database's own.
QStringList asideFiles(const QString& folder)
{
    // The trailing * matches the plain name as well as names with a suffix. An empty result
    // therefore means that the file was neither left in place nor set aside under a longer name.
    return QDir(folder).entryList({QStringLiteral("home_move_snapshots.json*")}, QDir::Files);
}

// Eight entries, of which the first two can be imported. The others fail one at a time: no
// file_path in the row, an array as a column value, the table "show", a row path unlike filePath,
// a number as path, and a string where an object belongs. The second has a path with // and /./
// and a time that can't be read, and is still usable.
const char* const kGoodFile = R"({
  "schema": "pel-home-move-snapshots",
  "version": 1,
  "entries": [
    {"table": "episode", "filePath": "/srv/Home/Trip/a.mkv", "movedAt": "2024-03-05T10:20:30.000Z",
     "row": {"id": 7, "file_path": "/srv/Home/Trip/a.mkv", "show_name": "Trip", "is_hdr": false, "bitrate_kbps": null}},
    {"table": "movie", "filePath": "/srv/Home//Films/./b.mkv", "movedAt": "yesterday",
     "row": {"id": 8, "file_path": "/srv/Home//Films/./b.mkv", "frame_rate": 23.976}},
    {"table": "movie", "filePath": "/srv/Home/c.mkv", "row": {"id": 9}},
    {"table": "movie", "filePath": "/srv/Home/d.mkv", "row": {"file_path": "/srv/Home/d.mkv", "tags": ["x"]}},
    {"table": "show", "filePath": "/srv/Home/e.mkv", "row": {"file_path": "/srv/Home/e.mkv"}},
    {"table": "episode", "filePath": "/srv/Home/f.mkv", "row": {"file_path": "/srv/Home/other.mkv"}},
    {"table": "episode", "filePath": 12, "row": {"file_path": 12}},
    "not an object"
  ]
})";

// Gives each test its own database and an "app" folder below that database's directory. Tests pass
// folder() to the import by hand, or through ScanServices when the controller runs it.
class HomeCopiesImport : public ::testing::Test {
protected:
    QString folder() const { return database.dir.filePath(QStringLiteral("app")); }
    QString file() const { return QDir(folder()).filePath(QStringLiteral("home_move_snapshots.json")); }
    // Makes the folder if needed and replaces earlier content, so it can be called again within a
    // test. A failed ASSERT leaves just this helper, not the calling test. The content is flushed
    // when the local QFile closes on return, before an import reads it.
    void writeFile(const QByteArray& content)
    {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    dbtest::StartupDatabase database;
};

TEST_F(HomeCopiesImport, UsableEntriesAreStoredAndTheFileIsDeleted)
{
    writeFile(kGoodFile);
    // Whole seconds, the unit of moved_at. A millisecond value here would make the later
    // comparison fail.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(syncWait(importEarlierHomeMoveSnapshots(*database, folder())), 2);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(asideFiles(folder()).isEmpty());

    const auto copies = storedCopies(*database);
    ASSERT_EQ(copies.size(), 2) << "entries without a matching plain row or a known table are skipped";
    const StoredCopy episode = copies.value(QStringLiteral("/srv/Home/Trip/a.mkv"));
    EXPECT_EQ(episode.source, QStringLiteral("episode"));
    EXPECT_EQ(episode.row["show_name"], "Trip");
    // A JSON null in the kept row stays a null column and doesn't make the row unusable.
    EXPECT_TRUE(episode.row["bitrate_kbps"].is_null());
    // The time in the file ends in Z, so it is read as UTC: 2024-03-05T10:20:30.000Z must give the
    // same second whatever the machine's time zone.
    EXPECT_EQ(episode.movedAt, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC).toSecsSinceEpoch());
    // The key is the canonical path; an unreadable time becomes the time of the import.
    ASSERT_TRUE(copies.contains(QStringLiteral("/srv/Home/Films/b.mkv")));
    const StoredCopy film = copies.value(QStringLiteral("/srv/Home/Films/b.mkv"));
    EXPECT_EQ(film.source, QStringLiteral("movie"));
    // At least, not equal: the clock may pass into the next second between taking the lower bound
    // and the import.
    EXPECT_GE(film.movedAt, before);
}

TEST_F(HomeCopiesImport, NoFileImportsNothing)
{
    EXPECT_EQ(syncWait(importEarlierHomeMoveSnapshots(*database, folder())), 0);
    // A data folder that doesn't exist counts as having no file, and is no error.
    EXPECT_EQ(syncWait(importEarlierHomeMoveSnapshots(*database, database.dir.filePath(QStringLiteral("nowhere")))), 0);
    EXPECT_TRUE(storedCopies(*database).isEmpty());
}

// Two reasons are told apart. Text that isn't complete JSON, the empty file included, logs a parse
// error. JSON that parses must be an object with the expected schema and the number 1 as version;
// a missing version, 2 or the string "1" is refused. Either way the call returns 0 without
// throwing.
TEST_F(HomeCopiesImport, AFileThatCannotBeReadIsSetAsideWhole)
{
    struct {
        const char* content;
        const char* error;  // part of the logged reason
    } cases[] = {
        {"{\"schema\": \"pel-home-move-snapshots\", \"version\": 1, \"entries\": [", "parse error"},
        {"{\"schema\": \"pel-home-move-snapshots\", \"version\": 2, \"entries\": []}",
         "not a copy file this build can read"},
        {"{\"version\": 1, \"entries\": []}", "not a copy file this build can read"},
        {"{\"schema\": \"other\", \"version\": 1, \"entries\": []}", "not a copy file this build can read"},
        {"{\"schema\": \"pel-home-move-snapshots\", \"version\": \"1\", \"entries\": []}",
         "not a copy file this build can read"},
        {"{\"schema\": \"pel-home-move-snapshots\", \"entries\": []}", "not a copy file this build can read"},
        {"[1, 2]", "not a copy file this build can read"},
        {"", "parse error"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case set aside, so that finding exactly one file below speaks
        // for the current case.
        for (const QString& name : asideFiles(folder()))
            QFile::remove(QDir(folder()).filePath(name));
        writeFile(c.content);
        // A new capture for each case, so a message logged for an earlier case can't satisfy the
        // checks.
        LogCapture log;
        // Milliseconds this time, because the number at the end of the new file name is compared
        // with it.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        EXPECT_EQ(syncWait(importEarlierHomeMoveSnapshots(*database, folder())), 0) << c.content;
        EXPECT_TRUE(
            log.contains(QStringLiteral("HomeMoveSnapshots: home_move_snapshots.json set aside, not imported — ")))
            << c.content;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.error))) << c.content << "\n"
                                                                << log.lines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(file())) << c.content;
        const QStringList aside = asideFiles(folder());
        ASSERT_EQ(aside.size(), 1) << c.content;
        ASSERT_TRUE(aside[0].startsWith(QStringLiteral("home_move_snapshots.json.unreadable-")));
        // toLongLong gives 0 for text that isn't a number, which then fails the comparison with
        // the current time.
        const qint64 stamp = aside[0].mid(QStringLiteral("home_move_snapshots.json.unreadable-").size()).toLongLong();
        EXPECT_GE(stamp, before);
        EXPECT_EQ(readAllHomeCopiesImport(QDir(folder()).filePath(aside[0])), QByteArray(c.content))
            << "the content is kept as it was";
    }
    EXPECT_TRUE(storedCopies(*database).isEmpty());
}

// The file still holds the copies when storing fails, so it must neither be deleted nor set aside;
// a later import can then use it.
TEST_F(HomeCopiesImport, ADatabaseFailureLeavesTheFileInPlace)
{
    writeFile(kGoodFile);
    syncWait(database->execute(QStringLiteral("DROP TABLE home_move_snapshots")));
    // The bare import passes the database error on to its caller. The controller's wrapper, tested
    // further down, turns it into a log line and 0.
    EXPECT_ANY_THROW(syncWait(importEarlierHomeMoveSnapshots(*database, folder())));
    EXPECT_EQ(readAllHomeCopiesImport(file()), QByteArray(kGoodFile));
}

TEST_F(HomeCopiesImport, TheControllerImportsOncePerRun)
{
    writeFile(kGoodFile);
    ScanServices services;
    services.database = &*database;
    services.appDataFolder = folder();
    // Declared before the controller, and so destroyed after it.
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    LibraryScanController controller(services, metadata);
    LogCapture log;
    EXPECT_EQ(syncWait(controller.importEarlierHomeCopiesOnce()), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Home media copies: imported 2 from the file an earlier build kept")));
    // A file that turns up later in the same run waits for the next run.
    writeFile(kGoodFile);
    // This call must not pick up the new file either. It returns 0, and the file is still there at
    // the end.
    EXPECT_EQ(syncWait(controller.moveRootToHomeMedia(database.dir.filePath(QStringLiteral("Home")))), 0);
    // The 2 is the result of the first call given again, not a second import: the new file
    // remains, whereas an import would have deleted it.
    EXPECT_EQ(syncWait(controller.importEarlierHomeCopiesOnce()), 2);
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(HomeCopiesImport, AFailedImportIsLoggedAndCountsNothing)
{
    writeFile(kGoodFile);
    syncWait(database->execute(QStringLiteral("DROP TABLE home_move_snapshots")));
    ScanServices services;
    services.database = &*database;
    services.appDataFolder = folder();
    MetadataProxyClient metadata{MetadataProxyClient::Setup{}};
    LibraryScanController controller(services, metadata);
    LogCapture log;
    // The missing table makes the import throw. The controller catches that, logs it and reports
    // 0, so its caller needs no handling of its own.
    EXPECT_EQ(syncWait(controller.importEarlierHomeCopiesOnce()), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Home media copies: the earlier file was not imported — ")));
    EXPECT_TRUE(QFile::exists(file()));
}

}  // namespace
