// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PlayerLoadState.h"
#include "tests/support/ManualWatchClock.h"

#include <gmock/gmock.h>

using namespace pel::player;
using namespace std::chrono_literals;
using pel::test::ManualWatchClock;

namespace {

// Feeds player events and hand-moved time into PlayerLoadState and checks the phase, title and
// report that come out. Each Loaded holds one state on its own manual clock and counts the change
// notices it sends, so timeouts of many seconds run without waiting. The tests show two timers at
// work: an error turns into a failure after 2 s unless a length has been read, and an opening
// without a picture becomes slow after 20 s. A first frame ends the loading, and dispose stops
// everything.
struct Loaded {
    std::shared_ptr<ManualWatchClock> clock = std::make_shared<ManualWatchClock>();
    // The clock is passed in here, so it has to stay declared above: members are initialised in
    // the order they are declared.
    PlayerLoadState state{QStringLiteral("/m/Film.mkv"), QStringLiteral("Film.mkv"), clock};
    int notices = 0;
    // The connected lambda keeps a pointer to this object, so a Loaded must stay where it was
    // built and not be copied or moved.
    Loaded()
    {
        QObject::connect(&state, &PlayerLoadState::changed, [this] { ++notices; });
    }
};

}  // namespace

// Every row plays its events on a fresh state, then the phase, title and full report are compared.
// The report text is joined from lines, so a missing, extra or reordered line fails the row.
TEST(PlayerLoadState, PhasesTitlesDetailsAndReports)
{
    struct Case {
        const char* name;
        std::function<void(Loaded&)> events;
        PelPlayerLoadPhase phase;
        QString title;
        QStringList reportLines;
    };
    const QString notFoundDetail =
        QStringLiteral("It may have been moved, renamed or deleted, or the drive it is on is not connected.");
    const std::vector<Case> cases = {
        {"fresh",
         [](Loaded&) {},
         PelPlayerLoadPhase::loading,
         QStringLiteral("Loading…"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: none")}},
        {"error then length within grace",
         [](Loaded& l) {
             // The error starts the 2 s grace and the length arrives at 1.5 s. The clock then
             // reaches 2.5 s, past the limit, to show that the failure was cancelled and not just
             // still pending.
             l.state.noteError(QStringLiteral("demux hiccup"));
             l.clock->advance(1500ms);
             l.state.noteLength(5'000'000);
             l.clock->advance(1000ms);
         },
         PelPlayerLoadPhase::loading,
         QStringLiteral("Loading…"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: demux hiccup")}},
        {"error without picture or length",
         [](Loaded& l) {
             l.state.noteError(QStringLiteral("  bad header  "));
             l.clock->advance(1999ms);
             // This pins the limit to the millisecond: still loading at 1999, failed at 2000. An
             // ASSERT inside the lambda leaves the lambda alone, so the row's final checks still
             // run.
             ASSERT_EQ(l.state.phase(), PelPlayerLoadPhase::loading);
             l.clock->advance(1ms);
         },
         PelPlayerLoadPhase::failed,
         QStringLiteral("Could not play Film.mkv"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("The player could not open the file."),
          QStringLiteral("Player messages: bad header")}},
        {"failed open stays failed after a length",
         [](Loaded& l) {
             // A reported failure takes effect at once and is final, so a later length does not
             // undo it. Its trimmed text gets a line of its own in the report and is not listed
             // among the player messages.
             l.state.noteFailure(QStringLiteral(" open failed "));
             l.state.noteLength(1000);
         },
         PelPlayerLoadPhase::failed,
         QStringLiteral("Could not play Film.mkv"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("open failed"), QStringLiteral("Player messages: none")}},
        {"grace failure cleared by a length",
         [](Loaded& l) {
             l.state.noteError(QStringLiteral("x"));
             l.clock->advance(2s);
             // A failure reached through the grace timer is only a conclusion from silence, so a
             // length arriving afterwards takes it back and the phase returns to loading. The
             // message itself is kept.
             l.state.noteLength(1000);
         },
         PelPlayerLoadPhase::loading,
         QStringLiteral("Loading…"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: x")}},
        {"sound only",
         [](Loaded& l) { l.state.noteTracks(true, false); },
         PelPlayerLoadPhase::soundOnly,
         QStringLiteral("Film.mkv has sound but no picture"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: none")}},
        {"sound only stays so after the first restart",
         [](Loaded& l) {
             l.state.noteTracks(true, false);
             // A file without a picture can still report a first frame, and that must not switch
             // the view to showing.
             l.state.noteFirstFrame();
         },
         PelPlayerLoadPhase::soundOnly,
         QStringLiteral("Film.mkv has sound but no picture"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: none")}},
        {"slow, length not read",
         [](Loaded& l) { l.clock->advance(20s); },
         PelPlayerLoadPhase::slow,
         QStringLiteral("Film.mkv is taking a long time to open"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("No picture after 20 seconds."),
          QStringLiteral("The player has not read the file's length yet."), QStringLiteral("Player messages: none")}},
        {"slow, length read",
         [](Loaded& l) {
             // Any length read changes the sentence in the slow report, even a length of 1, but it
             // does not stop the 20 s limit from running.
             l.state.noteLength(1);
             l.clock->advance(20s);
         },
         PelPlayerLoadPhase::slow,
         QStringLiteral("Film.mkv is taking a long time to open"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("No picture after 20 seconds."),
          QStringLiteral("The player has read the file's length."), QStringLiteral("Player messages: none")}},
        {"missing and slow reads as not found",
         [](Loaded& l) {
             l.clock->advance(20s);
             l.state.noteFailure(QStringLiteral("gone"));
             // Missing outranks both the slow phase and the failure noted just before it, and the
             // failure text "gone" disappears from the report.
             l.state.noteMissing();
         },
         PelPlayerLoadPhase::notFound,
         QStringLiteral("Could not find Film.mkv"),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Nothing exists at this path."),
          QStringLiteral("Player messages: none")}},
        {"first frame after slow shows",
         [](Loaded& l) {
             l.clock->advance(20s);
             l.state.noteFirstFrame();
             // Once a frame has shown, late errors, failures and missing reports are ignored. The
             // error is not even recorded as a message, and the 3 s that follow would have run out
             // its grace.
             l.state.noteError(QStringLiteral("late"));
             l.state.noteFailure(QStringLiteral("late"));
             l.state.noteMissing();
             l.clock->advance(3s);
         },
         PelPlayerLoadPhase::showing,
         QString(),
         {QStringLiteral("File: /m/Film.mkv"), QStringLiteral("Player messages: none")}},
    };
    for (const Case& c : cases) {
        Loaded l;
        c.events(l);
        EXPECT_EQ(l.state.phase(), c.phase) << c.name;
        EXPECT_EQ(l.state.title(), c.title) << c.name;
        EXPECT_EQ(l.state.report(), c.reportLines.join(u'\n')) << c.name;
    }
    EXPECT_EQ(playerLoadPhaseDetail(PelPlayerLoadPhase::notFound), notFoundDetail);
    EXPECT_EQ(playerLoadPhaseDetail(PelPlayerLoadPhase::failed),
              QStringLiteral("The file may be damaged, or in a format this player cannot open."));
    // Phases that need no explanation return no detail at all, not an empty string.
    EXPECT_FALSE(playerLoadPhaseDetail(PelPlayerLoadPhase::loading));
    EXPECT_FALSE(playerLoadPhaseDetail(PelPlayerLoadPhase::showing));
}

TEST(PlayerLoadState, MessagesKeepFiveDistinctAndBlanksStillStartTheGrace)
{
    Loaded l;
    // A blank message is not worth listing, but it still tells that something went wrong, so it
    // starts the 2 s grace like any other error.
    l.state.noteError(QStringLiteral("   "));
    EXPECT_TRUE(l.state.playerMessages().isEmpty());
    l.clock->advance(2s);
    EXPECT_TRUE(l.state.failed());

    Loaded m;
    // The repeated "one" is dropped, which leaves six distinct messages for five places, so the
    // oldest goes and the list starts at "two".
    for (const char* t : {"one", "one", "two", "three", "four", "five", "six"})
        m.state.noteError(QString::fromLatin1(t));
    EXPECT_EQ(m.state.playerMessages(),
              (QStringList{QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
                           QStringLiteral("five"), QStringLiteral("six")}));
}

TEST(PlayerLoadState, LengthReadBeforeErrorsKeepsItFromFailing)
{
    Loaded l;
    // The length comes first this time, so neither error may start a grace that ends in failure.
    // Each wait of 5 s is well past 2 s, and their sum of 10 s stays under the slow limit.
    l.state.noteLength(10);
    l.state.noteError(QStringLiteral("e1"));
    l.clock->advance(5s);
    l.state.noteError(QStringLiteral("e2"));
    l.clock->advance(5s);
    EXPECT_NE(l.state.phase(), PelPlayerLoadPhase::failed);
}

TEST(PlayerLoadState, BufferingIndicatorWaits400MsAndCountsFromTheFirstFrame)
{
    Loaded l;
    l.state.noteBuffering(true);
    l.clock->advance(1s);
    EXPECT_TRUE(l.state.bufferingShown());
    // The count is taken after the indicator has already appeared, so that the check below covers
    // just the first frame and what follows it.
    const int before = l.notices;
    l.state.noteFirstFrame();  // buffering already on: counts from now
    EXPECT_FALSE(l.state.bufferingShown());
    l.clock->advance(399ms);
    EXPECT_FALSE(l.state.bufferingShown());
    l.clock->advance(1ms);
    EXPECT_TRUE(l.state.bufferingShown());
    // Two notices are allowed over this stretch, with none wasted while the 400 ms run: at 399 ms
    // the indicator is still hidden and at 400 ms it shows.
    EXPECT_EQ(l.notices, before + 2);
    l.state.noteBuffering(false);
    EXPECT_FALSE(l.state.bufferingShown());

    // A short stall never shows.
    l.state.noteBuffering(true);
    // Buffering ends after 300 ms, and the further second proves that the pending timer was
    // dropped and does not fire late.
    l.clock->advance(300ms);
    l.state.noteBuffering(false);
    l.clock->advance(1s);
    EXPECT_FALSE(l.state.bufferingShown());
}

TEST(PlayerLoadState, EventsAfterDisposeChangeNothing)
{
    Loaded l;
    l.state.dispose();
    l.state.noteMissing();
    l.state.noteTracks(true, false);
    l.state.noteFailure(QStringLiteral("x"));
    // 30 s is past both the error grace and the 20 s limit, so a timer left running would change
    // the phase or send a notice.
    l.clock->advance(30s);
    EXPECT_EQ(l.state.phase(), PelPlayerLoadPhase::loading);
    EXPECT_EQ(l.notices, 0);
}
