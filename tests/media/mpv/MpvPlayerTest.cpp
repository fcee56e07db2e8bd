// SPDX-License-Identifier: GPL-3.0-or-later
// The libmpv player on real clips, without a picture on screen ("vo" null, so
// the first frame is the first playback restart) and with the software video
// output the program uses.
#include "core/work/BackgroundJobGate.h"
#include "media/player/CompareFacts.h"
#include "media/player/MpvPlayer.h"
#include "media/player/PlayerSession.h"
#include "media/player/PlayingSurfaces.h"
#include "tests/media/ClipMaker.h"
#include "tests/media/NoSubtitleShift.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;

class MpvClips : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        MediaSpec spec;
        spec.seconds = 3;
        clip = makeMedia(dir->filePath(QStringLiteral("clip.mkv")), spec);
        MediaSpec audioOnly;
        audioOnly.videoCodec.clear();
        audioOnly.seconds = 2;
        sound = makeMedia(dir->filePath(QStringLiteral("sound.mka")), audioOnly);
        red = makeColourClip(dir->filePath(QStringLiteral("red.mkv")), QStringLiteral("0xC81E3C"));
        damaged = dir->write(QStringLiteral("damaged.mkv"), QByteArray(64 * 1024, '\x5a'));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static std::unique_ptr<MpvPlayer> quietPlayer(bool video = false)
    {
        MpvPlayer::Options o;
        o.videoOutput = video;
        o.audioOutput = QStringLiteral("null");
        return std::make_unique<MpvPlayer>(o);
    }

    static inline TempDir* dir = nullptr;
    static inline QString clip, sound, red, damaged;
};

namespace {

PlayerSource sourceOf(const QString& path)
{
    PlayerSource s;
    s.path = path;
    return s;
}

}  // namespace

TEST_F(MpvClips, OpensReportsDurationAndTracksSeeksPlaysAndPauses)
{
    ASSERT_FALSE(clip.isEmpty());
    auto p = quietPlayer();
    QSignalSpy first(p.get(), &PlayerBackend::firstFrame);
    PlayerTracks tracks;
    QObject::connect(p.get(), &PlayerBackend::tracksChanged, [&](const PlayerTracks& t) { tracks = t; });
    pel::test::await(p->open(sourceOf(clip), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->duration() > 0 && first.count() > 0; }, 10000));
    EXPECT_NEAR(double(p->duration()) / 1e6, 3.0, 0.1);
    EXPECT_TRUE(tracks.hasRealVideo());
    EXPECT_TRUE(tracks.hasRealAudio());
    EXPECT_FALSE(p->isPlaying());

    pel::test::await(p->seek(1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(p->position() / 1000 - 1500) <= 40; }, 10000)) << p->position();
    pel::test::await(p->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->isPlaying(); }, 5000));
    const qint64 before = p->position();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->position() > before + 200000; }, 5000));
    pel::test::await(p->pause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->isPlaying(); }, 5000));
    pel::test::await(p->setVolume(30));
    EXPECT_EQ(p->propertyText("volume").value_or(QString()).toDouble(), 30.0);
    p->dispose();
    EXPECT_THROW(pel::test::await(p->play()), PelError);
}

TEST_F(MpvClips, ScreenshotsGiveTheFramesColours)
{
    ASSERT_FALSE(red.isEmpty());
    auto p = quietPlayer();
    QSignalSpy first(p.get(), &PlayerBackend::firstFrame);
    pel::test::await(p->open(sourceOf(red), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.count() > 0; }, 10000));
    const auto bytes = pel::test::await(p->screenshot());
    ASSERT_TRUE(bytes);
    const auto image = decodeScreenshot(*bytes);
    ASSERT_TRUE(image);
    const KeyValues stats = framePixelStats(*image);
    EXPECT_EQ(stats.value(QStringLiteral("resolution")), QStringLiteral("320×240"));
    // 0xC81E3C through 4:2:0 and back: within a few steps of each channel.
    const QString avg = stats.value(QStringLiteral("avg_rgb"));
    const QStringList parts = avg.mid(1).split(QRegularExpression(QStringLiteral(" [GB]")));
    ASSERT_EQ(parts.size(), 3) << avg.toStdString();
    EXPECT_NEAR(parts[0].toInt(), 200, 4);
    EXPECT_NEAR(parts[1].toInt(), 30, 4);
    EXPECT_NEAR(parts[2].toInt(), 60, 4);
}

TEST_F(MpvClips, SoftwareVideoOutputRendersTheFirstFrame)
{
    ASSERT_FALSE(clip.isEmpty());
    auto p = quietPlayer(true);
    p->setViewSize(QSize(160, 120));
    QSignalSpy first(p.get(), &PlayerBackend::firstFrame);
    pel::test::await(p->open(sourceOf(clip), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.count() > 0; }, 10000));
    EXPECT_EQ(p->frame().size(), QSize(160, 120));
}

TEST_F(MpvClips, LoadStatesOfMissingDamagedAndSoundOnlyFiles)
{
    ASSERT_FALSE(sound.isEmpty());
    BackgroundJobGate gate;
    PlayingSurfaces playing(gate);
    struct Case {
        QString path;
        PelPlayerLoadPhase phase;
    };
    const std::vector<Case> cases = {
        {dir->filePath(QStringLiteral("missing.mkv")), PelPlayerLoadPhase::notFound},
        {damaged, PelPlayerLoadPhase::failed},
        {sound, PelPlayerLoadPhase::soundOnly},
        {clip, PelPlayerLoadPhase::showing},
    };
    for (const Case& c : cases) {
        PlayerEnvironment env(unshiftedSubtitles);
        env.makePlayer = []() { return std::unique_ptr<PlayerBackend>(quietPlayer()); };
        env.playing = &playing;
        PlayerSessionOptions options;
        options.sources = {sourceOf(c.path)};
        PlayerSession session(env, options);
        session.open();
        // The damaged file fails only once the 2 s grace has passed.
        if (c.phase == PelPlayerLoadPhase::failed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !session.loadState(0)->playerMessages().isEmpty(); }, 10000));
            EXPECT_EQ(session.loadState(0)->phase(), PelPlayerLoadPhase::loading);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.loadState(0)->phase() == c.phase; }, 10000))
            << c.path.toStdString() << " " << int(session.loadState(0)->phase());
    }
}
