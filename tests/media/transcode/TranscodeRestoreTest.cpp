// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "library/storage/DatabaseAllowedRoots.h"
#include "media/transcode/TranscodeQueueState.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace transcode_restore_test {

// Members are initialised in the order written: queue takes shared and guard, and shared points
// into db, so each must stay below what it uses. Tests fill the table with addRow() first and call
// loadFromDb() after it, as a restarted program would find its rows.
struct Fixture {
    dbtest::StartupDatabase db;
    // The deleter does nothing because StartupDatabase owns the object; a plain shared_ptr would
    // delete it a second time.
    std::shared_ptr<db::AppDatabase> shared{db.database.get(), [](db::AppDatabase*) {}};
    test::TempDir media;
    PathAccessGuard guard;
    TranscodeQueueState queue{shared, guard};

    Fixture()
    {
        db::LibraryRoot root;
        root.path = media.path();
        root.type = QStringLiteral("tv");
        test::await(db->upsertLibraryRoot(root));
        // The guard learns its allowed folders from the database, so the media folder counts as
        // allowed and a path such as /etc/hostname does not.
        guard.setRootsSource(
            std::make_shared<DatabaseAllowedRoots>(shared, db.dir.filePath(QStringLiteral("app")), nullptr));
    }
    // Writes straight to the table, past the queue, like rows left by an earlier run. Status and
    // mode are raw text, so a test can store a status that has no enum value, such as paused. The
    // rows all share one queuedAt, so the time does not tell them apart.
    void addRow(const QString& input, const QString& output, const QString& status, const QString& mode,
                double progress = 0.5)
    {
        db::TranscodeQueueItem row;
        row.inputPath = input;
        row.outputPath = output;
        row.profileId = 2;
        row.profileName = QStringLiteral("HEVC");
        row.status = status;
        row.outputMode = mode;
        row.progress = progress;
        row.kind = QStringLiteral("transcode");
        row.queuedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        test::await(db->upsertTranscodeQueueItem(row));
    }
};

TEST(TranscodeRestore, StatusTextsMapExactly)
{
    // The match is case-sensitive, so Running with a capital falls back to queued, as do the empty
    // text and names without a value of their own. A job with an unreadable status thus waits
    // again instead of being lost.
    const std::pair<const char*, TranscodeStatus> cases[] = {
        {"queued", TranscodeStatus::queued},       {"running", TranscodeStatus::running},
        {"completed", TranscodeStatus::completed}, {"failed", TranscodeStatus::failed},
        {"cancelled", TranscodeStatus::cancelled}, {"pending", TranscodeStatus::pending},
        {"paused", TranscodeStatus::queued},       {"analyzing", TranscodeStatus::queued},
        {"Running", TranscodeStatus::queued},      {"", TranscodeStatus::queued},
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(transcodeStatusFromText(QString::fromLatin1(text)), status) << text;
}

TEST(TranscodeRestore, UnfinishedJobsComeBackAndInterruptedVersionsLoseTheirOutput)
{
    Fixture f;
    const QString spawnOut = f.media.write(QStringLiteral("a [HEVC].mkv"), "partial");
    // This file stays after the load. Its name lacks the _transcoding part of the outputs that the
    // next test sees trashed, and its input b.mkv is not on disk here.
    const QString replaceOut = f.media.write(QStringLiteral("b.tmp.mkv"), "partial");
    f.addRow(f.media.filePath(QStringLiteral("a.mkv")), spawnOut, QStringLiteral("running"),
             QStringLiteral("spawnVersion"));
    f.addRow(f.media.filePath(QStringLiteral("b.mkv")), replaceOut, QStringLiteral("running"),
             QStringLiteral("replaceOriginal"));
    f.addRow(f.media.filePath(QStringLiteral("c.mkv")), QStringLiteral("/x/c.out"), QStringLiteral("completed"),
             QStringLiteral("replaceOriginal"));
    f.addRow(f.media.filePath(QStringLiteral("d.mkv")), QStringLiteral("/x/d.out"), QStringLiteral("paused"),
             QStringLiteral("spawnVersion"), 0.25);
    f.addRow(f.media.filePath(QStringLiteral("e.mkv")), QStringLiteral("/x/e.out"), QStringLiteral("cancelled"),
             QStringLiteral("spawnVersion"));
    // The spy must be connected before the load, as it misses signals sent earlier.
    QSignalSpy published(&f.queue, &TranscodeQueueState::queueChanged);
    LogCapture log;
    test::await(f.queue.loadFromDb());

    const QList<TranscodeJob> jobs = f.queue.jobs();
    // Five rows give three jobs: c is completed and e cancelled, so neither returns.
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0].fileName, QStringLiteral("a.mkv"));
    EXPECT_EQ(jobs[0].status, TranscodeStatus::queued);
    // The partial output is deleted, so the 0.5 stored with the row no longer holds and the job
    // starts from 0. Job d was not running and keeps its 0.25.
    EXPECT_EQ(jobs[0].progress, 0);
    EXPECT_EQ(jobs[0].outputMode, TranscodeOutputMode::spawnVersion);
    EXPECT_FALSE(QFile::exists(spawnOut)) << "the half-written version is gone";
    EXPECT_EQ(jobs[1].status, TranscodeStatus::queued);
    EXPECT_TRUE(QFile::exists(replaceOut)) << "replace-original outputs are left alone";
    EXPECT_EQ(jobs[2].status, TranscodeStatus::queued) << "an unknown status comes back queued";
    EXPECT_EQ(jobs[2].progress, 0.25);
    // Numbers go to restored jobs only, with no gaps for c and e, and the counter stands at the
    // last one given.
    EXPECT_EQ((QList<int>{jobs[0].jobNumber, jobs[1].jobNumber, jobs[2].jobNumber}), (QList<int>{1, 2, 3}));
    EXPECT_EQ(f.queue.jobCounter(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("TranscodeQueueService: restored 3 pending job(s) from DB")));
    EXPECT_TRUE(log.contains(QStringLiteral("TranscodeQueueService: deleted the interrupted output at ") + spawnOut +
                             QStringLiteral("; the job runs again from the start.")));
    EXPECT_EQ(published.count(), 1);
}

// No temporary output of a replacing job stays beside its original once the
// queue is back: not one whose row still said queued while FFmpeg had
// started, nor one of a job that ended while the trash could not take it.
TEST(TranscodeRestore, NoUnfinishedOutputStaysBesideAnOriginalThatNoJobOwns)
{
    struct Case {
        const char* status;
        bool comesBack;
    };
    const Case cases[] = {{"queued", true},  {"pending", true},    {"running", true},
                          {"failed", false}, {"cancelled", false}, {"completed", false}};
    Fixture f;
    QStringList originals;
    QStringList outputs;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.status);
        originals << f.media.write(name + QStringLiteral("/Film.mkv"), "original");
        outputs << f.media.write(name + QStringLiteral("/Film_transcoding.mkv"), "partial");
        f.addRow(originals.last(), outputs.last(), name, QStringLiteral("replaceOriginal"));
    }
    // An ended job whose output name a waiting job took over since: one
    // file, trashed once.
    const QString shared = f.media.write(QStringLiteral("shared/Film_transcoding (2).mkv"), "partial");
    const QString sharedInput = f.media.write(QStringLiteral("shared/Film.mkv"), "original");
    f.addRow(sharedInput, shared, QStringLiteral("failed"), QStringLiteral("replaceOriginal"));
    f.addRow(sharedInput, shared, QStringLiteral("queued"), QStringLiteral("replaceOriginal"));
    // A version keeps its own name, and an input is never taken for an output.
    const QString version = f.media.write(QStringLiteral("v/Film [HEVC].mkv"), "a finished version");
    // The status is failed, not running: unlike the interrupted version in the test above, this
    // file stays.
    f.addRow(f.media.write(QStringLiteral("v/Film.mkv"), "original"), version, QStringLiteral("failed"),
             QStringLiteral("spawnVersion"));
    const QString ownInput = f.media.write(QStringLiteral("own/Own_transcoding.mkv"), "original");
    // Input and output are one path here, and its name has the _transcoding part. Trashing it as
    // an output would take the original away.
    f.addRow(ownInput, ownInput, QStringLiteral("failed"), QStringLiteral("replaceOriginal"));

    LogCapture log;
    test::await(f.queue.loadFromDb());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(cases[i].status);
        EXPECT_FALSE(QFile::exists(outputs[i]));
        EXPECT_TRUE(QFile::exists(originals[i]));
        bool restored = false;
        for (const TranscodeJob& job : f.queue.jobs())
            restored = restored || job.inputPath == originals[i];
        EXPECT_EQ(restored, cases[i].comesBack);
    }
    EXPECT_FALSE(QFile::exists(shared));
    const QString logged = log.lines().join(u'\n');
    // Two rows name this file, yet the log may hold just one line about moving it.
    EXPECT_EQ(logged.count(QStringLiteral("Film_transcoding (2).mkv to ")), 1) << logged.toStdString();
    EXPECT_TRUE(QFile::exists(version));
    EXPECT_TRUE(QFile::exists(ownInput));
    // Each went to the trash of its library root.
    QStringList trashed;
    // The trash lies inside the media folder because that is the root the fixture registered. The
    // pattern would also catch Own_transcoding.mkv, so the count below shows that it was not moved
    // either.
    QDirIterator it(f.media.filePath(QStringLiteral(".pel-trash")), {QStringLiteral("*_transcoding*.mkv")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        trashed << it.next();
    // Six outputs from the loop and the shared one make 7. The count also shows that they were
    // moved and not deleted.
    EXPECT_EQ(trashed.size(), outputs.size() + 1) << trashed.join(u'\n').toStdString();
}

TEST(TranscodeRestore, AnEmptyTableGivesNoLineAndNoPublication)
{
    Fixture f;
    QSignalSpy published(&f.queue, &TranscodeQueueState::queueChanged);
    LogCapture log;
    test::await(f.queue.loadFromDb());
    EXPECT_TRUE(f.queue.jobs().isEmpty());
    // With nothing restored the list has not changed, so listeners get no signal.
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("restored")));
}

TEST(TranscodeRestore, TheInterruptedOutputIsNeverTheInputNorOutsideTheAllowedFolders)
{
    Fixture f;
    const QString input = f.media.write(QStringLiteral("same.mkv"), "original");
    TranscodeJob job;
    job.inputPath = input;
    job.outputPath = input;
    LogCapture log;
    test::await(f.queue.deleteInterruptedOutput(job));
    EXPECT_TRUE(QFile::exists(input));
    // A refusal shows up as a log line with the path, and the awaited call still returns.
    EXPECT_TRUE(
        log.contains(QStringLiteral("TranscodeQueueService: could not delete the interrupted output at ") + input));

    // Now the two paths differ, so comparing them no longer protects the file; lying outside the
    // library root must stop the deletion.
    job.inputPath = f.media.filePath(QStringLiteral("other.mkv"));
    job.outputPath = QStringLiteral("/etc/hostname");
    test::await(f.queue.deleteInterruptedOutput(job));
    // The second half lets the check pass on a system without /etc.
    EXPECT_TRUE(QFile::exists(QStringLiteral("/etc/hostname")) || !QFile::exists(QStringLiteral("/etc")));
    EXPECT_TRUE(log.contains(QStringLiteral("could not delete the interrupted output at /etc/hostname")));
}

}  // namespace transcode_restore_test
}  // namespace pel
