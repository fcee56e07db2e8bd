// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/ProcessingSteps.h"
#include "jobs/processing/ProcessingTasks.h"
#include "library/identify/LibraryIdentify.h"
#include "library/scan/FileEnrichment.h"
#include "library/scan/ScanState.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "media/transcode/TranscodeJob.h"
#include "naming/engine/QueueProgressNotifier.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "servers/matchcheck/MatchChecker.h"
#include "subtitles/balance/AudioBalanceBatch.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/timing/SubtitleSyncCheck.h"
#include "tests/pipelines/stores/PipelineDb.h"

#include <QTest>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks how background work from many sources becomes one list of processing rows. Plain state
// structs go into row functions, and the ids, titles, steps, counts and start times that come out
// are compared with fixed text; a source with nothing running gives an empty list.
// SortbayIntakeCounters keeps state between calls, so its setters are driven step by step under a
// movable clock. ProcessingTasks then merges the live rows of plugged-in sources with the entries
// stored in a ProcessingCenter. The closing tests take rows from a queue of waiting files and from
// counters fed by a test database.
BackgroundJobEntry entry(const QString& id, ProcessingState state, std::optional<QDateTime> finishedAt = {})
{
    BackgroundJobEntry e;
    e.id = id;
    e.title = id;
    e.state = state;
    e.finishedAt = finishedAt;
    return e;
}

// Reduces rows to their ids in list order, so one comparison checks both which rows exist and how
// they are sorted.
QStringList ids(const QList<BackgroundJobEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.id;
    return out;
}

// The day is fixed and the hour alone varies, so a larger number is a later time. The hour must be
// 0 to 23, since QTime is invalid outside that range.
QDateTime at(int hour)
{
    return QDateTime(QDate(2026, 5, 1), QTime(hour, 0));
}

TEST(ProcessingTasksTest, MergeOrdersRunningQueuedThenNewestFinishedAndLiveRowsWin)
{
    // The live list mixes states on purpose: a queued row sits between two running ones, so the
    // merge has to sort by state and cannot just append the stored list.
    const QList<BackgroundJobEntry> live = {entry("index:1", ProcessingState::running),
                                            entry("transcode:4", ProcessingState::queued),
                                            entry("file_data", ProcessingState::running)};
    const QList<BackgroundJobEntry> stored = {entry("old", ProcessingState::done),  // no finish time: last
                                              entry("file_data", ProcessingState::done, at(9)),
                                              entry("late", ProcessingState::failed, at(12)),
                                              entry("waiting", ProcessingState::queued),
                                              entry("early", ProcessingState::cancelled, at(8)),
                                              entry("scan", ProcessingState::running)};
    const QList<BackgroundJobEntry> merged = mergeProcessingTasks(live, stored);
    // Running rows come first, live before stored: index:1, file_data, scan. The queued rows
    // transcode:4 and waiting follow. Finished rows go from newest to oldest, so late (12:00)
    // precedes early (8:00) whether they failed or were cancelled. Nine input rows give eight,
    // because file_data is in both lists and its stored copy is dropped.
    EXPECT_EQ(ids(merged),
              (QStringList{"index:1", "file_data", "scan", "transcode:4", "waiting", "late", "early", "old"}));
    EXPECT_EQ(merged[1].state, ProcessingState::running);  // the live row, not yesterday's entry
}

TEST(ProcessingTasksTest, SourceRows)
{
    ScanState scans;
    // The roots are named as 7 then 3, yet the rows are expected as 3 then 7, so the result is
    // ordered by root id. Root 9 has progress but is not among the scanning roots, so it must give
    // no row.
    scans.scanningRoots = {7, 3};
    scans.progress[3] = RootScanProgress{12, QStringLiteral("/lib/a/Film.mkv"), 2, 40, true, at(9)};
    scans.progress[7] = RootScanProgress{0, QString(), 0, 55, false, at(10)};
    scans.progress[9] = RootScanProgress{1, QStringLiteral("/x"), 0, 1, true, at(10)};  // not scanning
    const auto roots = rootScanRows(scans);
    ASSERT_EQ(ids(roots), (QStringList{"index:3", "index:7"}));
    EXPECT_EQ(roots[0].title, "Indexing folder");
    // The step is the file name cut from the current path. When the path is empty, as for root 7,
    // the number found so far takes its place.
    EXPECT_EQ(roots[0].step, "Film.mkv");
    EXPECT_EQ(roots[0].done, 12);
    EXPECT_EQ(roots[0].total, 40);
    EXPECT_EQ(roots[0].startedAt, at(9));
    EXPECT_EQ(roots[1].step, "55 found");
    // A total is given once the listing flag is true. Root 7 has found 55 files but may find more,
    // so showing 55 as the total would make a progress bar misleading.
    EXPECT_FALSE(roots[1].total);  // the listing is not complete

    QList<TranscodeJob> jobs;
    // Builds a job whose input path comes from its id, so job 6 has /in/6.mkv. An empty name
    // leaves fileName empty and lets the fallback to the path be tested.
    const auto job = [&](qint64 id, TranscodeStatus status, double progress, QString name) {
        TranscodeJob j;
        j.id = id;
        j.status = status;
        j.progress = progress;
        j.profileName = QStringLiteral("HEVC");
        j.inputPath = QStringLiteral("/in/") + QString::number(id) + QStringLiteral(".mkv");
        j.fileName = name;
        jobs.append(j);
    };
    job(1, TranscodeStatus::running, 0.573, QStringLiteral("Shown name"));
    job(2, TranscodeStatus::paused, 0.2, {});
    job(3, TranscodeStatus::completed, 1, {});
    job(4, TranscodeStatus::failed, 0, {});
    job(5, TranscodeStatus::cancelled, 0, {});
    job(6, TranscodeStatus::analyzing, 0, {});
    job(7, TranscodeStatus::pending, 0, {});
    const auto transcodes = transcodeQueueRows(jobs);
    // Of the seven statuses, running, analyzing and pending give rows. A paused job is left out
    // just like the completed, failed and cancelled ones.
    ASSERT_EQ(ids(transcodes), (QStringList{"transcode:1", "transcode:6", "transcode:7"}));
    EXPECT_EQ(transcodes[0].title, "Transcode · HEVC");
    EXPECT_EQ(transcodes[0].step, "Shown name");
    // Progress is a fraction from 0 to 1 and the row counts in whole percent, so 0.573 becomes 57
    // of 100, with isPercent telling the reader that these are not files.
    EXPECT_EQ(transcodes[0].done, 57);
    EXPECT_EQ(transcodes[0].total, 100);
    EXPECT_TRUE(transcodes[0].isPercent);
    // A job still being analyzed counts as queued and has no total, so it shows no percentage
    // before the transcode runs.
    EXPECT_EQ(transcodes[1].state, ProcessingState::queued);
    EXPECT_EQ(transcodes[1].step, "6.mkv");
    EXPECT_FALSE(transcodes[1].total);

    IdentifyProgress identify;
    EXPECT_TRUE(identifyRows(identify).isEmpty());
    identify.running = true;
    identify.done = 4;
    identify.phase = QStringLiteral("films");
    ASSERT_EQ(identifyRows(identify).size(), 1);
    // The phase is the fallback text. As soon as a message is set it replaces the phase, as the
    // next check shows.
    EXPECT_EQ(identifyRows(identify)[0].step, "films");
    identify.message = QStringLiteral("Looking up Alien");
    EXPECT_EQ(identifyRows(identify)[0].step, "Looking up Alien");
    EXPECT_FALSE(identifyRows(identify)[0].total);

    RenameProgress rename;
    EXPECT_TRUE(renameRows(rename).isEmpty());  // the start state
    // A rename has no running flag here: the row exists while done is below total. With 2 of 5 it
    // shows, and once done reaches 5 the row is gone. The message is the step until a current name
    // is known.
    rename = RenameProgress{2, 5, std::nullopt, QStringLiteral("Renaming…")};
    ASSERT_EQ(renameRows(rename).size(), 1);
    EXPECT_EQ(renameRows(rename)[0].step, "Renaming…");
    rename.currentName = QStringLiteral("b.mkv");
    EXPECT_EQ(renameRows(rename)[0].step, "b.mkv");
    rename.done = 5;
    EXPECT_TRUE(renameRows(rename).isEmpty());
}

// Each source shows while its work runs and is gone once it ends.
TEST(ProcessingTasksTest, TheOtherSourcesRows)
{
    // Setup rows are keyed by input path, as there is no numeric id as in the transcode:1 rows.
    // The profile is missing from the title for the same reason: the function gets nothing but
    // paths.
    const auto setup = transcodeSetupRows({QStringLiteral("/in/a.mkv")});
    ASSERT_EQ(ids(setup), QStringList{"transcode_setup:/in/a.mkv"});
    EXPECT_EQ(setup[0].title, "Transcode");
    EXPECT_EQ(setup[0].step, "Starting… a.mkv");
    EXPECT_FALSE(setup[0].total);
    EXPECT_TRUE(transcodeSetupRows({}).isEmpty());

    QList<SubtitleGenQueueEntry> jobs;
    for (const SubtitleGenRunStatus status :
         {SubtitleGenRunStatus::queued, SubtitleGenRunStatus::starting, SubtitleGenRunStatus::downloading,
          SubtitleGenRunStatus::running, SubtitleGenRunStatus::running, SubtitleGenRunStatus::completed}) {
        SubtitleGenQueueEntry e;
        // The list size is read before the entry is appended, so key and file name carry the
        // entry's own index: r0 with film0.mkv up to r5 with film5.mkv. The later jobs[3] and
        // jobs[4] are therefore r3 and r4, the two running ones.
        e.key = QStringLiteral("r") + QString::number(jobs.size());
        e.status = status;
        e.request.path = QStringLiteral("/v/film") + QString::number(jobs.size()) + QStringLiteral(".mkv");
        jobs << e;
    }
    jobs[3].message = QStringLiteral("Transcribing chunk 3");
    jobs[3].chunksDone = 2;
    jobs[3].totalChunks = 9;
    jobs[4].message = QStringLiteral("Transcribing chunk 1");
    jobs[4].cancelRequested = true;
    auto subtitles = subtitleGenerationRows(jobs);
    // Queued, starting and downloading entries give no row from this function; the two entries
    // with status running do.
    ASSERT_EQ(ids(subtitles), (QStringList{"subtitle_gen:r3", "subtitle_gen:r4"}));
    EXPECT_EQ(subtitles[0].title, "Subtitle generation");
    EXPECT_EQ(subtitles[0].step, "Transcribing chunk 3");
    EXPECT_EQ(subtitles[0].done, 2);
    EXPECT_EQ(subtitles[0].total, 9);
    // A cancel request outranks the message. Job 4 still has its transcribing text, but the step
    // must tell the user that the request was taken while the run winds down.
    EXPECT_EQ(subtitles[1].step, "Cancelling film4.mkv…");
    EXPECT_FALSE(subtitles[1].total);  // no chunks yet
    // Without a message the step falls back to the file name, so a running row never has an empty
    // step.
    jobs[3].message.reset();
    EXPECT_EQ(subtitleGenerationRows(jobs)[0].step, "film3.mkv");

    AudioBalanceBatchState balance;
    EXPECT_TRUE(audioBalanceRows(balance).isEmpty());
    balance.status = AudioBalanceBatchStatus::running;
    balance.done = 3;
    balance.total = 12;
    balance.currentPath = QStringLiteral("/v/loud.mkv");
    balance.startedAt = at(9);
    auto rows = audioBalanceRows(balance);
    ASSERT_EQ(ids(rows), QStringList{"audio_balance"});
    EXPECT_EQ(rows[0].title, "Audio balance analysis");
    EXPECT_EQ(rows[0].step, "loud.mkv");
    EXPECT_EQ(rows[0].total, 12);
    EXPECT_EQ(rows[0].startedAt, at(9));
    // The counts and path stay filled in, so this proves that the status alone removes the row,
    // not the lack of data.
    balance.status = AudioBalanceBatchStatus::completed;
    EXPECT_TRUE(audioBalanceRows(balance).isEmpty());

    FileDataRefreshState fileData;
    EXPECT_TRUE(fileDataRows(fileData).isEmpty());
    fileData.running = true;
    fileData.done = 4;
    // A total of 0 means the amount is not known yet. The row must then carry no total rather than
    // 0, which would read as 4 of 0.
    fileData.total = 0;
    fileData.current = QStringLiteral("Reading episodes");
    rows = fileDataRows(fileData);
    ASSERT_EQ(ids(rows), QStringList{"file_data"});
    EXPECT_EQ(rows[0].title, "File data");
    EXPECT_EQ(rows[0].step, "Reading episodes");
    EXPECT_FALSE(rows[0].total);

    TranscodeAnalysisSnapshot savings;
    EXPECT_TRUE(transcodeAnalysisRows(savings).isEmpty());
    savings.isAnalyzing = true;
    savings.filesScanned = 6;
    rows = transcodeAnalysisRows(savings);
    ASSERT_EQ(ids(rows), QStringList{"transcode_analysis"});
    EXPECT_EQ(rows[0].title, "Shrink & Convert analysis");
    // filesScanned counts finished files, so the one in work is the next: 6 scanned gives file 7.
    // Measuring counts the same way, and 1 measured of 4 gives sample 2.
    EXPECT_EQ(rows[0].step, "Estimating file 7");
    EXPECT_EQ(rows[0].done, 6);
    EXPECT_FALSE(rows[0].total);
    // The two phases have different row ids, so estimating has to be switched off before measuring
    // is switched on to get the single row expected below.
    savings.isAnalyzing = false;
    savings.isMeasuring = true;
    savings.measuredCount = 1;
    savings.measureTotal = 4;
    rows = transcodeAnalysisRows(savings);
    ASSERT_EQ(ids(rows), QStringList{"transcode_measure"});
    EXPECT_EQ(rows[0].title, "Measuring savings");
    EXPECT_EQ(rows[0].step, "Sample 2 of 4");
    EXPECT_EQ(rows[0].total, 4);

    // Each queue item has its own row, with the item id in the row id. The step joins the file
    // name and the stage, so lookups that run side by side can be told apart.
    rows = sortbayLookupRows({QueueItemProgress{41, QStringLiteral("Show.S01E02.mkv"), QStringLiteral("Matching")}});
    ASSERT_EQ(ids(rows), QStringList{"sb:41"});
    EXPECT_EQ(rows[0].title, "Sortbay lookup");
    EXPECT_EQ(rows[0].step, "Show.S01E02.mkv — Matching");
    EXPECT_TRUE(sortbayLookupRows({}).isEmpty());

    SubtitleSyncBatchState sync;
    EXPECT_TRUE(subtitleSyncRows(sync).isEmpty());
    sync.running = true;
    sync.done = 1;
    sync.total = 3;
    sync.currentLabel = QStringLiteral("Film (2001)");
    sync.startedAt = at(8);
    rows = subtitleSyncRows(sync);
    ASSERT_EQ(ids(rows), QStringList{"subtitle_sync"});
    EXPECT_EQ(rows[0].title, "Subtitle audio sync");
    EXPECT_EQ(rows[0].step, "Film (2001)");
    EXPECT_EQ(rows[0].startedAt, at(8));

    matchcheck::BackgroundTaskState match;
    EXPECT_TRUE(matchCheckRows(match).isEmpty());
    match.scanning = true;
    match.done = 5;
    match.total = 20;
    match.progressLabel = QStringLiteral("Asking Jellyfin");
    rows = matchCheckRows(match);
    ASSERT_EQ(ids(rows), QStringList{"match_check"});
    EXPECT_EQ(rows[0].title, "Match check");
    EXPECT_EQ(rows[0].step, "Asking Jellyfin");
    EXPECT_EQ(rows[0].total, 20);
}

TEST(ProcessingTasksTest, SortbayIntakeRowsAndBurstStart)
{
    QDateTime now = at(10);
    // The clock captures now by reference, so assigning to now moves the time the counters see
    // without any waiting.
    SortbayIntakeCounters counters([&] { return now; });
    EXPECT_TRUE(counters.rows().isEmpty());
    EXPECT_FALSE(counters.lookupStartedAt());

    counters.setBatchTotal(10);
    counters.setPendingCount(3);
    // Rows waiting with no pass to take them are no running lookup: the task
    // that showed "1 waiting" for good after a pipeline's review.
    EXPECT_TRUE(counters.rows().isEmpty());
    counters.setLookupsRunning(true);
    auto rows = counters.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, "sortbay");
    EXPECT_EQ(rows[0].title, "Sortbay lookups");
    // The pending count is taken from the batch total: 10 - 3 = 7 done, and the file in work is
    // the eighth.
    EXPECT_EQ(rows[0].step, "file 8 of 10");
    EXPECT_EQ(rows[0].done, 7);
    EXPECT_EQ(rows[0].total, 10);
    EXPECT_EQ(rows[0].startedAt, at(10));

    now = at(11);
    counters.setPendingCount(2);  // the same burst
    // The start time belongs to the whole burst. A change from 3 to 2 pending must not move it, or
    // the elapsed time would start again with each file.
    EXPECT_EQ(counters.lookupStartedAt(), at(10));

    // Without a batch total there is nothing to subtract from, so the row falls back to the bare
    // waiting count, with 0 done and no total.
    counters.setBatchTotal(0);
    counters.setPendingCount(3);
    rows = counters.rows();
    EXPECT_EQ(rows[0].step, "3 waiting");
    EXPECT_EQ(rows[0].done, 0);
    EXPECT_FALSE(rows[0].total);

    // Title lookup progress takes over both the step and the counts while it is set, although 3
    // rows are still pending.
    counters.setTitleLookupProgress(std::make_pair(4, 9));
    rows = counters.rows();
    EXPECT_EQ(rows[0].step, "looking up titles: 4 of 9");
    EXPECT_EQ(rows[0].done, 4);
    EXPECT_EQ(rows[0].total, 9);

    counters.setPendingCount(std::nullopt);  // a missing count is 0: the burst ends
    EXPECT_TRUE(counters.rows().isEmpty());
    EXPECT_FALSE(counters.lookupStartedAt());
    now = at(12);
    counters.setPendingCount(1);
    // The earlier drop to no pending rows cleared the start time, so this new burst starts at
    // 12:00 and does not inherit 10:00.
    EXPECT_EQ(counters.lookupStartedAt(), at(12));
    EXPECT_EQ(counters.rows().size(), 1);
    counters.setLookupsRunning(false);  // the pass ended with a row still waiting
    EXPECT_TRUE(counters.rows().isEmpty());
    now = at(15);
    counters.setLookupsRunning(true);  // a later pass takes it: its lookups start then
    // The row has been pending since 12:00, but no pass was running. Counting from then would
    // report three hours of lookup that did not happen.
    EXPECT_EQ(counters.lookupStartedAt(), at(15));
}

TEST(ProcessingTasksTest, SourcesPlugInAndChangesReachTheList)
{
    ProcessingCenter center;
    ProcessingTasks tasks(center);
    QSignalSpy changed(&tasks, &ProcessingTasks::changed);
    EXPECT_TRUE(tasks.processingTasks().isEmpty());

    SortbayIntakeCounters counters;
    // This source comes with a sender and a signal, so a change in the counters is passed on as
    // ProcessingTasks::changed. The rename source below has no signal and is simply read when the
    // list is asked for.
    tasks.setSource(
        TaskSource::sortbayIntake, [&counters] { return counters.rows(); }, &counters, &SortbayIntakeCounters::changed);
    RenameProgress rename{1, 3, QStringLiteral("a.mkv"), QString()};
    tasks.setSource(TaskSource::rename, [&rename] { return renameRows(rename); });
    counters.setLookupsRunning(true);
    // The count is taken after lookups are switched on, so the comparison below measures the
    // pending count change alone.
    const int before = changed.count();
    counters.setPendingCount(2);
    EXPECT_GT(changed.count(), before);
    startProcessing(center, QStringLiteral("duplicate_scan"), QStringLiteral("Duplicate scan"));
    center.upsert(entry("integrity_sweep", ProcessingState::done, at(8)));
    // Two live rows and one stored entry are running, which makes the running count 3. The stored
    // integrity_sweep is done, so it is sorted last and not counted.
    EXPECT_EQ(ids(tasks.processingTasks()), (QStringList{"sortbay", "rename", "duplicate_scan", "integrity_sweep"}));
    EXPECT_EQ(tasks.runningTaskCount(), 3);
    // A stored entry that a live row stands for is counted once.
    startProcessing(center, QStringLiteral("rename"), QStringLiteral("Renaming"));
    // The stored rename entry has the same id as the live row, so the list stays at 4 rows instead
    // of growing to 5.
    EXPECT_EQ(tasks.processingTasks().size(), 4);
    EXPECT_EQ(tasks.runningTaskCount(), 3);
}

}  // namespace
}  // namespace pel

namespace pel {
namespace {

TEST(PipelineRunRows, WaitingFilesMakeAQueuedRow)
{
    PipelineRunQueue queue;
    EXPECT_TRUE(pipelineRunRows(queue).isEmpty());
    // The files are only enqueued and nothing takes them, so the row must say queued with 0 of 4
    // done instead of looking like a running job.
    queue.enqueue({QStringLiteral("/in/a.mkv"), QStringLiteral("/in/b.mkv"), QStringLiteral("/in/c.mkv"),
                   QStringLiteral("/in/d.mkv")});
    const QList<BackgroundJobEntry> rows = pipelineRunRows(queue);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, QStringLiteral("pipeline_run"));
    EXPECT_EQ(rows[0].title, QStringLiteral("Pipeline run"));
    EXPECT_EQ(rows[0].step, QStringLiteral("4 waiting"));
    EXPECT_EQ(rows[0].state, ProcessingState::queued);
    EXPECT_EQ(rows[0].done, 0);
    EXPECT_EQ(rows[0].total, 4);
}

}  // namespace
}  // namespace pel

namespace pel {
namespace {

TEST(SortbayIntakeFeed, PendingRowsCountAndTheBurstIsTheBatch)
{
    pipetest::PipelineDb db;
    SortbayIntakeCounters counters;
    SortbayIntakeFeed feed(counters, db.database, nullptr);
    // Pending rows alone show nothing, so lookups must be marked as running before rows() can
    // return the row that front() reads below.
    counters.setLookupsRunning(true);
    // The counts arrive through the event loop, so a direct check could come too early. qWaitFor
    // keeps processing events until the condition holds, and gives up with false after 20 seconds.
    const auto settle = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); };
    QList<qint64> ids;
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
        db::MediaItem row;
        row.originalPath = QStringLiteral("/in/") + QString::fromLatin1(name);
        row.fileName = QString::fromLatin1(name);
        row.extension = QStringLiteral(".mkv");
        row.type = QStringLiteral("TV");
        row.status = QStringLiteral("Pending");
        ids << db.wait(db.database->putMediaItem(row));
    }
    ASSERT_TRUE(settle([&] { return counters.pendingCount() == 3; }));
    EXPECT_EQ(counters.batchTotal(), 3);
    // Pending and batch are both 3, so no file is done yet and the step is the waiting text, not
    // file 1 of 3.
    EXPECT_EQ(counters.rows().front().step, QStringLiteral("3 waiting"));
    // Moving a row out of Pending lowers the pending count, while the batch keeps its peak. That
    // gives 3 - 2 = 1 done and therefore file 2 of 3.
    db.sql(QStringLiteral("UPDATE media_items SET status = 'Ready' WHERE id = ?"), {db::Value(ids.front())},
           QStringLiteral("media_items"));
    ASSERT_TRUE(settle([&] { return counters.pendingCount() == 2; }));
    EXPECT_EQ(counters.batchTotal(), 3) << "the batch is the burst's most";
    EXPECT_EQ(counters.rows().front().step, QStringLiteral("file 2 of 3"));
}

}  // namespace
}  // namespace pel
