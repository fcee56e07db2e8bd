// SPDX-License-Identifier: GPL-3.0-or-later
// The state behind manual alignment over real subtitle files, with scripted
// writes and onset sources: the threshold, the re-read after a write, the
// confidence filter, the cue under the playhead, and the pure helpers of the
// dialog's controls and timeline.

#include "core/ui/DriftBandChart.h"
#include "subtitles/alignment/ManualAlignController.h"
#include "subtitles/alignment/ManualAlignOpener.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Runs the controller on temporary SRT files and checks the free helper functions against tables
// of numbers. Fixture builds controllers whose write callback records each offset, so a test can
// tell a write that was refused beforehand from one that was sent. Cues exist only after
// loadTimeline() has run, and the changed signal is counted to see what listeners are told. The
// cues below are chosen for their edges: there is a gap from 3 to 5 s, and Two ends at 8 s exactly
// where Three starts.
const char* const kThreeCues =
    "1\n00:00:01,000 --> 00:00:03,000\nOne\n\n"
    "2\n00:00:05,000 --> 00:00:08,000\nTwo\n\n"
    "3\n00:00:08,000 --> 00:00:09,500\nThree\n\n";

// Each segment lasts one second. The start time doubles as its identity when a test checks which
// segments a filter left, and std::nullopt stands for a segment without a score.
TranscriptSegment segment(qint64 start, std::optional<double> confidence, const char* text = "line")
{
    TranscriptSegment s;
    s.startMs = start;
    s.endMs = start + 1000;
    s.text = QString::fromUtf8(text);
    s.confidence = confidence;
    return s;
}

// The write callback captures this, so a Fixture must outlive its controllers and must not be
// moved. In return, a test can change answer, throwOnApply or rewrite after make(), and the next
// write follows it.
struct Fixture {
    test::TempDir dir;
    QList<double> applied;
    SubtitleManualAlignApplyOutcome answer = SubtitleManualAlignApplyOutcome::applied;
    bool throwOnApply = false;
    // What the write does to the file (the real writer shifts it).
    std::function<void(double)> rewrite;

    std::unique_ptr<SubtitleManualAlignController> make(const QString& subtitle, double initial = 0,
                                                        std::optional<QList<TranscriptSegment>> segments = {},
                                                        SpeechOnsetSources sources = {})
    {
        ManualAlignApply apply = [this](double offset) -> QCoro::Task<SubtitleManualAlignApplyOutcome> {
            // Throws before the offset is recorded, so a failed write never counts in applied.
            if (throwOnApply)
                throw PelError(QStringLiteral("disk full"));
            applied << offset;
            // The file changes only for an applied write; with another scripted answer it stays as
            // it was, even if rewrite is set.
            if (rewrite && answer == SubtitleManualAlignApplyOutcome::applied)
                rewrite(offset);
            co_return answer;
        };
        return std::make_unique<SubtitleManualAlignController>(apply, segments, subtitle, dir.filePath("v.mkv"),
                                                               initial, sources);
    }
};

// The limit of 0.5 s is inclusive and applies to the absolute value. Below it the controller
// answers by itself, without calling the writer, and canApply() gives the same verdict in advance.
TEST(ManualAlignController, ApplyHonoursThePerceptibleThreshold)
{
    struct Case {
        double offset;
        SubtitleManualAlignApplyOutcome expected;
        bool called;
    };
    const Case cases[] = {
        {0.5, SubtitleManualAlignApplyOutcome::applied, true},
        {-0.5, SubtitleManualAlignApplyOutcome::applied, true},
        {0.49, SubtitleManualAlignApplyOutcome::belowThreshold, false},
        {-0.49, SubtitleManualAlignApplyOutcome::belowThreshold, false},
        {0, SubtitleManualAlignApplyOutcome::belowThreshold, false},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so applied starts empty and its size tells whether this
        // case reached the writer.
        Fixture f;
        auto controller = f.make(f.dir.write("a.srt", kThreeCues), c.offset);
        EXPECT_EQ(controller->canApply(), c.called) << c.offset;
        EXPECT_EQ(test::await(controller->apply()), c.expected) << c.offset;
        EXPECT_EQ(f.applied.size(), c.called ? 1 : 0) << c.offset;
    }
}

TEST(ManualAlignController, AnAppliedOffsetStartsAgainFromTheRewrittenFile)
{
    Fixture f;
    const QString path = f.dir.write("a.srt", kThreeCues);
    auto controller = f.make(path, 2.0);
    test::await(controller->loadTimeline(std::nullopt));
    // These are the times in the file: the pending offset of 2.0 s is not added to them.
    ASSERT_EQ(controller->cueStarts(), (QList<double>{1, 5, 8}));
    f.rewrite = [&](double offset) {
        QFile file(path);
        // A fatal assertion works here only because the lambda returns void. The QFile closes when
        // the lambda ends, so the text is on disk before the controller reads it again.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shiftSubtitleText(QString::fromUtf8(kThreeCues), "srt", offset).first.toUtf8());
    };
    // Created after the first load, so it counts only the signals of apply().
    QSignalSpy changes(controller.get(), &SubtitleManualAlignController::changed);
    EXPECT_EQ(test::await(controller->apply()), SubtitleManualAlignApplyOutcome::applied);
    // The file now holds the shift. If the offset stayed at 2.0, it would count twice: Three would
    // go from 8 to 10 in the file and show at 12.
    EXPECT_EQ(controller->offsetSeconds(), 0);
    EXPECT_EQ(controller->appliedOffsets(), QList<double>{2.0});
    EXPECT_TRUE(controller->hasApplied());
    EXPECT_EQ(controller->cueStarts(), (QList<double>{3, 7, 10}));
    // One signal covers the offset reset, the history and the new cues together, so listeners are
    // not told of a half-updated state.
    EXPECT_EQ(changes.size(), 1);
    // The cue under 10.0 s is now the one the file holds at 10.0 s.
    ASSERT_TRUE(controller->cueAt(10.0));
    EXPECT_EQ(controller->cueAt(10.0)->text, "Three");

    // Other outcomes leave offset and history alone and tell nobody.
    for (const auto outcome :
         {SubtitleManualAlignApplyOutcome::unsupportedFormat, SubtitleManualAlignApplyOutcome::nothingToShift,
          SubtitleManualAlignApplyOutcome::belowThreshold}) {
        f.answer = outcome;
        // At 1.5 s the controller's own threshold is passed, so the outcome really comes from the
        // writer, even when that is belowThreshold.
        controller->setOffset(1.5);
        // Drops the signal that setOffset() sends when it changes the value, so the check below
        // sees only what apply() emits.
        changes.clear();
        EXPECT_EQ(test::await(controller->apply()), outcome);
        EXPECT_EQ(controller->offsetSeconds(), 1.5);
        EXPECT_EQ(controller->appliedOffsets().size(), 1);
        EXPECT_TRUE(changes.isEmpty());
    }

    // A write that throws is a failure with its text kept.
    f.throwOnApply = true;
    // The offset is still 1.5 from the loop, so the write is attempted. The exception does not
    // reach the caller: it becomes an outcome, and unlike the quiet outcomes above it is
    // announced.
    EXPECT_EQ(test::await(controller->apply()), SubtitleManualAlignApplyOutcome::failed);
    EXPECT_EQ(controller->lastError(), QStringLiteral("disk full"));
    EXPECT_EQ(changes.size(), 1);
    f.throwOnApply = false;
    f.answer = SubtitleManualAlignApplyOutcome::nothingToShift;
    // The next attempt clears the old error text even though it shifts nothing, so a stale message
    // does not linger.
    test::await(controller->apply());
    EXPECT_FALSE(controller->lastError());
}

// The offset is subtracted from the playhead before the lookup, and a cue holds its start but not
// its end. With 2.0 s pending, position 10.0 means 8.0 in the file, which belongs to Three alone,
// so touching cues never both match.
TEST(ManualAlignController, CueUnderThePlayhead)
{
    Fixture f;
    auto controller = f.make(f.dir.write("a.srt", kThreeCues), 2.0);
    EXPECT_FALSE(controller->cueAt(3.0));  // nothing read yet
    test::await(controller->loadTimeline(std::nullopt));
    struct Case {
        double position;
        const char* text;  // none: no cue
    };
    const Case cases[] = {
        {10.0, "Three"},  // 8.0 s in the file: the end of Two is outside Two
        {9.9, "Two"},     // 7.9 s
        {3.0, "One"},     // 1.0 s
        {5.0, nullptr},   // 3.0 s is One's end
        {12.0, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<SubtitleCue> cue = controller->cueAt(c.position);
        ASSERT_EQ(cue.has_value(), c.text != nullptr) << c.position;
        if (cue) {
            EXPECT_EQ(cue->text, QString::fromUtf8(c.text)) << c.position;
        }
    }
}

TEST(ManualAlignController, FilesWithoutReadableCues)
{
    // Three ways to get no cues: no extension to tell the format, a .vtt file that does hold a
    // cue, and a path where no file was written. Each ends the load normally with one changed
    // signal, so a listener still learns that loading is over.
    const char* const names[] = {"noextension", "a.vtt", "missing.srt"};
    for (const char* name : names) {
        Fixture f;
        const QString path = QString::fromUtf8(name) == QStringLiteral("missing.srt")
                                 ? f.dir.filePath(name)
                                 : f.dir.write(name, "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n");
        auto controller = f.make(path);
        QSignalSpy changes(controller.get(), &SubtitleManualAlignController::changed);
        test::await(controller->loadTimeline(std::nullopt));
        EXPECT_TRUE(controller->cues().isEmpty()) << name;
        EXPECT_TRUE(controller->cueStarts().isEmpty()) << name;
        EXPECT_EQ(changes.size(), 1) << name;
        EXPECT_FALSE(controller->speechComputing());
    }
}

TEST(ManualAlignController, ConfidenceFilter)
{
    Fixture f;
    const QList<TranscriptSegment> segments{segment(0, 0.9), segment(1000, 0.6), segment(2000, 0.3),
                                            segment(3000, std::nullopt)};
    auto controller = f.make(f.dir.write("a.srt", kThreeCues), 0, segments);
    EXPECT_TRUE(controller->hasConfidence());
    // Only scored segments count: (0.9 + 0.6 + 0.3) / 3 = 0.6. Dividing by all four would give
    // 0.45.
    EXPECT_DOUBLE_EQ(*controller->averageConfidence(), 0.6);
    EXPECT_EQ(controller->visibleSegments().size(), 4);
    controller->toggleLowConfidenceOnly();
    // At the threshold is not low; without a confidence is never low.
    ASSERT_EQ(controller->visibleSegments().size(), 1);
    EXPECT_EQ(controller->visibleSegments()[0].startMs, 2000);
    // Limited to 1.0, where the scores 0.9, 0.6 and 0.3 are all below the threshold, while the
    // segment without a score stays out.
    controller->setConfidenceThreshold(1.7);
    EXPECT_EQ(controller->confidenceThreshold(), 1.0);
    EXPECT_EQ(controller->visibleSegments().size(), 3);
    // Limited to 0.0. The comparison is strict, so no score can be below it and the filtered list
    // is empty.
    controller->setConfidenceThreshold(-2);
    EXPECT_EQ(controller->confidenceThreshold(), 0.0);
    EXPECT_TRUE(controller->visibleSegments().isEmpty());

    // No confidence anywhere: the filter shows everything.
    auto plain = f.make(f.dir.write("b.srt", kThreeCues), 0,
                        QList<TranscriptSegment>{segment(0, std::nullopt), segment(1000, std::nullopt)});
    // The filter is switched on, but with no scores at all it would hide every line, so it has no
    // effect.
    plain->toggleLowConfidenceOnly();
    EXPECT_FALSE(plain->hasConfidence());
    EXPECT_FALSE(plain->averageConfidence());
    EXPECT_EQ(plain->visibleSegments().size(), 2);
}

TEST(ManualAlignController, SpeechOnsetsFromTheCacheOrTheDetector)
{
    Fixture f;
    const QString subtitle = f.dir.write("a.srt", kThreeCues);
    int detections = 0;
    QList<QList<double>> saved;
    // Captured by reference, so resetting it later changes what controllers see that already hold
    // the sources.
    std::optional<QList<double>> cache = QList<double>{1.0, 5.1};
    SpeechOnsetSources sources;
    // The sources are passed to make() by value. Replacing one of these functions therefore
    // affects only controllers made afterwards, which is why each scenario builds its own.
    sources.loadCached = [&cache](const QString&) { return cache; };
    sources.saveCached = [&saved](const QString&, const QList<double>& onsets) { saved << onsets; };
    sources.detect = [&detections](QString, QString) -> QCoro::Task<QList<double>> {
        ++detections;
        co_return QList<double>{0.9, 4.9, 8.2};
    };

    // A cached answer: no computing state at any point.
    auto cached = f.make(subtitle, 0, {}, sources);
    bool computingSeen = false;
    // Looks at the flag at every signal, because a short computing phase would already be over
    // when the load returns.
    QObject::connect(cached.get(), &SubtitleManualAlignController::changed,
                     [&] { computingSeen = computingSeen || cached->speechComputing(); });
    // The path only has to be present: detection is scripted, so no program is started.
    test::await(cached->loadTimeline(QStringLiteral("/tools/ffmpeg")));
    EXPECT_EQ(cached->speechOnsets(), (QList<double>{1.0, 5.1}));
    EXPECT_FALSE(computingSeen);
    EXPECT_EQ(detections, 0);

    // None cached: detected, stored, and the computing flag cleared.
    cache.reset();
    auto fresh = f.make(subtitle, 0, {}, sources);
    QList<bool> states;
    QObject::connect(fresh.get(), &SubtitleManualAlignController::changed, [&] { states << fresh->speechComputing(); });
    test::await(fresh->loadTimeline(QStringLiteral("/tools/ffmpeg")));
    EXPECT_EQ(fresh->speechOnsets(), (QList<double>{0.9, 4.9, 8.2}));
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(saved.size(), 1);
    // The first signal comes before detection begins, so the file's cues need not wait for it; the
    // second marks the start of computing and the third its end.
    EXPECT_EQ(states, (QList<bool>{false, true, false}));

    // Without FFmpeg nothing is looked up.
    auto without = f.make(subtitle, 0, {}, sources);
    test::await(without->loadTimeline(std::nullopt));
    EXPECT_TRUE(without->speechOnsets().isEmpty());
    // The cache is still empty here, so a lookup would have gone on to the detector. The count
    // stays at the 1 from the previous controller.
    EXPECT_EQ(detections, 1);

    // A failing detection leaves no onsets and no computing flag.
    sources.detect = [](QString, QString) -> QCoro::Task<QList<double>> {
        throw PelError(QStringLiteral("ffmpeg died"));
        // Never reached, but it makes the lambda a coroutine. Without it the exception would be
        // thrown by the call itself and not when the task is awaited.
        co_return QList<double>{};
    };
    auto failing = f.make(subtitle, 0, {}, sources);
    // Returns normally: the exception is handled inside the load, so the cues remain usable
    // without onsets.
    test::await(failing->loadTimeline(QStringLiteral("/tools/ffmpeg")));
    EXPECT_TRUE(failing->speechOnsets().isEmpty());
    EXPECT_FALSE(failing->speechComputing());
}

// After dispose() the setters, the filter switch and the load change nothing, so a late callback
// from a closing view does no harm. The values checked at the end are those from before: the
// offset 1.5 and the default threshold of 0.6.
TEST(ManualAlignController, DisposedControllerIgnoresChanges)
{
    Fixture f;
    auto controller = f.make(f.dir.write("a.srt", kThreeCues), 1.0);
    QSignalSpy changes(controller.get(), &SubtitleManualAlignController::changed);
    controller->setOffset(1.0);  // same value: no notice
    EXPECT_TRUE(changes.isEmpty());
    controller->setOffset(1.5);
    EXPECT_EQ(changes.size(), 1);
    controller->dispose();
    controller->setOffset(3);
    controller->setConfidenceThreshold(0.1);
    controller->toggleLowConfidenceOnly();
    // The awaited load still has to finish, only without reading any cues.
    test::await(controller->loadTimeline(std::nullopt));
    EXPECT_EQ(controller->offsetSeconds(), 1.5);
    EXPECT_EQ(controller->confidenceThreshold(), 0.6);
    EXPECT_FALSE(controller->lowConfidenceOnly());
    EXPECT_TRUE(controller->cues().isEmpty());
}

TEST(ManualAlignHelpers, ClockOffsetAndNudges)
{
    // Rounding comes before the split into minutes: 59.999 becomes 1:00.00, not 0:60.00. Minutes
    // don't roll over into hours, so 3600 s reads 60:00.00, and negative or non-finite times show
    // as zero.
    const std::pair<double, const char*> clocks[] = {
        {75.5, "1:15.50"},    {3.25, "0:03.25"},   {0, "0:00.00"},      {-1, "0:00.00"},
        {qQNaN(), "0:00.00"}, {qInf(), "0:00.00"}, {59.999, "1:00.00"}, {3600, "60:00.00"},
    };
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(formatCueClock(seconds), QString::fromUtf8(text)) << seconds;

    // The sign comes from the value, not from the rounded digits: -0.001 keeps its minus in "-0.00
    // s", while exact zero gets a plus.
    const std::pair<double, const char*> offsets[] = {
        {0, "+0.00 s"}, {1.25, "+1.25 s"}, {-1.25, "-1.25 s"}, {-0.8, "-0.80 s"}, {-0.001, "-0.00 s"},
    };
    for (const auto& [seconds, text] : offsets)
        EXPECT_EQ(formatSignedOffset(seconds), QString::fromUtf8(text)) << seconds;

    struct Nudge {
        double from, step, to;
    };
    // The result is limited to 30 s either way: 29.6 + 1 = 30.6 becomes 30, and -29.95 - 1 becomes
    // -30. A nudge adds to the current value without rounding it to the step, so -0.05 + 0.1 gives
    // 0.05.
    const Nudge nudges[] = {{29.6, 1, 30}, {-0.05, 0.1, 0.05}, {-29.95, -1, -30}, {0.3, 0.1, 0.4}, {0, -0.1, -0.1}};
    for (const Nudge& n : nudges)
        EXPECT_NEAR(nudgedOffset(n.from, n.step), n.to, 1e-9) << n.from << " " << n.step;
    // Snaps to the nearest 0.05: 0.47 is 0.02 from 0.45 but 0.03 from 0.50, while 0.48 is closer
    // to 0.50.
    EXPECT_DOUBLE_EQ(snappedOffset(0.47), 0.45);
    EXPECT_DOUBLE_EQ(snappedOffset(0.48), 0.5);
}

TEST(ManualAlignHelpers, CueAndSkipSeeks)
{
    // Deliberately out of order: the helpers must look for the nearest start themselves and can't
    // take the first match.
    const QList<double> starts{10, 3, 20};
    struct Case {
        double offset, position;
        bool next;
        std::optional<qint64> ms;
    };
    // A target is start plus offset. With -5 the starts 10, 3 and 20 become 5, -2 and 15, so from
    // 4 s there is nothing to go back to. The 0.05 s margin around the playhead keeps a repeated
    // press from landing on the same cue.
    const Case cases[] = {
        {0, 2.97, true, 10000},  // 0.03 s before a start: that start is passed over
        {0, 2.9, true, 3000},    {0, 20.0, true, std::nullopt},
        {-5, 0, true, 5000},  // the start moved before 0 is never a target
        {-5, 5.5, false, 5000},  {-5, 4, false, std::nullopt},
        {0, 10.04, false, 3000},                           // within 0.05 s of 10
        {0, 25, false, 20000},   {0.1234, 0, true, 3123},  // whole milliseconds
    };
    for (const Case& c : cases) {
        const auto got =
            c.next ? nextCueSeekMs(starts, c.offset, c.position) : previousCueSeekMs(starts, c.offset, c.position);
        EXPECT_EQ(got, c.ms) << c.offset << " " << c.position << " " << c.next;
    }
    // The arguments are position, length and step in seconds: 98 + 5 = 103 is held at 100, and 3 -
    // 5 is held at 0. A length of 0 means unknown, so there is no upper limit then.
    EXPECT_EQ(skipSeekMs(98, 100, 5), 100000);  // forward near the end stops at the end
    EXPECT_EQ(skipSeekMs(3, 100, -5), 0);
    EXPECT_EQ(skipSeekMs(40, 0, 5), 45000);  // no duration yet
}

TEST(ManualAlignHelpers, TimelineMathAndSummary)
{
    EXPECT_EQ(driftAxisLength(120, {1, 2}, {3}), 120);
    // Without a duration the axis reaches 10% past the latest point in either list: 40 x 1.1 = 44.
    // With no points at all it falls back to 60.
    EXPECT_DOUBLE_EQ(driftAxisLength(0, {10, 40}, {30}), 44);
    EXPECT_EQ(driftAxisLength(0, {}, {}), 60);

    QList<DriftSegment> bands;
    bands << DriftSegment{0, 10, 0.2, 0.9} << DriftSegment{5, 20, -1.5, 0.8} << DriftSegment{20, 30, 2.0, 0.7};
    // width 158: plot 100 px over 100 s, so x = 50 + t.
    EXPECT_FALSE(driftBandAtTap(52, 158, 100, bands));  // only the band under 0.5 s holds 2 s
    // x = 57 is 7 s, where the first two bands overlap. The first is ignored for its small offset,
    // so the tap finds the one with -1.5.
    ASSERT_TRUE(driftBandAtTap(57, 158, 100, bands));
    EXPECT_EQ(driftBandAtTap(57, 158, 100, bands)->localOffsetSec, -1.5);
    EXPECT_EQ(driftBandAtTap(70, 158, 100, bands)->localOffsetSec, 2.0);  // an end is outside its band
    // The margins take 58 px, so nothing is left to plot at this width. Like the zero duration in
    // the next line, it must give no band and not a division by zero.
    EXPECT_FALSE(driftBandAtTap(70, 58, 100, bands));
    EXPECT_FALSE(driftBandAtTap(70, 158, 0, bands));

    // The upper limits are inclusive: 60 s still gets a line every 10 s, and 61 s moves on to
    // every 30 s.
    const std::pair<double, double> grid[] = {{60, 10},    {61, 30},    {300, 30},  {900, 60},
                                              {1800, 120}, {3600, 300}, {7200, 600}};
    for (const auto& [duration, step] : grid)
        EXPECT_EQ(timelineGridStep(duration), step) << duration;
    EXPECT_EQ(timelineGridLabel(50), "50s");
    EXPECT_EQ(timelineGridLabel(600), "10:00");

    AudioSyncResult r;
    r.suggestedOffset = 1.25;
    r.confidence = 0.87;
    r.matchedPairs = 24;
    r.totalSpeechOnsets = 57;
    r.totalCues = 30;
    // The total in the text is the 30 cues and not the 57 speech onsets, so the line reads "24 of
    // 30 pairs".
    EXPECT_EQ(alignmentSummaryLine(r),
              QStringLiteral("Suggested offset: +1.25 s \u00b7 87% confident \u00b7 24 of 30 pairs"));
    r.suggestedOffset = -0.8;
    EXPECT_TRUE(alignmentSummaryLine(r).startsWith(QStringLiteral("Suggested offset: -0.80 s")));
    EXPECT_EQ(percentText(0.456), "46%");
    // A missing value shows as a dash, so it can't be mistaken for 0%.
    EXPECT_EQ(percentText(std::nullopt), QStringLiteral("\u2014"));
}

TEST(ManualAlignOpener, RowsSegmentsAndRequests)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    db::LibraryEpisode e = dbtest::libraryEpisode(dir.write("ep.mkv", "v"));
    e.hasSubtitle = true;
    e.subtitlePath = dir.write("ep.srt", kThreeCues);
    const qint64 episode = test::await(database->upsertLibraryEpisode(e));
    const ManualAlignTarget found = test::await(manualAlignTarget(*database, QStringLiteral("episode"), episode));
    EXPECT_EQ(found.subtitlePath, *e.subtitlePath);
    EXPECT_EQ(found.videoPath, e.filePath);
    // An unknown id is not an error: the caller gets a target with an empty subtitle path and has
    // to check for it.
    const ManualAlignTarget missing = test::await(manualAlignTarget(*database, QStringLiteral("movie"), 999));
    EXPECT_TRUE(missing.subtitlePath.isEmpty());
    // A video that never went through the queue has no segments.
    EXPECT_FALSE(test::await(manualAlignSegments(*database, e.filePath)));

    // A manual offset is the user's own choice, so it carries full confidence. An unset from means
    // that the whole file is shifted.
    const SubtitleOffsetRequest whole = wholeFileAlignRequest("/s.srt", "/v.mkv", 1.5);
    EXPECT_EQ(whole.source, "manual");
    EXPECT_EQ(whole.result.suggestedOffset, 1.5);
    EXPECT_EQ(whole.result.confidence, 1.0);
    EXPECT_EQ(whole.result.debugLog, "[Manual align] offset=1.5 s");
    EXPECT_FALSE(whole.from);
    const SubtitleOffsetRequest part = segmentAlignRequest("/s.srt", "/v.mkv", -2, 12.34, 56.78);
    EXPECT_EQ(part.source, "segment");
    EXPECT_EQ(part.from, 12.34);
    EXPECT_EQ(part.until, 56.78);
    // Only the log text rounds the range to one decimal, 12.34 to 12.3 and 56.78 to 56.8; the
    // request itself keeps the exact bounds.
    EXPECT_EQ(part.result.debugLog, QStringLiteral("[Segment align] offset=-2.0 s range=12.3\u201356.8s"));
    // Whole offsets keep a digit after the point; others are written as short as they read back.
    EXPECT_EQ(segmentAlignRequest("/s.srt", "/v.mkv", 2, 60.04, 125.96).result.debugLog,
              QStringLiteral("[Segment align] offset=2.0 s range=60.0\u2013126.0s"));
    EXPECT_EQ(wholeFileAlignRequest("/s.srt", "/v.mkv", -0.5).result.debugLog, "[Manual align] offset=-0.5 s");
    EXPECT_EQ(wholeFileAlignRequest("/s.srt", "/v.mkv", 1.25).result.debugLog, "[Manual align] offset=1.25 s");
    EXPECT_EQ(alignOutcome(SubtitleOffsetOutcome::nothingToShift), SubtitleManualAlignApplyOutcome::nothingToShift);
}

}  // namespace
}  // namespace pel
