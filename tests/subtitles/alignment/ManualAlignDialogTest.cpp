// SPDX-License-Identifier: GPL-3.0-or-later
// The manual alignment dialog without a real player: its controls against
// the threshold, the close flow and its result, apply and segment outcomes,
// the analysis panel, the confidence panel and the first-open help.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "media/player/PelPlayerController.h"
#include "media/player/PlayingSurfaces.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "subtitles/timing/SubtitleCues.h"
#include "tests/media/FakePlayer.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "subtitles/alignment/ManualAlignController.h"
#include "subtitles/alignment/ui/AlignmentTimelinePainter.h"
#include "subtitles/alignment/ui/ManualAlignDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pel {
namespace {

// The cue times are relied on further down: shifted by 1.5 s, the first cue must read 00:00:02,500
// --> 00:00:04,500, and the timeline test expects two cue starts that fit in a total of 10 s.
const char* const kCues =
    "1\n00:00:01,000 --> 00:00:03,000\nOne\n\n"
    "2\n00:00:05,000 --> 00:00:08,000\nTwo\n\n";

// Builds dialogs whose callbacks write back into this object. They capture `this`, so the fixture
// has to outlive each dialog it makes; the tests get that by declaring the fixture first.
// `withPreferences` and `withPlayer` are read inside make() and must be set before it, while the
// answers are read when a callback runs and can be changed between two steps of a test.
struct DialogFixture {
    test::TempDir dir;
    QList<double> applied;
    QList<std::tuple<double, double, double>> segmentsApplied;
    SubtitleManualAlignApplyOutcome answer = SubtitleManualAlignApplyOutcome::applied;
    SubtitleManualAlignApplyOutcome segmentAnswer = SubtitleManualAlignApplyOutcome::applied;
    int analyses = 0;
    AudioSyncResult analysis;
    MemoryPreferences preferences;
    bool withPreferences = false;

    // With a scripted player in place of none.
    BackgroundJobGate gate;
    // Holds a reference to `gate`, so `gate` has to stay declared above it.
    player::PlayingSurfaces playing{gate};
    // Non-owning pointers: the players belong to whoever called `makePlayer`, so an entry must not
    // be used once that owner is gone.
    QList<test::FakePlayer*> players;
    bool withPlayer = false;

    // Writes the subtitle and a one-byte video under fixed names, so two dialogs made from one
    // fixture work on the same paths.
    std::unique_ptr<SubtitleManualAlignDialog> make(double initial = 0,
                                                    std::optional<QList<TranscriptSegment>> segments = {})
    {
        ManualAlignArguments a;
        a.subtitlePath = dir.write("film.srt", kCues);
        a.videoPath = dir.write("film.mkv", "v");
        a.initialOffset = initial;
        a.segments = std::move(segments);
        // Records the offset before answering, so a test sees that a write was attempted even when
        // the answer is a failure.
        a.applyOffset = [this](double offset) -> QCoro::Task<SubtitleManualAlignApplyOutcome> {
            applied << offset;
            co_return answer;
        };
        // The tuple order is offset, start, end, and the tests compare against it in that order.
        a.applySegmentOffset = [this](double offset, double start,
                                      double end) -> QCoro::Task<SubtitleManualAlignApplyOutcome> {
            segmentsApplied << std::tuple(offset, start, end);
            co_return segmentAnswer;
        };
        ManualAlignServices s;
        // Without a player `makeSurface` stays unset, and the tests that don't look at playback
        // run with no player at all.
        if (withPlayer) {
            player::PlayerEnvironment env(shiftSubtitleBytes);
            env.makePlayer = [this]() {
                auto p = std::make_unique<test::FakePlayer>();
                // The raw pointer has to be noted before the move below, because `p` is null
                // afterwards.
                players << p.get();
                return std::unique_ptr<player::PlayerBackend>(std::move(p));
            };
            env.playing = &playing;
            env.isMissing = [](const QString&) { return false; };
            // Shifted subtitle copies are expected in this folder; the player test recognises them
            // by "/tmp/" in the loaded path.
            env.tempFolder = dir.filePath("tmp");
            QDir().mkpath(env.tempFolder);
            // `env` is captured by value because the local one ends with this block. Its `playing`
            // pointer and the `makePlayer` capture still lead back to the fixture.
            s.makeSurface = [env](player::PlayerSessionOptions options, QWidget* parent) -> QWidget* {
                return new player::PelPlayerSurface(env, options, {}, parent);
            };
        }
        s.preferences = withPreferences ? &preferences : nullptr;
        // Counts each run and returns a copy, so `analysis` stays intact for the test to compare
        // with and for the next run.
        s.analyze = [this](QString, QString) -> QCoro::Task<AudioSyncResult> {
            ++analyses;
            co_return AudioSyncResult(analysis);
        };
        auto dialog = std::make_unique<SubtitleManualAlignDialog>(a, s);
        // Takes the place of the confirmation question: the title is recorded and `askAnswer` is
        // returned at once, so no test has to click through a second window.
        dialog->askOverride = [this](QString title, QString) -> QCoro::Task<bool> {
            asked << title;
            co_return askAnswer;
        };
        return dialog;
    }
    QStringList asked;
    bool askAnswer = true;
};

// Lists the titles of the notices now in the dialog. With no overlay the list is empty, so a
// `contains` check simply fails instead of reading through a null pointer.
QStringList noticeTitles(const SubtitleManualAlignDialog& d)
{
    QStringList out;
    if (NoticeOverlay* overlay = d.notices().overlay())
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
    return out;
}

TEST(ManualAlignDialog, ApplyFollowsTheThreshold)
{
    DialogFixture f;
    auto d = f.make();
    d->show();
    struct Case {
        double offset;
        bool enabled;
        const char* ready;
        const char* text;
    };
    // Exactly 0.5 s already counts as enough, in both directions; 0.45 s is the nearest slider
    // step below it.
    const Case cases[] = {
        {0.45, false, "Move past \u00b10.5 s to enable Apply", "+0.45 s"},
        {0.5, true, "Ready to apply", "+0.50 s"},
        {-0.5, true, "Ready to apply", "-0.50 s"},
        {0, false, "Move past \u00b10.5 s to enable Apply", "+0.00 s"},
    };
    for (const Case& c : cases) {
        // One slider step is 0.05 s, so 0.45 s is step 9 and -0.5 s is step -10. A new case has to
        // be a multiple of 0.05, or the cast cuts it down to another offset.
        d->offsetSlider()->setValue(int(c.offset * 20));
        EXPECT_DOUBLE_EQ(d->controller().offsetSeconds(), c.offset);
        EXPECT_EQ(d->applyButton()->isEnabled(), c.enabled) << c.offset;
        EXPECT_EQ(d->saveButton()->isEnabled(), c.enabled) << c.offset;
        EXPECT_EQ(d->readyText()->text(), QString::fromUtf8(c.ready)) << c.offset;
        EXPECT_EQ(d->offsetText()->text(), QString::fromUtf8(c.text)) << c.offset;
    }
    // The nudges stay on the grid and within ±30 s.
    d->controller().setOffset(29.6);
    // 29.6 + 1 would be 30.6, so this click has to stop at the limit of 30.
    d->nudgeButtons().last()->click();  // +1 s
    EXPECT_DOUBLE_EQ(d->controller().offsetSeconds(), 30);
    d->resetButton()->click();
    EXPECT_EQ(d->controller().offsetSeconds(), 0);
}

// Three ways to close, each with its own fixture so that questions and writes recorded in one
// block can't satisfy the next: a small offset closes silently, a larger one asks first, and an
// applied one closes with a result.
TEST(ManualAlignDialog, CloseFlowAndItsResult)
{
    {
        DialogFixture f;
        auto d = f.make(0.3);
        d->show();
        test::await(d->closeFlow());
        EXPECT_TRUE(f.asked.isEmpty());  // under the threshold: no question
        EXPECT_FALSE(d->isVisible());
        // The outcome stays empty as long as nothing was written, even though the dialog did
        // close.
        EXPECT_FALSE(d->outcome());
    }
    {
        DialogFixture f;
        f.askAnswer = false;  // "Keep editing"
        // 0.6 s is over the threshold, so closing would lose a change worth asking about.
        // Declining leaves the dialog open and the same flow can run again; accepting closes it,
        // still without an outcome because the offset was dropped, not written.
        auto d = f.make(0.6);
        d->show();
        test::await(d->closeFlow());
        EXPECT_EQ(f.asked, QStringList{"Discard the unsaved tweak?"});
        EXPECT_TRUE(d->isVisible());
        f.askAnswer = true;
        test::await(d->closeFlow());
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->outcome());
    }
    {
        DialogFixture f;
        auto d = f.make(1.5);
        d->show();
        // With `false` the dialog stays open after the write. The offset goes back to 0, so the
        // 1.5 s just written is no longer pending, and the later close reports 1.
        test::await(d->applyAndMaybeClose(false));
        EXPECT_EQ(f.applied, QList<double>{1.5});
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->controller().offsetSeconds(), 0);
        EXPECT_TRUE(noticeTitles(*d).contains("Offset applied"));
        test::await(d->closeFlow());
        EXPECT_EQ(d->outcome(), 1);
    }
}

TEST(ManualAlignDialog, SaveAndCloseStaysOpenUnlessApplied)
{
    struct Case {
        SubtitleManualAlignApplyOutcome outcome;
        const char* notice;
        bool closes;
    };
    const Case cases[] = {
        {SubtitleManualAlignApplyOutcome::applied, "Offset applied", true},
        {SubtitleManualAlignApplyOutcome::failed, "Apply failed", false},
        {SubtitleManualAlignApplyOutcome::unsupportedFormat, "This subtitle format can't be time-shifted", false},
        {SubtitleManualAlignApplyOutcome::nothingToShift, "Nothing to shift", false},
    };
    // A fresh fixture per row keeps a notice from an earlier outcome from satisfying the check for
    // this one.
    for (const Case& c : cases) {
        DialogFixture f;
        f.answer = c.outcome;
        auto d = f.make(2.0);
        d->show();
        // `true` asks to close after the write, which only the `applied` outcome may do.
        test::await(d->applyAndMaybeClose(true));
        EXPECT_EQ(!d->isVisible(), c.closes) << c.notice;
        // The busy state has to end after refused and failed writes too, not just after a
        // successful one.
        EXPECT_FALSE(d->busy());
        if (c.closes) {
            EXPECT_EQ(d->outcome(), 1);
        } else {
            EXPECT_TRUE(noticeTitles(*d).contains(QString::fromUtf8(c.notice))) << c.notice;
            // A write that didn't happen keeps the 2.0 s, so the user's chosen offset isn't lost.
            EXPECT_EQ(d->controller().offsetSeconds(), 2.0);
        }
    }
    // Below the threshold nothing is written and the dialog stays.
    DialogFixture f;
    // At 0.2 s the apply callback isn't even reached, which the empty `applied` list shows.
    auto d = f.make(0.2);
    d->show();
    test::await(d->applyAndMaybeClose(true));
    EXPECT_TRUE(f.applied.isEmpty());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(noticeTitles(*d).contains("Below the 0.5 s threshold"));
}

TEST(ManualAlignDialog, SegmentCorrectionReanalysesAndKeepsTheTrialOffset)
{
    DialogFixture f;
    // These values feed the summary checked below: 1.25 becomes "+1.25 s", 0.87 becomes "87%", and
    // the pairs are counted against the 30 cues. The 57 onsets differ from 30 on purpose of the
    // check, so mixing up the two totals would show.
    f.analysis.suggestedOffset = 1.25;
    f.analysis.confidence = 0.87;
    f.analysis.matchedPairs = 24;
    f.analysis.totalSpeechOnsets = 57;
    f.analysis.totalCues = 30;
    f.analysis.debugLog = QStringLiteral("[AudioSync] found");
    f.analysis.driftSegments << DriftSegment{0, 60, 0.1, 0.9} << DriftSegment{60, 120, 1.5, 0.8};
    ASSERT_EQ(f.analysis.driftSegments.size(), 2);
    auto d = f.make(0.8);
    d->show();
    test::await(d->runAlignmentAnalysis());
    EXPECT_EQ(f.analyses, 1);
    EXPECT_EQ(d->summaryLine()->text(),
              QStringLiteral("Suggested offset: +1.25 s \u00b7 87% confident \u00b7 24 of 30 pairs"));

    // The second segment carries 1.5 s for 60 to 120 s, and those three numbers must reach the
    // callback unchanged. The dialog's own trial offset of 0.8 s must not take their place.
    test::await(d->correctSegment(f.analysis.driftSegments[1]));
    EXPECT_EQ(f.asked, QStringList{"Correct this segment?"});
    ASSERT_EQ(f.segmentsApplied.size(), 1);
    EXPECT_EQ(f.segmentsApplied[0], std::tuple(1.5, 60.0, 120.0));
    EXPECT_TRUE(noticeTitles(*d).contains("Segment corrected"));
    // The second analysis may still be under way when the correction's task ends, so it is waited
    // for with the event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.analyses == 2; }, 5000));
    // Correcting a stretch is separate from the whole-file offset: the 0.8 s trial survives and
    // doesn't count as applied.
    EXPECT_DOUBLE_EQ(d->controller().offsetSeconds(), 0.8);
    EXPECT_FALSE(d->controller().hasApplied());

    f.segmentAnswer = SubtitleManualAlignApplyOutcome::failed;
    test::await(d->correctSegment(f.analysis.driftSegments[1]));
    EXPECT_TRUE(noticeTitles(*d).contains("Segment correction failed"));
    // A declined question writes nothing.
    f.askAnswer = false;
    // The list holds one successful and one failed attempt by now; a declined question must leave
    // it at two.
    test::await(d->correctSegment(f.analysis.driftSegments[1]));
    EXPECT_EQ(f.segmentsApplied.size(), 2);
}

// The timeline is the drift band chart: it shows the analysis' bands and a
// tap on one that needs correction asks to shift only that stretch.
TEST(ManualAlignDialog, ATapOnTheTimelinesBandCorrectsThatSegment)
{
    DialogFixture f;
    // The first band is off by 0.1 s, under the 0.5 s threshold, and the second by 1.5 s, so only
    // the second may react to a tap.
    f.analysis.driftSegments << DriftSegment{0, 2, 0.1, 0.9} << DriftSegment{2, 60, 1.5, 0.8};
    auto d = f.make();
    // A fixed size gives the chart a plot wide enough for the two taps to land in different bands.
    d->resize(900, 700);
    d->show();
    test::await(d->runAlignmentAnalysis());
    DriftBandChart* chart = d->timeline();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->data().bands, f.analysis.driftSegments);
    ASSERT_GT(chart->width(), 100);
    // Turns a time into a pixel the way the chart lays out its axis; the 58 is the left and right
    // margins together. With a width of 858 and an axis of 100 s, the plot is 800 pixels wide and
    // 25 s lies 200 pixels right of its start.
    const auto xAt = [chart](double t) {
        return int(std::lround(kDriftPlotLeft + t / chart->axisLength() * (chart->width() - 58)));
    };
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(xAt(1), 40));  // the band under 0.5 s
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(xAt(2.5), 40));
    // The click only starts the question and the write, so the result has to be waited for. A
    // single recorded question then also proves that the first tap asked nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.segmentsApplied.isEmpty(); }, 5000));
    EXPECT_EQ(f.asked, QStringList{"Correct this segment?"});
    EXPECT_EQ(f.segmentsApplied, (QList<std::tuple<double, double, double>>{{1.5, 2.0, 60.0}}));
}

TEST(ManualAlignDialog, ConfidencePanel)
{
    DialogFixture f;
    TranscriptSegment high{0, 1000, QStringLiteral("Fine"), 0.9, {}};
    // Sits between the clear cases: with the filter on just one row may remain, so 0.6 must not
    // count as low at the starting threshold.
    TranscriptSegment edge{1000, 2000, QStringLiteral("Edge"), 0.6, {}};
    TranscriptSegment low{2000, 3000, QStringLiteral("Unsure"), 0.3, {}};
    auto d = f.make(0, QList<TranscriptSegment>{high, edge, low});
    d->show();
    EXPECT_TRUE(d->confidencePanel()->isVisible());
    EXPECT_EQ(d->segmentList()->model()->rowCount(), 3);
    d->controller().toggleLowConfidenceOnly();
    EXPECT_EQ(d->segmentList()->model()->rowCount(), 1);
    // Lowering the threshold to 0.2 leaves even the 0.3 segment above it, so the list empties and
    // the explanation appears with the new percentage.
    d->controller().setConfidenceThreshold(0.2);
    EXPECT_TRUE(d->segmentEmptyText()->isVisible());
    EXPECT_EQ(d->segmentEmptyText()->text(), QStringLiteral("No segments below 20% \u2014 all above threshold."));

    DialogFixture plain;
    // A transcript without any confidence value gives the panel nothing to judge, so it stays
    // hidden.
    auto none = plain.make(0, QList<TranscriptSegment>{{0, 1000, QStringLiteral("x"), std::nullopt, {}}});
    none->show();
    EXPECT_FALSE(none->confidencePanel()->isVisible());
}

// The analysis panel speaks to the user, not to a developer.
TEST(ManualAlignDialog, TheAnalysisPanelCarriesNoDeveloperLabels)
{
    DialogFixture f;
    auto d = f.make(0, QList<TranscriptSegment>{{0, 1000, QStringLiteral("x"), 0.9, {}}});
    EXPECT_EQ(d->analyzeButton()->text(), QStringLiteral("Analyze audio"));
    // The search goes through all nested children, whether visible or not, so the dialog needn't
    // be shown for this.
    for (const QLabel* label : d->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("(debug)"))) << label->text().toStdString();
}

TEST(ManualAlignDialog, ThePlayerShowsTheTrialOffsetFromAShiftedCopy)
{
    DialogFixture f;
    f.withPlayer = true;
    auto d = f.make();
    d->show();
    // The player is created and bound with the event loop running; `players.front()` below is
    // valid only after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.players.isEmpty() && d->player().isBound(); }, 5000));
    test::FakePlayer* p = f.players.front();
    const QString subtitle = f.dir.filePath("film.srt");
    // The original file has to be loaded before the call log is cleared, or its late entry would
    // mix with those of the next step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->calls.contains(QStringLiteral("sub ") + subtitle); }, 5000));
    p->calls.clear();
    d->offsetSlider()->setValue(30);  // +1.5 s
    // Returns the path of the first logged subtitle load from a "/tmp/" folder, without the four
    // characters of "sub ", or an empty string while there is none.
    const auto copyLoaded = [&] {
        for (const QString& call : p->calls)
            if (call.startsWith(QStringLiteral("sub ")) && call.contains(QStringLiteral("/tmp/")))
                return call.mid(4);
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copyLoaded().isEmpty(); }, 5000));
    QFile copy(copyLoaded());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("00:00:02,500 --> 00:00:04,500"));
    // The file itself is untouched until Apply.
    QFile original(subtitle);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), QByteArray(kCues));

    p->calls.clear();
    // Back at 0 no shifted copy is needed, so the player must return to the original path.
    d->resetButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->calls.contains(QStringLiteral("sub ") + subtitle); }, 5000));

    // After a write the player reads the file again.
    d->controller().setOffset(2);
    // Cleared after the offset change and right before the write, so that the log opens with what
    // the write causes: first "sub none", then the same path again. The path doesn't change, so
    // the order of these two calls is what shows a reload.
    p->calls.clear();
    test::await(d->applyAndMaybeClose(false));
    ASSERT_GE(p->calls.size(), 2);
    EXPECT_EQ(p->calls.mid(0, 2), (QStringList{"sub none", QStringLiteral("sub ") + subtitle}));
}

TEST(ManualAlignDialog, HelpShowsOnceAcrossDialogs)
{
    DialogFixture f;
    f.withPreferences = true;
    // Finds the help by its visible title among the top-level windows, since the dialog under test
    // offers no handle to it here.
    const auto helpDialogs = [] {
        QList<ContentDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ContentDialog*>(w);
                c && c->isVisible() && c->title() == QStringLiteral("How manual alignment works"))
                out << c;
        return out;
    };
    auto first = f.make();
    first->show();
    first->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helpDialogs().size() == 1; }, 5000));
    helpDialogs().front()->primaryButton()->click();
    // The seen flag must be stored before the second dialog starts, as both read the same
    // preferences.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return BoolPreference("pel_manual_align_help_seen").stored(f.preferences) == true; }, 5000));
    auto second = f.make();
    second->show();
    second->start();
    // Gives a wrongly scheduled help window the chance to open; without this the empty list would
    // prove nothing.
    test::drainPendingWork();
    EXPECT_TRUE(helpDialogs().isEmpty());
}

// The plot starts 50 pixels in and ends 8 before the right edge: at 58
// pixels or less there is no plot, and nothing but the background is drawn.
TEST(ManualAlignDialog, TheTimelineDrawsOnlyItsBackgroundWithoutRoomToPlot)
{
    test::TempDir dir;
    SubtitleManualAlignController controller(
        [](double) -> QCoro::Task<SubtitleManualAlignApplyOutcome> {
            co_return SubtitleManualAlignApplyOutcome::applied;
        },
        std::nullopt, dir.write("film.srt", kCues), dir.write("film.mkv", "v"), 0);
    test::await(controller.loadTimeline(std::nullopt));
    ASSERT_EQ(controller.cueStarts().size(), 2);
    // The chart is given a plain pointer to the controller, so it is declared later and therefore
    // destroyed first.
    std::unique_ptr<DriftBandChart> timeline(makeAlignmentTimeline(&controller, {}));
    timeline->setTotal(10);
    // Renders the chart at the given width and counts the distinct colours, leaving out 8 pixels
    // along each edge so that the border isn't counted. A result of 1 means a plain background.
    const auto drawn = [&timeline](int width) {
        const int height = int(kDriftChartHeight);
        timeline->resize(width, height);
        QImage image(timeline->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        timeline->render(&image);
        QSet<QRgb> colours;
        for (int y = 8; y < height - 8; ++y)
            for (int x = 8; x < width - 8; ++x)
                colours.insert(image.pixel(x, y));
        return colours.size();
    };
    EXPECT_EQ(drawn(58), 1);
    // One pixel more than the margins is the smallest plot there is, and something must already be
    // drawn in it.
    EXPECT_GT(drawn(59), 1);
    EXPECT_GT(drawn(400), 1);
}

}  // namespace
}  // namespace pel
