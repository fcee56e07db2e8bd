// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace pel;
using namespace pel::backup;

// Checks how library backups are written, scheduled, thinned out and exported, by running the
// writer against a temporary database and looking at what lands on disk. The fixture owns the
// database, preferences, clock value and key text, and writer() builds a LibraryBackupWriter that
// borrows them. Its callbacks read the clock and key when called, so a test can move time or take
// the key away between backups. Results are read back as folder names, as manifest JSON, and by
// reopening the export through locateBackup and openBackupFile.
class BackupWriterTest : public ::testing::Test {
protected:
    BackupWriterTest()
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    // Closing in the destructor body comes before the members are destroyed, while the store and
    // directory the database was configured with still exist.
    ~BackupWriterTest() override { database->close(); }

    void sql(const QString& statement) { test::await(database->execute(statement)); }
    void addEpisode(const QString& path)
    {
        // The path is pasted into the statement text, so it must not contain a single quote.
        sql(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension) VALUES ('%1', 'e', '.mkv')")
                .arg(path));
    }
    void addMovie(const QString& path)
    {
        sql(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension) VALUES ('%1', 'm', '.mkv')")
                .arg(path));
    }
    // Each call makes a fresh writer holding raw pointers into the fixture, which it must not
    // outlive. The hook receives a step name and may throw to stop the backup there.
    LibraryBackupWriter writer(std::function<void(const char*)> beforeStep = {})
    {
        LibraryBackupWriter::Dependencies deps;
        deps.database = database.get();
        deps.preferences = &prefs;
        deps.databaseKeyText = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(dbKey);
        };
        deps.clock = [this] { return now; };
        deps.beforeStep = std::move(beforeStep);
        return LibraryBackupWriter(std::move(deps));
    }
    Json manifestOf(const QString& folder)
    {
        QFile file(QDir(folder).filePath(kManifestName));
        // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void. If
        // the open fails, parsing the empty text throws.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Json::parse(file.readAll().toStdString());
    }

    test::TempDir dir;
    test::InMemorySecureStore store;
    std::shared_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
    std::optional<QString> dbKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    // The 250 ms show up in exportedAt as .250 but not in folder names, which stop at whole
    // seconds.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 0, 250));
};

TEST_F(BackupWriterTest, WritesNamedFoldersWithAManifestAndADiffToThePreviousBackup)
{
    const QString folder = dir.filePath(QStringLiteral("backups"));
    addEpisode(QStringLiteral("/tv/a.mkv"));
    addMovie(QStringLiteral("/films/x.mkv"));
    const QString first = test::await(writer().backUp(folder));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("pel_backup_2026-03-14T09-05-00"));
    const Json m1 = manifestOf(first);
    // With no earlier backup to compare with, both keys are left out instead of being written as
    // null.
    EXPECT_FALSE(m1.contains("diff"));
    EXPECT_FALSE(m1.contains("previousBackupPath"));
    EXPECT_EQ(m1["trigger"], "manual");
    EXPECT_EQ(m1["exportFile"], "library_export.json");
    EXPECT_EQ(m1["totals"]["episodes"], 1);
    EXPECT_EQ(kBackupBeforeLockDone.stored(prefs), true);

    addEpisode(QStringLiteral("/tv/b.mkv"));
    // One more episode and the single movie gone: the diff must show episodesAdded 1,
    // moviesRemoved 1, and totals of 2 and 0.
    sql(QStringLiteral("DELETE FROM library_movies"));
    const QString second = test::await(writer().backUp(folder, BackupTrigger::scheduled));
    // The clock has not moved, so the first backup's name is taken and the second gets the suffix
    // _2.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("pel_backup_2026-03-14T09-05-00_2"));
    const Json m2 = manifestOf(second);
    EXPECT_EQ(m2["previousBackupPath"], first.toStdString());
    EXPECT_EQ(m2["trigger"], "scheduled");
    // Comparing the dumped text fixes the set of keys as well as their values.
    EXPECT_EQ(m2["diff"].dump(),
              R"({"episodesAdded":1,"episodesRemoved":0,"moviesAdded":0,"moviesRemoved":1,"seriesAdded":0,)"
              R"("seriesRemoved":0,"totalEpisodes":2,"totalMovies":0,"totalSeries":0})");

    // The backup opens again, with every section of the envelope.
    const LibraryExportDocument doc = test::await(openBackupFile(locateBackup(folder), std::nullopt));
    // Given the parent folder, locateBackup picks the newer backup: it holds two episodes, the
    // first held one.
    EXPECT_EQ(doc.count("libraryEpisodes"), 2);
    EXPECT_EQ(doc.object.size(), 3u + 22u);
    EXPECT_EQ(doc.object["exportedAt"], "2026-03-14T09:05:00.250");
    EXPECT_EQ(doc.object["libraryEpisodes"][0]["filePath"], "/tv/a.mkv");
}

TEST_F(BackupWriterTest, EncryptsWithTheDatabaseKeyWhenAskedAndOpensOnlyWithIt)
{
    const QString folder = dir.filePath(QStringLiteral("backups"));
    addEpisode(QStringLiteral("/tv/a.mkv"));
    test::await(kAutoEncryptSetting.store(prefs, true));
    const QString made = test::await(writer().backUp(folder));
    const Json m = manifestOf(made);
    EXPECT_EQ(m["encrypted"], true);
    EXPECT_EQ(m["exportFile"], "library_export.pel.enc");
    // compressedBytes is the size before encryption, which adds a fixed 45 bytes: 1000 compressed
    // bytes would give a file of 1045.
    EXPECT_EQ(QFileInfo(QDir(made).filePath(kEncryptedExportName)).size(),
              m["compression"]["compressedBytes"].get<qint64>() + 45);
    const BackupFileRef ref = locateBackup(folder);
    ASSERT_TRUE(ref.encrypted);
    ASSERT_TRUE(dbKey.has_value());
    EXPECT_EQ(test::await(openBackupFile(ref, dbKey)).count("libraryEpisodes"), 1);
    EXPECT_THROW(test::await(openBackupFile(ref, QStringLiteral("wrong"))), BackupOpenError);

    // Without the key nothing is written at all.
    dbKey.reset();
    // The setting still asks for encryption, so a missing key must end the backup instead of
    // producing a plain one, and must do so before the target folder is created.
    EXPECT_ANY_THROW(test::await(writer().backUp(dir.filePath(QStringLiteral("other")))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other"))));
}

TEST_F(BackupWriterTest, AKeyReadFromTheKeyringOutlivesTwoEncryptedBackups)
{
    // The keyring hands out a new string each time, owned only by the
    // writer; a key destroyed once too often is freed while still in use.
    const QString folder = dir.filePath(QStringLiteral("backups"));
    addEpisode(QStringLiteral("/tv/a.mkv"));
    test::await(kAutoEncryptSetting.store(prefs, true));
    const QByteArray raw = QByteArray::fromBase64("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    // Built at run time, so the text lives in a reference-counted heap buffer; a QStringLiteral
    // would sit in static data that is never freed.
    const QString held = QString::fromLatin1(raw.toBase64());
    LibraryBackupWriter::Dependencies deps;
    deps.database = database.get();
    deps.preferences = &prefs;
    deps.databaseKeyText = [held]() -> QCoro::Task<std::optional<QString>> {
        // The trip through Latin-1 makes a new buffer; returning held itself would share its own.
        co_return std::optional<QString>(QString::fromLatin1(held.toLatin1()));
    };
    deps.clock = [this] { return now; };
    {
        LibraryBackupWriter keyring(std::move(deps));
        test::await(keyring.backUp(folder));
        addEpisode(QStringLiteral("/tv/b.mkv"));
        const QString second = test::await(keyring.backUp(folder));
        EXPECT_EQ(manifestOf(second)["diff"]["episodesAdded"], 1) << "the previous backup opened with the same key";
    }
    // The key callback captured a copy sharing held's buffer. It went away with the writer, so
    // held must be the sole owner again.
    EXPECT_TRUE(held.isDetached());
    EXPECT_EQ(test::await(openBackupFile(locateBackup(folder), held)).count("libraryEpisodes"), 2);
}

TEST_F(BackupWriterTest, AFailureAtAnyStepLeavesNoBackupFolder)
{
    const QString folder = dir.filePath(QStringLiteral("backups"));
    addEpisode(QStringLiteral("/tv/a.mkv"));
    // The writer reports these names through beforeStep, so the backup is cut off at four
    // different points.
    for (const char* stop : {"envelope", "pack", "export", "manifest"}) {
        auto failing = writer([stop](const char* step) {
            if (QByteArray(step) == stop)
                throw std::runtime_error("stopped");
        });
        EXPECT_ANY_THROW(test::await(failing.backUp(folder))) << stop;
        EXPECT_TRUE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << stop;
    }
    // Absent, not false: failed attempts must not store the flag that a finished backup sets.
    EXPECT_FALSE(kBackupBeforeLockDone.stored(prefs).has_value());
}

TEST_F(BackupWriterTest, ScheduledBackupsAppearWhenDueAndOnlyTheNewestTenStay)
{
    const QString folder = dir.filePath(QStringLiteral("backups"));
    addEpisode(QStringLiteral("/tv/a.mkv"));
    test::await(BoolPreference("backup_schedule_enabled").store(prefs, true));
    test::await(IntPreference("backup_schedule_interval_hours").store(prefs, qint64(24)));
    test::await(TextPreference("vtb_backup_folder").store(prefs, folder));
    LibraryBackupWriter backups = writer();
    ScheduledBackupRun run(prefs, backups);
    run.supportFolder = dir.filePath(QStringLiteral("app"));
    run.clock = [this] { return now; };
    run.reachable = [](const QString&) { return true; };
    const auto backupCount = [&] { return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };

    test::await(runScheduledBackupIfDue(run));
    EXPECT_EQ(backupCount(), 1);
    now = now.addSecs(23 * 3600);
    test::await(runScheduledBackupIfDue(run));
    EXPECT_EQ(backupCount(), 1) << "not due before the interval has passed";
    // Steps of 25 hours exceed the 24-hour interval, so every run is due: 1 + 11 = 12 backups are
    // written and the two oldest must go.
    for (int day = 0; day < 11; ++day) {
        now = now.addSecs(25 * 3600);
        test::await(runScheduledBackupIfDue(run));
    }
    const QStringList left = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(left.size(), 10);
    // Zero-padded dates sort by name in time order, so the last entry must carry the current
    // clock.
    EXPECT_EQ(left.last(), QStringLiteral("pel_backup_") + now.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")));
}

TEST_F(BackupWriterTest, ExportsAPlainFileThatARestoreCanOpen)
{
    addMovie(QStringLiteral("/films/x.mkv"));
    test::await(kAutoEncryptSetting.store(prefs, true));  // an export is never encrypted
    const QString path = dir.filePath(QStringLiteral("exports/pel-library-2026-03-14.json.gz"));
    QDir().mkpath(QFileInfo(path).path());
    test::await(writer().exportLibraryTo(path));
    // locateBackup takes the path of a single file as well as a folder.
    const BackupFileRef ref = locateBackup(path);
    EXPECT_FALSE(ref.encrypted);
    EXPECT_EQ(test::await(openBackupFile(ref, std::nullopt)).count("libraryMovies"), 1);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1) << "no partial file left behind";
}

TEST(BackupManifestText, RatioHasOneDecimal)
{
    // The ratio is the share of bytes saved: (1000 - 250) / 1000 = 75.0%. An original size of 0
    // has no ratio and gives 0%, and growth from 100 to 120 comes out negative.
    EXPECT_EQ(compressionRatioText(1000, 250), QStringLiteral("75.0%"));
    EXPECT_EQ(compressionRatioText(0, 20), QStringLiteral("0%"));
    EXPECT_EQ(compressionRatioText(100, 120), QStringLiteral("-20.0%"));
}
