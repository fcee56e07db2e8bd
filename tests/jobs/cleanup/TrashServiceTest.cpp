// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/json/Json.h"
#include "core/work/PoolRun.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/TrashService.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TrashCalls.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

using namespace pel;

namespace trash_service_test {

QString put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray trtestRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dayFolder(const QString& root)
{
    return root + QStringLiteral("/.pel-trash/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

struct World {
    World()
    {
        lib = files.filePath(QStringLiteral("lib"));
        tv = lib + QStringLiteral("/TV");
        QDir().mkpath(tv);
        for (const QString& p : {lib, tv}) {
            db::LibraryRoot r;
            r.path = p;
            r.type = QStringLiteral("movies");
            test::await(database->upsertLibraryRoot(r));
        }
    }
    QList<TrackRecordEntry> entries()
    {
        return test::await(database->selectRecords<TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    }
    test::TempDir files;
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    QString lib;
    QString tv;
};

TEST(TrashService, MovesIntoTheDeepestRootsDayFolderWithSidecarAndEntry)
{
    World w;
    const QString film = put(w.tv + QStringLiteral("/Show/Film.mkv"));
    TrashMoveOptions o;
    o.itemId = 7;
    o.details["reviewItemId"] = 3;
    const std::optional<QString> moved = test::await(TrashService::trashFile(*w.database, w.prefs, film, o));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dayFolder(w.tv) + QStringLiteral("/Film.mkv"));
    EXPECT_FALSE(QFileInfo::exists(film));
    const std::optional<Json> meta = parseJson(trtestRead(*moved + QStringLiteral(".meta.json")));
    ASSERT_TRUE(meta);
    EXPECT_EQ(jsonText(*meta, "schema"), "pel-trash-entry");
    EXPECT_EQ(jsonText(*meta, "originalPath"), film);
    EXPECT_EQ((*meta)["itemId"], 7);
    const QList<TrackRecordEntry> e = w.entries();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].changeType, "trash");
    EXPECT_EQ(e[0].source, "Trash");
    EXPECT_EQ(e[0].details, std::optional<QString>(R"({"schemaVersion":1,"itemId":7,"reviewItemId":3})"));

    // A second Film.mkv the same day gets a millisecond prefix and its own sidecar.
    const QString again = put(w.tv + QStringLiteral("/Other/Film.mkv"));
    const std::optional<QString> second = test::await(TrashService::trashFile(*w.database, w.prefs, again));
    ASSERT_TRUE(second);
    EXPECT_TRUE(QFileInfo(*second).fileName().contains(QRegularExpression(QStringLiteral("^\\d+-Film\\.mkv$"))));
    EXPECT_TRUE(QFileInfo::exists(*second + QStringLiteral(".meta.json")));
    EXPECT_TRUE(QFileInfo::exists(*moved));

    // Outside every root: beside the file; nothing at all: none, no log line.
    const QString outside = put(w.files.filePath(QStringLiteral("else/a.mkv")));
    const std::optional<QString> third = test::await(TrashService::trashFile(*w.database, w.prefs, outside));
    EXPECT_EQ(third, std::optional<QString>(dayFolder(w.files.filePath(QStringLiteral("else"))) + "/a.mkv"));
    LogCapture log;
    EXPECT_FALSE(test::await(TrashService::trashFile(*w.database, w.prefs, w.lib + QStringLiteral("/none.mkv"))));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TrashService, OffDeletesForGoodWithoutTraces)
{
    World w;
    w.prefs.values.insert(QStringLiteral("trash_enabled"), false);
    const QString film = put(w.lib + QStringLiteral("/Film.mkv"));
    EXPECT_EQ(test::await(TrashService::trashFile(*w.database, w.prefs, film)), std::optional<QString>(film));
    EXPECT_FALSE(QFileInfo::exists(film));
    EXPECT_FALSE(QFileInfo::exists(w.lib + QStringLiteral("/.pel-trash")));
    EXPECT_TRUE(w.entries().isEmpty());
}

TEST(TrashService, AFailedMoveIsATrashMoveFailureAndTheFileStays)
{
    World w;
    const QString film = put(w.lib + QStringLiteral("/Film.mkv"));
    // A file where the trash folder should be: the day folder cannot be made.
    put(w.lib + QStringLiteral("/.pel-trash"));
    LogCapture log;
    try {
        test::await(TrashService::trashFile(*w.database, w.prefs, film));
        FAIL() << "no failure";
    } catch (const TrashMoveFailure& f) {
        EXPECT_EQ(f.path(), film);
        EXPECT_TRUE(f.text().startsWith("it could not be moved to the trash, so it was left where it is ("));
    }
    EXPECT_TRUE(QFileInfo::exists(film));
    EXPECT_TRUE(log.contains(QStringLiteral("TrashService: trash move failed for ") + film));
}

TEST(TrashService, InTrashFolderTest)
{
    EXPECT_TRUE(isInTrashFolder(QStringLiteral("/lib/.pel-trash/2024-05-01/a.mkv")));
    EXPECT_FALSE(isInTrashFolder(QStringLiteral("/lib/x.pel-trash.mkv")));
    EXPECT_FALSE(isInTrashFolder(QStringLiteral("/lib/.pel-trash")));
    EXPECT_FALSE(isInTrashFolder(QStringLiteral("a")));
}

TEST(TrashService, ListsRestoresWithRowAndNameClashes)
{
    World w;
    // The file's library row is snapshotted into the trash entry.
    db::LibraryMovie row = dbtest::libraryMovie(w.lib + QStringLiteral("/Film.mkv"));
    row.title = QStringLiteral("Film");
    test::await(w.database->upsertLibraryMovie(row));
    const QString film = put(row.filePath, "film");
    TrashMoveOptions o;
    o.itemId = row.id;
    Json cols = Json::object();
    cols["id"] = row.id;
    cols["file_path"] = toJsonString(row.filePath);
    cols["file_name"] = toJsonString(row.fileName);
    cols["extension"] = "mkv";
    cols["title"] = "Film";
    cols["match_status"] = "Unknown";
    cols["integrity_status"] = "Unknown";
    cols["quality_verdict"] = "unknown";
    o.details["libraryRow"] = Json{{"table", "movie"}, {"row", cols}};
    ASSERT_TRUE(test::await(TrashService::trashFile(*w.database, w.prefs, film, o)));
    test::await(w.database->execute(QStringLiteral("DELETE FROM library_movies")));
    // Both names are taken now: the restore goes to "(restored 2)".
    put(film, "new");
    put(w.lib + QStringLiteral("/Film (restored).mkv"));

    const QList<TrashEntry> listed = TrashService::listEntries({w.lib, w.tv, w.lib + QStringLiteral("/")});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].originalPath, std::optional<QString>(film));
    EXPECT_EQ(listed[0].itemId, std::optional<qint64>(row.id));
    EXPECT_EQ(listed[0].size, 4);
    const std::optional<QString> back = test::await(TrashService::restore(listed[0], &*w.database));
    EXPECT_EQ(back, std::optional<QString>(w.lib + QStringLiteral("/Film (restored 2).mkv")));
    EXPECT_EQ(trtestRead(*back), "film");
    EXPECT_FALSE(QFileInfo::exists(listed[0].sidecarPath()));
    EXPECT_TRUE(TrashService::listEntries({w.lib}).isEmpty());
    const QList<db::LibraryMovie> movies = test::await(w.database->allLibraryMovies());
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].filePath, *back);
    EXPECT_EQ(movies[0].id, row.id);
    EXPECT_EQ(w.entries().last().changeType, "trash_restore");
}

TEST(TrashService, SidecarsThatAreNotUsableAreIgnored)
{
    World w;
    const QString day = w.lib + QStringLiteral("/.pel-trash/2024-05-01");
    put(day + QStringLiteral("/a.mkv"));
    put(day + QStringLiteral("/a.mkv.meta.json"), R"({"schema":"pel-trash-entry","version":2,"originalPath":"/x"})");
    put(day + QStringLiteral("/b.mkv"));
    put(day + QStringLiteral("/b.mkv.meta.json"), R"({"schema":"other","version":1,"originalPath":"/x"})");
    put(day + QStringLiteral("/c.mkv"));
    put(day + QStringLiteral("/c.mkv.meta.json"), R"({"schema":"pel-trash-entry","originalPath":"/x"})");
    put(day + QStringLiteral("/gone.mkv.meta.json"), R"({"schema":"pel-trash-entry","version":1})");
    const QList<TrashEntry> listed = TrashService::listEntries({w.lib});
    ASSERT_EQ(listed.size(), 3);
    for (const TrashEntry& e : listed) {
        EXPECT_FALSE(e.originalPath) << e.path.toStdString();
        // An entry without a sidecar cannot be restored.
        EXPECT_FALSE(test::await(TrashService::restore(e, &*w.database)));
    }
    // Deleting something outside a trash folder does nothing.
    const QString outside = put(w.lib + QStringLiteral("/keep.mkv"));
    TrashEntry wrong;
    wrong.path = outside;
    EXPECT_FALSE(TrashService::deleteForGood(wrong));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(TrashService::deleteForGood(listed[0]));
    EXPECT_EQ(TrashService::listEntries({w.lib}).size(), 2);
    EXPECT_EQ(TrashService::emptyAll({w.lib, w.lib}), 2);
    EXPECT_TRUE(QFileInfo(w.lib + QStringLiteral("/.pel-trash")).isDir());
    EXPECT_TRUE(QDir(w.lib + QStringLiteral("/.pel-trash")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST(TrashService, PurgeRemovesDayFoldersPastTheRetention)
{
    World w;
    const QString trash = w.lib + QStringLiteral("/.pel-trash");
    put(trash + QStringLiteral("/2024-05-01/a.mkv"));
    put(trash + QStringLiteral("/2024-05-01/a.mkv.meta.json"), "{}");
    put(trash + QStringLiteral("/2024-05-02/b.mkv"));
    put(trash + QStringLiteral("/keep/c.mkv"));
    put(trash + QStringLiteral("/loose.mkv"));
    const QDateTime may31(QDate(2024, 5, 31), QTime(9, 0));
    EXPECT_EQ(TrashService::purgeExpired({w.lib}, 30, may31), 1);
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/2024-05-01")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/2024-05-02/b.mkv")));
    EXPECT_EQ(TrashService::purgeExpired({w.lib}, 30, QDateTime(QDate(2024, 5, 31), QTime(23, 59))), 0);
    EXPECT_EQ(TrashService::purgeExpired({w.lib}, 30, QDateTime(QDate(2024, 6, 1), QTime(0, 0))), 1);
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/keep/c.mkv")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/loose.mkv")));

    // The job: nothing with the trash off, the retention setting otherwise.
    put(trash + QStringLiteral("/2024-05-03/d.mkv"));
    auto prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<db::AppDatabase> shared(std::shared_ptr<void>(), w.database.database.get());
    prefs->values.insert(QStringLiteral("trash_enabled"), false);
    const QDateTime later(QDate(2024, 7, 1), QTime(0, 0));
    EXPECT_EQ(test::await(trashCleanupJobBody(shared, prefs, [later] { return later; })()), 0);
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/2024-05-03/d.mkv")));
    prefs->values.insert(QStringLiteral("trash_enabled"), true);
    prefs->values.insert(QStringLiteral("trash_retention_days"), qint64(90));
    EXPECT_EQ(test::await(trashCleanupJobBody(shared, prefs, [later] { return later; })()), 0);
    prefs->values.insert(QStringLiteral("trash_retention_days"), qint64(7));
    LogCapture log;
    EXPECT_EQ(test::await(trashCleanupJobBody(shared, prefs, [later] { return later; })()), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Trash cleanup: purged 1 expired file(s)")));
}

TEST(TrashService, FileSizeTexts)
{
    EXPECT_EQ(formatFileSize(1023), "1023 B");
    EXPECT_EQ(formatFileSize(1024), "1 KB");
    EXPECT_EQ(formatFileSize(1048576), "1.0 MB");
    EXPECT_EQ(formatFileSize(1073741824), "1.00 GB");
    EXPECT_EQ(formatFileSize(-5), "-5 B");
}

// The pool's listings give what the blocking one gives, whether the lstats
// and notes are split over two threads (a long list on a pool with threads
// to spare) or taken in one step, and each hands its finished list to the
// work that runs alongside it.
TEST(TrashService, PoolListingsMatchTheBlockingOneSplitOrNot)
{
    World w;
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 300; ++i) {
        const QDateTime at = start.addDays(i % 7).addSecs(i);
        const QString name = QStringLiteral("/.pel-trash/%1/f%2.mkv").arg(at.date().toString(Qt::ISODate)).arg(i);
        const QString trashed = put(w.lib + name, QByteArray(i % 5 + 1, 'x'));
        // Every third file without its note, one note that does not parse.
        if (i % 3 == 0)
            continue;
        if (i == 7) {
            put(trashed + QStringLiteral(".meta.json"), "{");
            continue;
        }
        ASSERT_TRUE(writeTrashSidecar(trashed, w.lib + QStringLiteral("/Films/f%1.mkv").arg(i), std::nullopt, at));
    }
    const QList<TrashEntry> expected = TrashService::listEntries({w.lib});
    ASSERT_EQ(expected.size(), 300);
    const auto pathsOf = [](const QList<TrashEntry>& entries) {
        QStringList paths;
        for (const TrashEntry& e : entries)
            paths << e.path + u' ' + e.originalPath.value_or(QString()) + u' ' + QString::number(e.size) + u' ' +
                         QString::number(e.deletedAt.toMSecsSinceEpoch());
        return paths;
    };
    QThreadPool* const pool = workPool();
    const int threads = pool->maxThreadCount();
    for (const int count : {2, 4}) {
        SCOPED_TRACE(count);
        pool->setMaxThreadCount(count);
        QStringList seenUnread;
        QStringList seenNoted;
        const TrashService::EntriesAlongside unreadSeen = [&seenUnread, &pathsOf](const QList<TrashEntry>& entries) {
            seenUnread = pathsOf(entries);
        };
        const QList<TrashEntry> unread = test::await(TrashService::listEntriesUnreadOnPool({w.lib}, unreadSeen));
        EXPECT_EQ(pathsOf(unread), seenUnread);
        EXPECT_EQ(unread.size(), 300);
        const TrashService::EntriesAlongside notedSeen = [&seenNoted, &pathsOf](const QList<TrashEntry>& entries) {
            seenNoted = pathsOf(entries);
        };
        const QList<TrashEntry> noted = test::await(TrashService::readNotesOnPool(unread, notedSeen));
        EXPECT_EQ(pathsOf(noted), pathsOf(expected));
        EXPECT_EQ(seenNoted, pathsOf(expected));
    }
    pool->setMaxThreadCount(threads);
}

}  // namespace trash_service_test
