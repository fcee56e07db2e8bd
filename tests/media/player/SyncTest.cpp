// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/media/player/PlayerRig.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;
using namespace std::chrono_literals;

namespace {

// Captures the compare debug lines.
struct LogCapture {
    // The list is static because the message handler below is a lambda without captures, which has
    // to convert to a plain function pointer and so cannot reach an object. Two captures alive at
    // once would share it, so a test holds one at a time.
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        // The list outlives each capture, so it is emptied here; otherwise the second case of a
        // loop would still see the lines of the first.
        lines.clear();
        // While this handler is installed, messages without the prefix are dropped and not passed
        // on to the previous handler. Kept lines retain the prefix, so expectations have to
        // include it.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.startsWith(QLatin1String("compare: ")))
                lines << m;
        });
    }
    // Tests declare the capture before the rig, so it is destroyed after the rig and messages from
    // the rig's teardown still come here.
    ~LogCapture() { qInstallMessageHandler(previous); }
};

}  // namespace

// With one source there is nothing to align with, so the task is ready without the rig's clock
// moving, and A is not touched although resume is true.
TEST(CompareSync, OneSourceRealignIsDoneAtOnce)
{
    PlayerRig rig;
    auto& s = rig.open({PlayerRig::source(QStringLiteral("/m/a.mkv"))});
    auto t = s.requestRealign(1000.0, true);
    EXPECT_TRUE(t.isReady());
    EXPECT_TRUE(rig.A().calls.isEmpty());
}

TEST(CompareSync, PlainRequestsCoalesceBehindTheRunningRealignment)
{
    PlayerRig rig;
    auto& s = rig.openPair();
    rig.A().landOnSeek = rig.B().landOnSeek = false;  // the first one polls until its deadline
    auto running = s.requestRealign(5000.0, false);
    PlayerRig::settle();
    EXPECT_TRUE(s.realigning());
    // These three arrive while the first realignment is still running, so they wait and share one
    // follow-up run. That makes two runs for four requests.
    auto first = s.requestRealign(std::nullopt, false);
    auto second = s.requestRealign(std::nullopt, false);
    auto third = s.requestRealign(std::nullopt, false);
    // Long enough for the running realignment to reach its deadline and for the shared one after
    // it. Every waiting task must complete, not just the last one.
    rig.advance(2000ms);
    EXPECT_TRUE(running.isReady() && first.isReady() && second.isReady() && third.isReady());
    EXPECT_EQ(s.realignmentsRun(), 2);
}

// The residual is B − A against the current offset of 0. It becomes the offset only above 120 ms,
// with both sides within 80 ms of their targets and without resume. For example, 10070 − 9930 =
// 140 is adopted, and each side is just 70 ms off 10000.
TEST(CompareSync, PausedRealignmentAdoptsOnlyALandedResidualInRange)
{
    struct Case {
        const char* name;
        qint64 aLands, bLands;
        bool resume;
        int offsetAfter;
    };
    // Each later row breaks one condition: 10060 − 9940 is exactly 120 and so not above the limit,
    // 10200 is 200 ms away from the target, and the last row repeats the first with resume set.
    const std::vector<Case> cases = {
        {"140 ms residual, landed", 9930, 10070, false, 140},
        {"exactly 120 ms", 9940, 10060, false, 0},
        {"B misses its target by more than 80 ms", 10000, 10200, false, 0},
        {"resume set", 9930, 10070, true, 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        PlayerRig rig;
        auto& s = rig.openPair();
        // With landing switched off, the seeks to 10000 leave the reported positions below as they
        // are, so the residual is exactly what the case says.
        rig.A().landOnSeek = rig.B().landOnSeek = false;
        // Where each side reports it landed; the seeks themselves report nothing.
        rig.A().report(c.aLands);
        rig.B().report(c.bLands);
        rig.drive(s.requestRealign(10000.0, c.resume));
        EXPECT_EQ(s.offsetMs(1), c.offsetAfter) << c.name;
        // The session and the controller both expose the offset, and they have to agree after an
        // adoption.
        EXPECT_EQ(rig.controller.offsetMs(), c.offsetAfter) << c.name;
        EXPECT_FALSE(s.realigning()) << c.name;
        // Both sides get the same target because the offset is still 0 when the realignment
        // starts; adopting 140 afterwards does not change that seek.
        EXPECT_EQ(rig.A().calls.first(), QStringLiteral("seek 10000")) << c.name;
        EXPECT_EQ(rig.B().calls.first(), QStringLiteral("seek 10000")) << c.name;
        EXPECT_EQ(rig.A().playingState && rig.B().playingState, c.resume) << c.name;
        if (c.offsetAfter == 140) {
            // Comparing the whole list also shows that the adoption was the only compare line
            // logged in this case.
            EXPECT_EQ(log.lines, QStringList{QStringLiteral(
                                     "compare: adopting measured offset 140 ms (was 0) — realign residual 140 ms "
                                     "(paused, landed)")});
        }
    }
}

TEST(CompareSync, AFailedSeekClearsTheFlagAndLaterRequestsStillRun)
{
    PlayerRig rig;
    auto& s = rig.openPair();
    rig.B().failSeek = true;
    // The exception from B's seek travels through the task and out of drive, so a caller that
    // awaits the realignment has to expect it.
    EXPECT_ANY_THROW(rig.drive(s.requestRealign(1000.0, false)));
    // The flag must be cleared on the error path too, since requests made during a realignment
    // wait for it to end.
    EXPECT_FALSE(s.realigning());
    rig.B().failSeek = false;
    EXPECT_NO_THROW(rig.drive(s.requestRealign(2000.0, false)));
    EXPECT_EQ(rig.B().calls.last(), QStringLiteral("seek 2000"));
}

TEST(CompareSync, PlayRealignsResumesAndStartsTheMonitorPauseStopsIt)
{
    PlayerRig rig;
    auto& s = rig.openPair();
    // Gives A a position to realign from before playback starts.
    rig.A().report(3000);
    rig.drive(rig.controller.play());
    EXPECT_TRUE(rig.A().playingState && rig.B().playingState);
    EXPECT_TRUE(s.driftMonitorRunning());
    EXPECT_TRUE(rig.controller.playing());
    EXPECT_TRUE(rig.playing.isAnySurfacePlaying());
    // The hold belongs to the pair, so it is taken once when playback starts and must be back at
    // zero after the pause.
    EXPECT_EQ(rig.gate.playbackHolds(), 1) << "one hold for two players";
    rig.drive(rig.controller.pause());
    EXPECT_FALSE(s.driftMonitorRunning());
    EXPECT_FALSE(rig.A().playingState || rig.B().playingState);
    EXPECT_EQ(rig.gate.playbackHolds(), 0);
    EXPECT_FALSE(rig.playing.isAnySurfacePlaying());
}

// Each tick compares B − A with the offset. Too much drift makes B alone seek, with a lead that
// corrects for how far the last seek missed; after three tries the measured difference becomes the
// offset.
TEST(CompareSync, DriftMonitorLightRealignsWithLeadThenAdopts)
{
    LogCapture log;
    PlayerRig rig;
    auto& s = rig.openPair(600000);
    rig.A().landOnSeek = rig.B().landOnSeek = false;
    // The players are set playing directly because controller.play() would realign first, and A's
    // call list has to stay empty here.
    rig.A().setPlaying(true);
    rig.B().setPlaying(true);
    s.startDriftMonitor();
    rig.A().report(10000);
    // B − A is 200 ms with an offset of 0. The first try has no lead yet, so B is sought to A's
    // own position, 10000.
    rig.B().report(10200);
    rig.advance(500ms);
    EXPECT_EQ(s.lightRealignCount(), 1);
    EXPECT_EQ(s.leadMs(), 0);
    EXPECT_EQ(rig.B().calls.last(), QStringLiteral("seek 10000"));
    EXPECT_TRUE(rig.A().calls.isEmpty()) << "A keeps playing";

    // No report from B since: the next tick only looks.
    rig.advance(500ms);
    EXPECT_EQ(s.lightRealignCount(), 1);

    // 10 ms and then 490 ms keep to the 500 ms tick while giving the report a time of its own
    // between two ticks.
    rig.advance(10ms);
    rig.B().report(10150);
    rig.advance(490ms);
    EXPECT_EQ(s.lightRealignCount(), 2);
    // B came out at 10150 instead of 10000, so the lead becomes −150 and the next target is 10000
    // − 150 = 9850.
    EXPECT_EQ(s.leadMs(), -150);
    EXPECT_EQ(rig.B().calls.last(), QStringLiteral("seek 9850"));

    rig.advance(10ms);
    rig.B().report(10150);
    rig.advance(490ms);
    EXPECT_EQ(s.lightRealignCount(), 3);
    rig.advance(10ms);
    rig.B().report(10150);
    rig.advance(490ms);
    // Three tries did not bring B closer, so the fourth tick takes 10150 − 10000 = 150 as the
    // offset and sets the count back to 0.
    EXPECT_EQ(s.offsetMs(1), 150);
    EXPECT_EQ(s.lightRealignCount(), 0);
    EXPECT_THAT(log.lines.last().toStdString(), ::testing::HasSubstr("— light realign gave up after 3 (drift 150 ms)"));
    EXPECT_THAT(log.lines.first().toStdString(),
                ::testing::StartsWith("compare: light realign #1 → B 10000 ms (lead 0 ms) — drift 200 ms"));

    // Within tolerance the count resets.
    rig.B().report(10200);
    // B − A is now 100 ms against an offset of 150, a drift of −50 ms, which starts no new light
    // realign.
    rig.A().report(10100);
    rig.advance(500ms);
    EXPECT_EQ(s.lightRealignCount(), 0);
}

TEST(CompareSync, OffsetOperations)
{
    PlayerRig rig;
    auto& s = rig.openPair();
    // Nudge while both play: only B moves, by a light realign.
    rig.A().setPlaying(true);
    rig.B().setPlaying(true);
    rig.A().report(5000);
    rig.B().report(5000);
    // take() returns the recorded calls and empties the list, so the checks after the nudge see
    // only what the nudge caused.
    rig.A().take();
    rig.B().take();
    rig.drive(rig.controller.nudgeOffsetMs(100));
    EXPECT_EQ(s.offsetMs(1), 100);
    EXPECT_EQ(rig.controller.offsetMs(), 100);
    EXPECT_EQ(s.lightRealignCount(), 1);
    EXPECT_TRUE(rig.A().take().isEmpty());
    // A's position plus the new offset: 5000 + 100.
    EXPECT_EQ(rig.B().take(), QStringList{QStringLiteral("seek 5100")});
    rig.drive(rig.controller.pause());
    rig.A().take();
    rig.B().take();

    // Capture: B − A, nothing sought.
    rig.A().report(10000);
    rig.B().report(10420);
    rig.drive(rig.controller.captureSyncPoint());
    // 10420 − 10000. Capturing only records the difference that is already there, which is why
    // neither side may be sought.
    EXPECT_EQ(s.offsetMs(1), 420);
    EXPECT_TRUE(rig.A().calls.isEmpty() && rig.B().calls.isEmpty());

    // Index 0 changes nothing; index 1 sets and realigns.
    rig.drive(s.setOffsetMsHandler(0, 999));
    EXPECT_EQ(s.offsetMs(1), 420);
    EXPECT_TRUE(rig.B().calls.isEmpty());
    rig.drive(rig.controller.setOffsetMs(-250));
    EXPECT_EQ(s.offsetMs(1), -250);
    // The target comes from A's reported position: 10000 − 250.
    EXPECT_EQ(rig.B().calls.first(), QStringLiteral("seek 9750"));

    // Reset snaps B back to A.
    rig.A().take();
    rig.B().take();
    rig.drive(rig.controller.resetOffset());
    EXPECT_EQ(s.offsetMs(1), 0);
    EXPECT_EQ(rig.controller.offsetMs(), 0);
    EXPECT_EQ(rig.B().calls.first(), QStringLiteral("seek 10000"));
}

TEST(CompareSync, ScrubDerivesTheOffsetAndTheMonitorAdoptsTheReportedOne)
{
    LogCapture log;
    PlayerRig rig;
    auto& s = rig.openPair();
    rig.A().report(500);
    rig.B().report(2000);
    rig.drive(rig.controller.scrubSide(true, -1000));
    EXPECT_EQ(rig.A().calls.last(), QStringLiteral("seek 0"));
    // A would go to 500 − 1000 = −500 and is held at 0. The offset uses the clamped target, 2000 −
    // 0 = 2000, and not the 2500 that the full step would give.
    EXPECT_EQ(s.offsetMs(1), 2000);
    EXPECT_TRUE(s.pendingAdoption());

    // Both play; the sides report positions 30 ms apart from the derived offset.
    rig.B().landOnSeek = false;
    rig.A().setPlaying(true);
    rig.B().setPlaying(true);
    s.startDriftMonitor();
    rig.advance(10ms);
    rig.A().report(100);
    rig.B().report(2130);
    rig.advance(500ms);
    EXPECT_FALSE(s.pendingAdoption());
    // 2130 − 100 = 2030: the reported positions replace the derived 2000, since a player need not
    // land exactly where it was sent.
    EXPECT_EQ(s.offsetMs(1), 2030);
    EXPECT_THAT(log.lines.last().toStdString(), ::testing::EndsWith("— after nudge"));
}

TEST(CompareSync, ScrubAdoptsAfterFourTicksWithoutReports)
{
    LogCapture log;
    PlayerRig rig;
    auto& s = rig.openPair();
    rig.A().report(1000);
    rig.B().report(1000);
    rig.B().landOnSeek = false;
    rig.drive(rig.controller.scrubSide(false, 300));  // B is sought but reports nothing
    // B's target is 1000 + 300 = 1300 while A stays at 1000, so the derived offset is 300 before B
    // has confirmed anything.
    EXPECT_EQ(s.offsetMs(1), 300);
    rig.A().setPlaying(true);
    rig.B().setPlaying(true);
    s.startDriftMonitor();
    // Three ticks of 500 ms still wait for a report from B; the fourth, at 2000 ms, stops waiting
    // and uses the last known positions, 1000 − 1000 = 0.
    rig.advance(1500ms);
    EXPECT_TRUE(s.pendingAdoption());
    rig.advance(500ms);
    EXPECT_FALSE(s.pendingAdoption());
    EXPECT_EQ(s.offsetMs(1), 0) << "B still reports where it was";
    EXPECT_THAT(log.lines.last().toStdString(), ::testing::EndsWith("— after nudge (timed out waiting for reports)"));
}

TEST(CompareCoupling, OneSideStoppingPausesTheOtherUnlessItsPartnerBuffers)
{
    PlayerRig rig;
    rig.openPair();
    rig.drive(rig.controller.play());
    rig.A().take();
    rig.B().take();
    rig.B().setPlaying(false);  // paused elsewhere
    // The stop is not passed on at once: A still plays after 190 ms and is paused by 210 ms.
    rig.advance(190ms);
    EXPECT_TRUE(rig.A().playingState);
    rig.advance(20ms);
    EXPECT_FALSE(rig.A().playingState);
    EXPECT_FALSE(rig.controller.playing());

    rig.drive(rig.controller.play());
    // Buffering is signalled before the stop, so the stop counts as a stall and A keeps playing
    // well past the delay seen above.
    emit rig.B().bufferingChanged(true);
    rig.B().setPlaying(false);
    rig.advance(1000ms);
    EXPECT_TRUE(rig.A().playingState) << "a buffering partner holds the other playing";
}

TEST(CompareCoupling, AutoplayIsIgnoredWithTwoSourcesAndDisposalReleasesTheHold)
{
    PlayerRig rig;
    player::PlayerSource a = PlayerRig::source(QStringLiteral("/m/a.mkv"));
    player::PlayerSource b = PlayerRig::source(QStringLiteral("/m/b.mkv"));
    rig.open({a, b}, true);
    EXPECT_FALSE(rig.A().playingState || rig.B().playingState);
    rig.drive(rig.controller.play());
    EXPECT_EQ(rig.gate.playbackHolds(), 1);
    // Disposed while still playing, without a pause first, so dispose itself has to give the hold
    // back.
    rig.session->dispose();
    EXPECT_EQ(rig.gate.playbackHolds(), 0);
    EXPECT_FALSE(rig.playing.isAnySurfacePlaying());
    EXPECT_TRUE(rig.A().disposed && rig.B().disposed);
}
