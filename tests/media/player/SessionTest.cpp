// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/media/player/PlayerRig.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;
using namespace std::chrono_literals;

// Runs PlayerSession against fake players and checks the commands it sends them and the state it
// shows to the controller, load states and callbacks. Calls go down to a FakePlayer, which records
// them as text, and the reports a test emits from that player travel back up through the session.
// Tests either let the rig open a session or build one by hand when they need special options. The
// rig copies its missing paths and sidecars when the environment is made, so these must be filled
// in first. The later tests use real subtitle files.
TEST(PlayerSession, OpensEachSourceWithTheLibraryPropertiesAndAutoplayOnlyAlone)
{
    PlayerRig rig;
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(QStringLiteral("/m/a.mkv"))};
    options.autoplay = true;
    // The session is declared after the rig so that it is destroyed first: its environment points
    // into the rig.
    PlayerSession session(rig.environment(), options);
    session.open();
    PlayerRig::settle();
    // Order matters here: the properties have to be set before the open call, so they must be the
    // first two commands recorded.
    EXPECT_EQ(rig.A().calls.mid(0, 2), (QStringList{QStringLiteral("set target-colorspace-hint=yes"),
                                                    QStringLiteral("set ao=pipewire,pulse,alsa,null")}));
    EXPECT_TRUE(rig.A().calls.contains(QStringLiteral("open /m/a.mkv play")));
    EXPECT_TRUE(rig.A().calls.contains(QStringLiteral("volume 100")));
    EXPECT_TRUE(rig.A().playingState);
    EXPECT_TRUE(session.holdingPlayback());
    session.dispose();
    // Playing takes a hold on the job gate, and disposing must give it back even though the player
    // was never paused.
    EXPECT_EQ(rig.gate.playbackHolds(), 0);
}

TEST(PlayerSession, ReportsReachTheControllerTheLoadStateAndTheErrorCallback)
{
    PlayerRig rig;
    QStringList errors;
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(QStringLiteral("/m/a.mkv"))};
    options.controller = &rig.controller;
    options.onError = [&](const QString& t, int i) { errors << QStringLiteral("%1:%2").arg(i).arg(t); };
    PlayerSession session(rig.environment(), options);
    session.open();
    // The session owns this player and the rig keeps a bare pointer, so the reference is good only
    // while the session lives.
    FakePlayer& p = rig.A();
    p.reportDuration(90000);
    p.report(1500);
    // The first list offers just auto and no, which means no real picture track, while the second
    // has track 1. That is what makes the phase soundOnly below.
    emit p.tracksChanged(
        PlayerTracks{{QStringLiteral("auto"), QStringLiteral("no")}, {QStringLiteral("auto"), QStringLiteral("1")}});
    emit p.errorReported(QStringLiteral("decoder hiccup"));
    // The controller counts in microseconds and the session in milliseconds, so 90000 ms reads as
    // 90,000,000 here and as 90000 two lines down.
    EXPECT_EQ(rig.controller.duration(), 90'000'000);
    EXPECT_EQ(rig.controller.position(), 1'500'000);
    EXPECT_EQ(session.durationMs(), 90000.0);
    EXPECT_EQ(session.shownPosition(), 1500.0);
    EXPECT_EQ(session.loadState(0)->phase(), PelPlayerLoadPhase::soundOnly);
    EXPECT_EQ(errors, QStringList{QStringLiteral("0:decoder hiccup")});
    p.setPlaying(true);
    EXPECT_TRUE(rig.controller.playing());
    // The play state must also reach the shared list of playing surfaces, and leave it again when
    // the player stops.
    EXPECT_TRUE(rig.playing.isAnySurfacePlaying());
    p.setPlaying(false);
    EXPECT_FALSE(rig.playing.isAnySurfacePlaying());
}

TEST(PlayerSession, FrameStepsStayWithinTheFileAndDraggingHoldsThePosition)
{
    PlayerRig rig;
    auto& s = rig.open({PlayerRig::source(QStringLiteral("/m/a.mkv"))});
    FakePlayer& p = rig.A();
    // The length gives frame steps their upper limit; the third step below depends on it.
    p.reportDuration(1000);
    struct Step {
        double from;
        int direction;
        QString seek;
    };
    // With no frame rate reported, a step is 42 ms, about one frame at 24 fps. 990 + 42 would be
    // 1032 and is held at 1000, 0 − 42 is held at 0, and 500.4 − 42 is 458.4, sent as 458.
    for (const Step& st : {Step{0, -1, QStringLiteral("seek 0")}, Step{0, 1, QStringLiteral("seek 42")},
                           Step{990, 1, QStringLiteral("seek 1000")}, Step{500.4, -1, QStringLiteral("seek 458")}}) {
        s.setPosition(st.from);
        pel::test::await(s.stepFrame(st.direction));
        EXPECT_EQ(p.calls.last(), st.seek) << st.from;
    }
    s.setDragging(true);
    s.setPosition(700);
    p.report(100);
    EXPECT_EQ(s.shownPosition(), 700.0) << "position reports wait while the slider is held";
    // Clears the recorded calls, so the next check sees exactly what ending the drag sends: one
    // seek, rounded to whole milliseconds.
    p.take();
    pel::test::await(s.endDrag(700.4));
    EXPECT_EQ(p.take(), QStringList{QStringLiteral("seek 700")});
    EXPECT_FALSE(s.dragging());
}

TEST(PlayerSession, MutedSourceKeepsItsSliderVolumeButStaysSilent)
{
    PlayerRig rig;
    auto& s = rig.open({PlayerRig::source(QStringLiteral("/m/a.mkv"))});
    FakePlayer& p = rig.A();
    s.setMuted(0, true);
    EXPECT_EQ(p.volume, 0);
    // The slider value is stored while the player stays at 0, and unmuting then applies the stored
    // 40, not the volume from before the mute.
    s.setVolume(0, 40);
    EXPECT_EQ(s.volume(0), 40);
    EXPECT_EQ(p.volume, 0);
    s.setMuted(0, false);
    EXPECT_EQ(p.volume, 40);
    // The session has a single source, so 0 is the sole valid index; 1 and -1 must throw and not
    // reach past the list.
    EXPECT_THROW(s.setVolume(1, 10), PlayerRangeError);
    EXPECT_THROW(s.setMuted(-1, true), PlayerRangeError);
}

TEST(PlayerSession, MissingFilesAreNotFoundButAddressesAreNeverLookedUp)
{
    PlayerRig rig;
    // The address is listed as missing too. If the session looked it up, source 1 would turn to
    // notFound, so its staying in loading proves that no lookup took place.
    rig.missing = {QStringLiteral("/m/gone.mkv"), QStringLiteral("http://server/x.mkv")};
    auto& s = rig.open(
        {PlayerRig::source(QStringLiteral("/m/gone.mkv")), PlayerRig::source(QStringLiteral("http://server/x.mkv"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.loadState(0)->phase() == PelPlayerLoadPhase::notFound; }, 5000));
    // Gives a wrong late result for the second source time to arrive before the phases are
    // checked.
    PlayerRig::settle();
    EXPECT_EQ(s.loadState(0)->phase(), PelPlayerLoadPhase::notFound);
    EXPECT_EQ(s.loadState(1)->phase(), PelPlayerLoadPhase::loading);
}

TEST(PlayerSession, FailedOpenGoesToTheLoadState)
{
    PlayerRig rig;
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(QStringLiteral("/m/a.mkv"))};
    auto env = rig.environment();
    // Replaces the rig's factory with one whose players refuse to open. It still adds them to the
    // rig's list, as the original does.
    env.makePlayer = [&rig]() {
        auto p = std::make_unique<FakePlayer>();
        p->failOpen = true;
        rig.players << p.get();
        return std::unique_ptr<PlayerBackend>(std::move(p));
    };
    PlayerSession session(env, options);
    session.open();
    // No event loop turn lies between open and this check, so the failure has to be in the load
    // state by the time open returns.
    EXPECT_EQ(session.loadState(0)->phase(), PelPlayerLoadPhase::failed);
    EXPECT_EQ(session.loadState(0)->errorText(), QStringLiteral("cannot open"));
}

TEST(PlayerSession, SidecarSubtitlesPreferEnglishAndTheOffsetWritesAndReplacesAShiftedCopy)
{
    TempDir dir;
    const QString en = dir.write(QStringLiteral("Film.en.srt"),
                                 "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n");
    const QString de = dir.write(QStringLiteral("Film.de.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHallo\n");
    PlayerRig rig;
    // German is listed first on purpose, so choosing English shows a preference and not just the
    // first entry.
    rig.sidecars = {SubtitleCandidate{de, QStringLiteral("de")}, SubtitleCandidate{en, QStringLiteral("en")}};
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(dir.filePath(QStringLiteral("Film.mkv")))};
    options.controller = &rig.controller;
    options.autoSubtitles = true;
    auto env = rig.environment();
    env.tempFolder = dir.path();
    PlayerSession session(env, options);
    session.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.selectedSubtitle(0).has_value(); }, 5000));
    EXPECT_EQ(session.subtitleCandidates(0).size(), 2);
    EXPECT_EQ(session.selectedSubtitle(0), en);
    EXPECT_TRUE(rig.A().calls.contains(QStringLiteral("sub ") + en));

    // Adding 1.5 s moves 00:00:01,000 to 00:00:02,500 and 00:00:02,500 to 00:00:04,000. The result
    // goes into a separate copy, and the original stays the selected subtitle.
    pel::test::await(rig.controller.setSubtitleOffset(1.5));
    const auto first = session.subtitleOffsetFile(0);
    ASSERT_TRUE(first);
    QFile shifted(*first);
    ASSERT_TRUE(shifted.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(shifted.readAll()),
              QStringLiteral("1\n00:00:02,500 --> 00:00:04,000\nHello\n\n2\n00:00:04,500 --> 00:00:05,500\nBye\n"));
    shifted.close();

    pel::test::await(rig.controller.setSubtitleOffset(-2));
    const auto second = session.subtitleOffsetFile(0);
    ASSERT_TRUE(second);
    // A new offset gets a new file name, and the previous copy is deleted once it has been
    // replaced.
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(QFile::exists(*first)) << "the replaced copy is deleted";
    EXPECT_TRUE(rig.A().calls.last() == QStringLiteral("sub ") + *second);

    // 0.4 ms is less than the one millisecond a subtitle time can express, so it counts as no
    // offset: the copy is removed and the original file is loaded again.
    pel::test::await(rig.controller.setSubtitleOffset(0.0004));
    EXPECT_FALSE(session.subtitleOffsetFile(0));
    EXPECT_FALSE(QFile::exists(*second));
    EXPECT_EQ(rig.A().calls.last(), QStringLiteral("sub ") + en);

    pel::test::await(rig.controller.setSubtitleOffset(3));
    const auto third = session.subtitleOffsetFile(0);
    ASSERT_TRUE(third);
    session.dispose();
    EXPECT_FALSE(QFile::exists(*third)) << "copies go with the surface";
}

TEST(PlayerSession, SubtitleOffsetFailureShowsItsNoticeOnceUntilASuccess)
{
    TempDir dir;
    PlayerRig rig;
    // The file is never created, so making a shifted copy of it must fail, although it can still
    // be selected as the subtitle.
    const QString gone = dir.filePath(QStringLiteral("gone.srt"));
    player::PlayerSource src = PlayerRig::source(dir.filePath(QStringLiteral("Film.mkv")));
    src.subtitlePath = gone;
    auto& s = rig.open({src});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.selectedSubtitle(0).has_value(); }, 5000));
    QStringList notices;
    QObject::connect(&s, &PlayerSession::noticeRequested,
                     [&](const QString& title, const QString& text) { notices << title + u'|' + text; });
    // Both offsets fail, yet neither call throws and the user sees one notice. Without that limit,
    // dragging an offset control would raise one after another.
    pel::test::await(rig.controller.setSubtitleOffset(1));
    pel::test::await(rig.controller.setSubtitleOffset(2));
    EXPECT_EQ(notices,
              QStringList{QStringLiteral(
                  "Could not apply the subtitle offset|Try a smaller adjustment, or reopen the subtitle track.")});
}

// Writes the byte order mark as well, so that input and expected output both start with it.
// Comparing raw bytes then shows that the copy kept both the encoding and the mark.
static QByteArray utf16le(const char16_t* text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf16(text));
}

// The offset copy is made by the subtitle core's shifter: in the file's own
// format and encoding, negative cues moved forwards from where they are, and
// hours too large for a time left alone.
TEST(PlayerSession, SubtitleOffsetShiftsEachFormatAsItIs)
{
    // The contents are raw bytes, not text, so a changed encoding or line ending makes the
    // comparison fail.
    struct Case {
        QString name;
        QByteArray bytes;
        double offset;
        QByteArray shifted;
        QString suffix;
    };
    // In the VTT row the inline time moves along with the cue, from 1.5 s to 3 s, and hours are
    // added to the short form. In the first SRT row −1 s + 1.5 s gives 00:00:00,500; treating the
    // negative start as 0 would give 00:00:01,500 instead. A .txt file holding SRT cues is saved
    // with the srt suffix.
    const Case cases[] = {
        {"Film.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\nHi <00:01.500>you\n", 1.5,
         "WEBVTT\n\n00:00:02.500 --> 00:00:03.500\nHi <00:00:03.000>you\n", "vtt"},
        {"Film.srt", "1\n-00:00:01,000 --> 00:00:02,000\nEarly\n", 1.5, "1\n00:00:00,500 --> 00:00:03,500\nEarly\n",
         "srt"},
        {"Film.ass", "Dialogue: 0,-0:00:01.00,0:00:02.00,Default,,0,0,0,,Early\n", 1.5,
         "Dialogue: 0,0:00:00.50,0:00:03.50,Default,,0,0,0,,Early\n", "ass"},
        {"Film.ssa", "Dialogue: 0,3000000000000:00:00.00,3000000000000:00:01.00,D,,0,0,0,,Far\n", 2,
         "Dialogue: 0,3000000000000:00:00.00,3000000000000:00:01.00,D,,0,0,0,,Far\n", "ssa"},
        {"Film.txt", "1\n00:00:01,000 --> 00:00:02,000\nAs SRT\n", 0.25, "1\n00:00:01,250 --> 00:00:02,250\nAs SRT\n",
         "srt"},
        {"Film.en.srt", utf16le(u"1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00e9\r\n"), -0.5,
         utf16le(u"1\r\n00:00:00,500 --> 00:00:01,500\r\nCaf\u00e9\r\n"), "srt"},
    };
    for (const Case& c : cases) {
        // Adds the file name to any failure inside this pass, since the checks themselves look
        // alike for each format.
        SCOPED_TRACE(c.name.toStdString());
        TempDir dir;
        const QString path = dir.write(c.name, c.bytes);
        // Each pass gets its own rig and folder, so no player, copy or offset carries over from
        // the format before.
        PlayerRig rig;
        rig.sidecars = {SubtitleCandidate{path, QStringLiteral("en")}};
        player::PlayerSessionOptions options;
        options.sources = {PlayerRig::source(dir.filePath(QStringLiteral("Film.mkv")))};
        options.controller = &rig.controller;
        options.autoSubtitles = true;
        auto env = rig.environment();
        env.tempFolder = dir.path();
        PlayerSession session(env, options);
        session.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.selectedSubtitle(0).has_value(); }, 5000));
        pel::test::await(rig.controller.setSubtitleOffset(c.offset));
        const auto copy = session.subtitleOffsetFile(0);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->endsWith(u'.' + c.suffix)) << copy->toStdString();
        QFile shifted(*copy);
        ASSERT_TRUE(shifted.open(QIODevice::ReadOnly));
        EXPECT_EQ(shifted.readAll(), c.shifted);
        session.dispose();
    }
}

TEST(PlayerSession, APlayerThatCannotBeMadeFailsItsSourceAndTheCompareOperations)
{
    PlayerRig rig;
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(QStringLiteral("/m/a.mkv")), PlayerRig::source(QStringLiteral("/m/b.mkv"))};
    options.controller = &rig.controller;
    auto env = rig.environment();
    // The factory throws before any player exists, so the rig's list stays empty and A() or B()
    // must not be used in this test.
    env.makePlayer = []() -> std::unique_ptr<PlayerBackend> { throw PelError(QStringLiteral("no libmpv")); };
    PlayerSession session(env, options);
    // The exception must not escape from open; it becomes a failed load state for each source.
    session.open();
    EXPECT_EQ(session.loadState(0)->phase(), PelPlayerLoadPhase::failed);
    // The viewer gets a general sentence, not the "no libmpv" text that was thrown.
    EXPECT_EQ(session.loadState(1)->errorText(), QStringLiteral("The video player could not be started."));
    EXPECT_THROW(pel::test::await(rig.controller.play()), PelError);
    EXPECT_THROW(pel::test::await(rig.controller.scrubSide(true, 10)), PelError);
    // Capturing a sync point finishes quietly without players, whereas play and scrubbing one side
    // report the failure to their caller.
    EXPECT_NO_THROW(pel::test::await(rig.controller.captureSyncPoint()));
}
