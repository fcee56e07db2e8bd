// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting library files from the tabs: one Track Record batch per deletion,
// and audit entries that say whether a selection or a whole series went.

#include "views/library/actions/LibraryFileDeletion.h"

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Drives deleteLibraryFiles with rows in a test database and real files in a temporary directory,
// then compares the returned counts, the audit calls, the files left on disk and the Track Record.
// Each test adds a library root first, writes the files, and upserts their rows to get the ids
// that go into the LibraryFileItem list. The services struct then takes pointers to the database
// and the preferences and an audit coroutine, which stores what it is given so that it can be
// checked once syncWait returns.
struct Audited {
    QString operation;
    QString target;
    Json details;
};

// Files go in path order whatever order they were picked in; rows already
// gone are counted once.
TEST(LibraryFileDeletion, FilesGoInPathOrderAndVanishedRowsAreCountedOnce)
{
    dbtest::StartupDatabase database;
    test::TempDir lib;
    db::LibraryRoot root;
    root.path = lib.path();
    root.type = QStringLiteral("Movie");
    // The root goes in before the films, so every path used below lies beneath a library root the
    // database already knows.
    syncWait(database->upsertLibraryRoot(root));
    QList<LibraryFileItem> items;
    // Writes a small file, stores its row and returns the item that names that row. The lambda
    // uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    const auto film = [&](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
        f.close();
        db::LibraryMovie m = dbtest::libraryMovie(path);
        return LibraryFileItem{syncWait(database->upsertLibraryMovie(m)), LibraryRemovalTable::movie};
    };
    // The chained operands run from left to right, so b.mkv gets its row before a.mkv, and neither
    // the pick order nor the insertion order matches the path order. The ids 9001 and 9002 belong
    // to no row here, and they name different tables, so the count of vanished rows has to span
    // both.
    items << film(lib.path() + QStringLiteral("/b.mkv")) << LibraryFileItem{9001, LibraryRemovalTable::movie}
          << film(lib.path() + QStringLiteral("/a.mkv")) << LibraryFileItem{9002, LibraryRemovalTable::episode};
    MemoryPreferences prefs;
    QStringList order;
    LibraryFileDeletionServices services;
    // The services hold plain pointers, so the database and the preferences must outlive the
    // deletion. They do, because syncWait returns only once it has finished.
    services.database = &*database;
    services.preferences = &prefs;
    // Keeps just the last part of each target, so "/some/dir/a.mkv" is noted as "a.mkv". The
    // co_return is what makes the lambda a coroutine with the task type the service expects.
    services.audit = [&order](QString, QString target, Json) -> QCoro::Task<> {
        order << target.section(u'/', -1);
        co_return;
    };
    const std::optional<LibraryFileDeletion> done = syncWait(deleteLibraryFiles(services, items, QString()));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->deleted, 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a.mkv"), QStringLiteral("b.mkv")}));
    // Two vanished rows give one message holding their number, not a failure for each.
    EXPECT_EQ(done->failures, QStringList{QStringLiteral("2 no longer in the library")});
}

TEST(LibraryFileDeletion, OneDeletionIsOneBatchAndItsAuditNamesWhatWent)
{
    // The whole scenario runs once per batch word. The database and the directory are created
    // inside the loop, so the exact record counts below start from nothing on the second pass.
    for (const QString& batch : {QStringLiteral("series"), QStringLiteral("selection")}) {
        SCOPED_TRACE(batch.toStdString());
        dbtest::StartupDatabase database;
        test::TempDir lib;
        db::LibraryRoot root;
        root.path = lib.path();
        root.type = QStringLiteral("TV");
        syncWait(database->upsertLibraryRoot(root));
        QList<LibraryFileItem> items;
        for (int i = 1; i <= 2; ++i) {
            // The arg call binds to the literal alone, before the paths are joined, so a percent
            // sign in the temporary path is left as it is. The two files end in S01E01 and S01E02.
            const QString path = lib.path() + QStringLiteral("/Show/Season 1/Show.S01E0%1.mkv").arg(i);
            // QFile does not create parent directories, so without this step the open below would
            // fail.
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("bytes");
            f.close();
            db::LibraryEpisode e = dbtest::libraryEpisode(path);
            e.showName = QStringLiteral("Show");
            items << LibraryFileItem{syncWait(database->upsertLibraryEpisode(e)), LibraryRemovalTable::episode};
        }
        MemoryPreferences prefs;
        // The list is shared between the test and the callback, which holds its own reference
        // through the capture by value.
        auto audited = std::make_shared<QList<Audited>>();
        LibraryFileDeletionServices services;
        services.database = &*database;
        services.preferences = &prefs;
        services.audit = [audited](QString operation, QString target, Json details) -> QCoro::Task<> {
            audited->append(Audited{operation, target, details});
            co_return;
        };
        // The selection pass leaves the last argument out, so the word "selection" expected in the
        // audit has to come from the function's default.
        const std::optional<LibraryFileDeletion> done =
            batch == QLatin1String("selection") ? syncWait(deleteLibraryFiles(services, items, QString()))
                                                : syncWait(deleteLibraryFiles(services, items, QString(), batch));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->deleted, 2);
        EXPECT_TRUE(done->failures.isEmpty());

        const QList<TrackRecordEntry> entries = syncWait(database->selectRecords<TrackRecordEntry>());
        ASSERT_EQ(entries.size(), 2);
        // Checked before the comparison below, since two entries that both lacked a batch id would
        // also compare equal.
        ASSERT_TRUE(entries[0].batchId && !entries[0].batchId->isEmpty());
        EXPECT_EQ(entries[1].batchId, entries[0].batchId) << "the Track Record shows the deletion as one";
        ASSERT_EQ(audited->size(), 2);
        for (const Audited& a : std::as_const(*audited)) {
            EXPECT_EQ(a.operation, QStringLiteral("delete"));
            // value() falls back to an empty string when the key is absent, so a missing detail
            // shows up as a failed comparison and not as an exception.
            EXPECT_EQ(a.details.value("type", ""), "episode");
            EXPECT_EQ(a.details.value("showName", ""), "Show");
            EXPECT_EQ(a.details.value("batch", ""), batch.toStdString());
            EXPECT_EQ(a.details.value("source", ""), "Vestibra");
            EXPECT_TRUE(a.details["trashPath"].is_string()) << "into the trash, not for good";
        }

        // A second deletion is a batch of its own.
        const QString path = lib.path() + QStringLiteral("/Show/Season 1/Show.S01E03.mkv");
        // There is no mkpath this time, so opening the file relies on the first deletion having
        // left the season folder in place.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        db::LibraryEpisode third = dbtest::libraryEpisode(path);
        const qint64 id = syncWait(database->upsertLibraryEpisode(third));
        syncWait(deleteLibraryFiles(services, {LibraryFileItem{id, LibraryRemovalTable::episode}}, QString(), batch));
        const QList<TrackRecordEntry> more = syncWait(database->selectRecords<TrackRecordEntry>());
        ASSERT_EQ(more.size(), 3);
        // The new record is found by its path, so the test does not depend on the order in which
        // records are returned. The earlier entries list is a separate result and still holds the
        // first batch id.
        for (const TrackRecordEntry& e : more) {
            if (e.targetPath.contains(QStringLiteral("S01E03"))) {
                EXPECT_NE(e.batchId, entries[0].batchId);
            }
        }
    }
}

// A home item's id names its own row: deleting it leaves the episode that
// happens to share the number, and its entries say it was home media.
TEST(LibraryFileDeletion, AHomeItemIsDeletedFromHomeMediaNotTheEpisodeOfTheSameId)
{
    dbtest::StartupDatabase database;
    test::TempDir lib;
    db::LibraryRoot root;
    root.path = lib.path();
    root.type = QStringLiteral("TV");
    syncWait(database->upsertLibraryRoot(root));
    // The file is closed, and its bytes flushed, when f goes out of scope at the end of the call.
    const auto writeFile = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    };
    const QString episodePath = lib.path() + QStringLiteral("/Show/Season 1/Show.S01E01.mkv");
    const QString homePath = lib.path() + QStringLiteral("/Holiday/beach.mp4");
    writeFile(episodePath);
    writeFile(homePath);
    db::LibraryEpisode episode = dbtest::libraryEpisode(episodePath);
    const qint64 episodeId = syncWait(database->upsertLibraryEpisode(episode));
    db::LibraryMediaItem home;
    home.filePath = homePath;
    home.fileName = QStringLiteral("beach.mp4");
    home.extension = QStringLiteral(".mp4");
    home.mediaType = QStringLiteral("HomeVideo");
    const qint64 homeId = syncWait(database->upsertLibraryMediaItem(home));
    // Each row is the first in its own table. If the ids differed, a deletion that looked in the
    // wrong table could go unnoticed, so the test stops here.
    ASSERT_EQ(homeId, episodeId) << "the fixture needs the two tables to share the id";

    MemoryPreferences prefs;
    auto audited = std::make_shared<QList<Audited>>();
    LibraryFileDeletionServices services;
    services.database = &*database;
    services.preferences = &prefs;
    services.audit = [audited](QString operation, QString target, Json details) -> QCoro::Task<> {
        audited->append(Audited{operation, target, details});
        co_return;
    };
    const std::optional<LibraryFileDeletion> done =
        syncWait(deleteLibraryFiles(services, {LibraryFileItem{homeId, LibraryRemovalTable::home}}, QString()));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->deleted, 1);
    EXPECT_TRUE(done->failures.isEmpty()) << done->failures.join(u'|').toStdString();

    // File and row are checked on both sides: the episode must keep both, and the home item must
    // lose both.
    EXPECT_TRUE(QFile::exists(episodePath));
    EXPECT_FALSE(QFile::exists(homePath));
    EXPECT_EQ(syncWait(database->selectRecords<db::LibraryEpisode>()).size(), 1);
    EXPECT_TRUE(syncWait(database->selectRecords<db::LibraryMediaItem>(QString())).isEmpty());

    ASSERT_EQ(audited->size(), 1);
    // The audit names the path the file had in the library, while the Track Record entry below is
    // compared by file name alone because its path is that of the trashed copy.
    EXPECT_EQ(audited->front().target, homePath);
    EXPECT_EQ(audited->front().details.value("type", ""), "media");
    EXPECT_EQ(audited->front().details.value("mediaType", ""), "HomeVideo");
    EXPECT_EQ(audited->front().details.value("source", ""), "Home videos");
    EXPECT_TRUE(audited->front().details["trashPath"].is_string());
    const QList<TrackRecordEntry> entries = syncWait(database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(QFileInfo(entries.front().targetPath).fileName(), QStringLiteral("beach.mp4")) << "the trashed copy";
}

}  // namespace
}  // namespace pel
