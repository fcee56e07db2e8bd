// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

// A pipeline rename whose records cannot be written (the disk is full): the
// step fails to record instead of succeeding, its journal notes stay, and
// the next start writes the entries, so no file is renamed without one.

#include "pipelines/steps/StepFiles.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "database/schema/Records.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>

using namespace pel;

namespace pipeline_record_failure {

// Called twice with the same root and store, so the second call opens the library the first one
// left, as a restart would. The store is held by pointer and has to outlive the database.
std::shared_ptr<db::AppDatabase> openRecordFailureLibrary(const QString& root, SecureStore& store)
{
    db::DatabaseOpenConfig config;
    config.locations = {root + QStringLiteral("/app"), root + QStringLiteral("/docs"), root + QStringLiteral("/old")};
    config.store = &store;
    config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
    return std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
}

QList<db::TrackRecordEntry> pipelineEntries(db::AppDatabase& database)
{
    return syncWait(database.selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
}

}  // namespace pipeline_record_failure

using namespace pipeline_record_failure;

TEST(PipelineRecordFailure, ARenameOnAFullDiskFailsToRecordAndTheNextStartRecordsIt)
{
    test::DiskFaults::install();
    test::TempDir dir;
    const QString source = dir.write(QStringLiteral("in/Show.S01E03.mkv"), "video");
    const QString subtitle = dir.write(QStringLiteral("in/Show.S01E03.en.srt"), "subtitle");
    const QString target = dir.filePath(QStringLiteral("in/Show - S01E03.mkv"));
    const QString subtitleTarget = dir.filePath(QStringLiteral("in/Show - S01E03.en.srt"));
    test::InMemorySecureStore store;
    // Stored before the first open. Both opens use this one store, so the second start works with
    // the same key as the first.
    syncWait(store.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x44').toBase64())));
    const QString journalFolder = dir.filePath(QStringLiteral("journal"));
    {
        // This block is the first run of the program. Leaving it destroys the database, the locks
        // and the journal object, so that only the files on disk carry over to the second run.
        const std::shared_ptr<db::AppDatabase> database = openRecordFailureLibrary(dir.path(), store);
        db::MediaItem row;
        row.originalPath = source;
        row.fileName = QStringLiteral("Show.S01E03.mkv");
        row.extension = QStringLiteral(".mkv");
        row.type = QStringLiteral("TV");
        row.status = QStringLiteral("Ready");
        syncWait(database->putMediaItem(row));
        PathLockRegistry locks;
        MoveJournal journal(journalFolder);
        PipelineStepServices services;
        services.database = database;
        services.locks = &locks;
        services.journal = &journal;
        // The write failures begin only at this stage. The queue row above is already stored and
        // the files still get their new names, but recording the change meets the full disk.
        services.stageHook = [](const QString& stage, const QString&) {
            if (stage == QLatin1String("changed"))
                test::DiskFaults::failWrites("-wal", SQLITE_FULL, 0, -1);
        };
        const PipelineStepResult result = syncWait(renameFileInFolder(services, source, target));
        // Cleared before the checks below use the database again, and before the second run has to
        // write the missing entries.
        test::DiskFaults::clear();
        // Proves that a write really met the fault; without this the step could have failed for
        // another reason.
        EXPECT_GT(test::DiskFaults::failed(), 0);
        EXPECT_EQ(result.status, QStringLiteral("failed"));
        EXPECT_TRUE(result.error.value_or(QString()).contains(QStringLiteral("could not be saved")))
            << result.error.value_or(QString()).toStdString();
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_TRUE(QFile::exists(subtitleTarget));
        EXPECT_TRUE(pipelineEntries(*database).isEmpty());
        EXPECT_EQ(QDir(journalFolder).entryList(QDir::Files).size(), 2);  // the file's and its subtitle's
        database->close();
    }
    // The next start writes both entries and lets the queue row follow.
    const std::shared_ptr<db::AppDatabase> database = openRecordFailureLibrary(dir.path(), store);
    MoveJournal journal(journalFolder);
    // This journal is a new object over the old folder. It gets the pipeline's handling of notes
    // from this call, so the call comes before recover().
    registerPipelineRecovery(journal, database);
    syncWait(journal.recover());
    // No note is left once its entry is written, so a further start has nothing to record a second
    // time.
    EXPECT_TRUE(QDir(journalFolder).entryList(QDir::Files).isEmpty());
    const QList<db::TrackRecordEntry> entries = pipelineEntries(*database);
    ASSERT_EQ(entries.size(), 2);
    // A set, because the order in which the two notes are recovered does not matter. Source and
    // target are joined in one string, so a file recorded with the other's target would not match.
    QSet<QString> moved;
    for (const db::TrackRecordEntry& e : entries) {
        EXPECT_EQ(e.changeType, kPipelineRenameNote);
        moved.insert(e.sourcePath + QStringLiteral(" -> ") + e.targetPath);
    }
    EXPECT_TRUE(moved.contains(source + QStringLiteral(" -> ") + target));
    EXPECT_TRUE(moved.contains(subtitle + QStringLiteral(" -> ") + subtitleTarget));
    const QList<db::MediaItem> rows = syncWait(database->selectRecords<db::MediaItem>());
    // Still one row: the existing row was moved to the new path, and no second one was added for
    // it.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].originalPath, target);
}
