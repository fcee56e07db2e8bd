// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/processing/ProcessingPanelRules.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using namespace std::chrono_literals;

// Checks the panel's rules as plain functions from values to texts, fractions, sections and
// content, with no model or timer involved. The current time is passed in, and this fixed one
// makes ages and estimates exact. The small rules come first and the combined ones build on them:
// a task's status line joins its progress with the time left, or its state with its age. Most
// tests are tables whose rows sit on the limits where a text changes.
const QDateTime kPanelNow(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

// Without a total the amount of work is unknown, and without a start time there is nothing to
// estimate from; tests add what they need.
BackgroundJobEntry panelTask(ProcessingState state, qint64 done = 0, std::optional<qint64> total = {})
{
    BackgroundJobEntry e;
    e.id = QStringLiteral("t");
    e.title = QStringLiteral("Indexing folder");
    e.state = state;
    e.done = done;
    e.total = total;
    return e;
}

TEST(ProcessingPanelRules, RelativeAge)
{
    // Ages are cut, not rounded: 59 seconds are still "just now", and 23 h 59 min is "23 h ago".
    // Days are the largest unit used here.
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{0, "just now"},         {59, "just now"},          {60, "1 min ago"},
                 {59 * 60, "59 min ago"}, {3600, "1 h ago"},         {23 * 3600 + 59 * 60, "23 h ago"},
                 {24 * 3600, "1 d ago"},  {3 * 86400 + 5, "3 d ago"}};
    for (const auto& c : cases)
        EXPECT_EQ(relativeAgeText(kPanelNow.addSecs(-c.secondsAgo), kPanelNow), c.text) << c.secondsAgo;
    // A missing time gives an empty text, which the status lines below show as "done · " with
    // nothing behind it.
    EXPECT_EQ(relativeAgeText(std::nullopt, kPanelNow), "");
}

TEST(ProcessingPanelRules, TimeLeft)
{
    // Minutes are cut as well, so 59 min 59 s is "about 59 min". After two hours 3 extra minutes
    // are dropped while 5 are shown, and at 11 h 30 min the minutes no longer appear.
    const struct {
        std::chrono::milliseconds left;
        const char* text;
    } cases[] = {
        {50s, "under a minute left"},          {59999ms, "under a minute left"}, {60s, "about 1 min left"},
        {59min + 59s, "about 59 min left"},    {2h + 3min, "about 2 h left"},    {2h + 5min, "about 2 h 5 min left"},
        {2h + 30min, "about 2 h 30 min left"}, {11h + 30min, "about 11 h left"}};
    for (const auto& c : cases)
        EXPECT_EQ(timeLeftText(c.left), c.text) << c.left.count();
}

TEST(ProcessingPanelRules, ProgressAndEstimate)
{
    // A total of 0 is treated like no total, which avoids dividing by it. With 12 of 10 the
    // fraction stops at 1.0, while the text keeps the real numbers.
    const struct {
        BackgroundJobEntry entry;
        const char* progress;
        std::optional<double> fraction;
    } cases[] = {
        {panelTask(ProcessingState::running), "", std::nullopt},
        {panelTask(ProcessingState::running, 4), "4", std::nullopt},
        {panelTask(ProcessingState::running, 4, 0), "4", std::nullopt},
        {panelTask(ProcessingState::running, 2, 10), "2 of 10", 0.2},
        {panelTask(ProcessingState::running, 12, 10), "12 of 10", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressText(c.entry), c.progress);
        EXPECT_EQ(progressFraction(c.entry), c.fraction);
    }
    BackgroundJobEntry percent = panelTask(ProcessingState::running, 57, 100);
    percent.isPercent = true;
    // With isPercent set, done is the percentage itself and the total is left out of the text.
    EXPECT_EQ(progressText(percent), "57%");

    // Fewer than 3 done: no estimate even after minutes.
    BackgroundJobEntry early = panelTask(ProcessingState::running, 2, 10);
    early.startedAt = kPanelNow.addSecs(-300);
    EXPECT_FALSE(estimateTimeLeft(early, kPanelNow));
    EXPECT_EQ(taskStatusText(early, kPanelNow), "2 of 10");

    // 5 done in 50 s is 10 s each, and the 5 left take another 50 s.
    BackgroundJobEntry half = panelTask(ProcessingState::running, 5, 10);
    half.startedAt = kPanelNow.addSecs(-50);
    EXPECT_EQ(estimateTimeLeft(half, kPanelNow), 50s);
    EXPECT_EQ(taskStatusText(half, kPanelNow), "5 of 10 · under a minute left");
    half.startedAt = kPanelNow.addMSecs(-9999);  // under 10 seconds in: too soon to tell
    EXPECT_FALSE(estimateTimeLeft(half, kPanelNow));
    // A start that would allow an estimate is put back, so only the queued state can be what
    // prevents it.
    half.startedAt = kPanelNow.addSecs(-50);
    half.state = ProcessingState::queued;
    EXPECT_FALSE(estimateTimeLeft(half, kPanelNow));
}

TEST(ProcessingPanelRules, StatusTextByState)
{
    const struct {
        ProcessingState state;
        std::optional<QDateTime> finished;
        const char* text;
    } cases[] = {
        {ProcessingState::queued, std::nullopt, "waiting"},
        {ProcessingState::done, std::nullopt, "done · "},
        {ProcessingState::done, kPanelNow.addSecs(-120), "done · 2 min ago"},
        {ProcessingState::failed, kPanelNow.addSecs(-7200), "failed · 2 h ago"},
        {ProcessingState::cancelled, kPanelNow, "stopped · just now"},
    };
    for (const auto& c : cases) {
        // Every row has 3 of 10 done, yet no text shows it: the numbers belong to running tasks
        // alone.
        BackgroundJobEntry e = panelTask(c.state, 3, 10);
        e.finishedAt = c.finished;
        EXPECT_EQ(taskStatusText(e, kPanelNow), c.text);
    }
}

TEST(ProcessingPanelRules, LaneAndWorkerLines)
{
    // More files are busy than the limit allows, as when it is lowered while they run. The wording
    // changes because "2 of 1 busy" would make no sense.
    EXPECT_EQ(laneStatusLine({"transcode", 1, {"a.mkv", "b.mkv"}, {}}),
              "Pipeline transcode slots: 2 busy, limit lowered to 1 (a.mkv, b.mkv)");
    EXPECT_EQ(laneStatusLine({"transcode", 2, {"a.mkv"}, {}}), "Pipeline transcode slots: 1 of 2 busy (a.mkv)");
    // The lane's id is turned into words, and with no busy file the brackets are left out.
    EXPECT_EQ(laneStatusLine({"subtitle_generate", 2, {}, {"c.mkv", "d.mkv"}}),
              "Pipeline subtitle generation slots: 0 of 2 busy · waiting: c.mkv, d.mkv");
    EXPECT_EQ(workerSlotsLine({"Library rescan"}, {"Duplicate scan", "Codec backfill"}, 2),
              "Worker slots: 1 of 2 busy (Library rescan) · waiting: Duplicate scan, Codec backfill");
    EXPECT_EQ(workerSlotsLine({}, {}, 2), "Worker slots: 0 of 2 busy");
}

// 4 workers on 8 cores fit the "half of your 8 cores" sentence checked below.
ProcessingPanelInputs panelInputs(QList<BackgroundJobEntry> tasks = {})
{
    ProcessingPanelInputs in;
    in.tasks = std::move(tasks);
    in.workers = 4;
    in.cores = 8;
    return in;
}

TEST(ProcessingPanelRules, PanelContent)
{
    // Idle: nothing running, no slow-work notes, no button.
    ProcessingPanelContent idle = processingPanelContent(panelInputs());
    EXPECT_TRUE(idle.nothingRunning);
    EXPECT_TRUE(idle.slowNotes.isEmpty());
    EXPECT_FALSE(idle.pauseButtonShown);

    // Paused with nothing to do: still no notes, but the button offers Resume.
    ProcessingPanelInputs paused = panelInputs();
    paused.pausedByUser = true;
    // Counts the holds that playback has on background work; one is enough for the playback note.
    paused.playbackHolds = 1;
    ProcessingPanelContent c = processingPanelContent(paused);
    EXPECT_TRUE(c.slowNotes.isEmpty());
    EXPECT_TRUE(c.pauseButtonShown);
    EXPECT_EQ(c.pauseButtonLabel, "Resume background work");

    // Paused during playback with queued work: both notes, playback first.
    paused.tasks = {panelTask(ProcessingState::queued)};
    c = processingPanelContent(paused);
    // Stops the test before the indexes below could run past the end of the list.
    ASSERT_GE(c.slowNotes.size(), 5);
    EXPECT_TRUE(c.slowNotes[0].startsWith("Paused while a video is playing"));
    EXPECT_TRUE(c.slowNotes[1].startsWith("Paused by you."));
    EXPECT_EQ(c.slowNotes[2], "Worker slots: 0 of 2 busy");
    EXPECT_EQ(c.slowNotes[3],
              "Per-file passes read 4 files at once (half of your 8 cores) so the rest of the machine stays free.");
    EXPECT_TRUE(c.slowNotes[4].startsWith("Files on a network share"));
    EXPECT_FALSE(c.nothingRunning);

    // A waiting gate label or a busy lane alone brings the notes, lanes after the worker line.
    ProcessingPanelInputs lanes = panelInputs();
    lanes.lanes = {{"transcode", 2, {"a.mkv"}, {}}, {"subtitle_generate", 2, {}, {}}};
    c = processingPanelContent(lanes);
    // The worker line, one lane line and the two general notes make 4: the second lane is neither
    // busy nor waiting and gets no line.
    ASSERT_EQ(c.slowNotes.size(), 4);
    EXPECT_EQ(c.slowNotes[1], "Pipeline transcode slots: 1 of 2 busy (a.mkv)");
    // Busy lanes alone don't bring the pause button, while a waiting gate label does, as the last
    // check shows.
    EXPECT_FALSE(c.pauseButtonShown);
    ProcessingPanelInputs waiting = panelInputs();
    waiting.gateWaiting = {"Duplicate scan"};
    EXPECT_FALSE(processingPanelContent(waiting).slowNotes.isEmpty());
    EXPECT_TRUE(processingPanelContent(waiting).pauseButtonShown);
}

TEST(ProcessingPanelRules, SectionsKeepTwelveRecent)
{
    QList<BackgroundJobEntry> tasks = {panelTask(ProcessingState::running), panelTask(ProcessingState::queued)};
    for (int i = 0; i < 30; ++i) {
        // Even numbers fail and odd ones finish, to show that both kinds share the one recent
        // list.
        BackgroundJobEntry e = panelTask(i % 2 ? ProcessingState::done : ProcessingState::failed);
        // Replaces the common id "t", so the kept entries can be told apart.
        e.id = QString::number(i);
        tasks << e;
    }
    const TaskSections s = splitProcessingTasks(tasks);
    EXPECT_EQ(s.running.size(), 1);
    EXPECT_EQ(s.queued.size(), 1);
    // The first 12 of 30 stay, in the order given and without sorting, so the caller decides which
    // count as recent.
    ASSERT_EQ(s.recent.size(), 12);
    EXPECT_EQ(s.recent.first().id, "0");
    EXPECT_EQ(s.recent.last().id, "11");
}

TEST(ProcessingPanelRules, WorkStatus)
{
    // Being paused matters only when there is work: 0 running is "Idle" either way. With 3 the
    // same number is called "waiting" when paused and "running" otherwise.
    const struct {
        int running;
        bool paused;
        const char* label;
        const char* tip;
    } cases[] = {
        {0, true, "Idle", "Processing — nothing running"},
        {0, false, "Idle", "Processing — nothing running"},
        {3, true, "Paused", "Paused — 3 waiting; resume from the panel"},
        {3, false, "Processing", "Processing — 3 running"},
    };
    for (const auto& c : cases) {
        const WorkStatus status = workStatusOf(c.running, c.paused);
        EXPECT_EQ(workStatusLabel(status), c.label);
        EXPECT_EQ(workStatusToolTip(status, c.running), c.tip);
    }
}

}  // namespace
}  // namespace pel
