// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/media/player/PlayerRig.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;

namespace {

template <class Fn>
QString failureOf(Fn&& fn)
{
    try {
        fn();
    } catch (const PelError& e) {
        return e.toString();
    }
    return QString();
}

}  // namespace

TEST(PlayerController, UnboundGuardNamesTheActionForEveryGuardedOperation)
{
    PelPlayerController c;
    EXPECT_FALSE(c.isBound());
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> cases = {
        {"play", [&] { return c.play(); }},
        {"pause", [&] { return c.pause(); }},
        {"seek", [&] { return c.seek(1000); }},
        {"nudgeOffsetMs", [&] { return c.nudgeOffsetMs(10); }},
        {"resetOffset", [&] { return c.resetOffset(); }},
        {"scrubSide", [&] { return c.scrubSide(true, 10); }},
        {"captureSyncPoint", [&] { return c.captureSyncPoint(); }},
        {"setSubtitleTrack", [&] { return c.setSubtitleTrack(std::nullopt); }},
    };
    for (const auto& [action, call] : cases) {
        const QString text = failureOf([&] { pel::test::await(call()); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("PelPlayerController.%1 called but no surface is currently bound.")
                                        .arg(QLatin1String(action))))
            << action << " " << text.toStdString();
    }
    EXPECT_TRUE(failureOf([&] {
                    pel::test::await(c.screenshot(0));
                }).startsWith(QStringLiteral("PelPlayerController.screenshot called but no surface")));
    EXPECT_EQ(failureOf([&] { pel::test::await(c.setOffsetMs(5)); }),
              QStringLiteral("PelPlayerController.setOffsetMs called before the surface bound. Wait for the widget to "
                             "mount before driving the controller."));
    // Unbound, a subtitle offset does nothing and raises nothing.
    EXPECT_NO_THROW(pel::test::await(c.setSubtitleOffset(1.5)));
}

TEST(PlayerController, NotifiesOnlyOnRealChanges)
{
    PelPlayerController c;
    int notices = 0;
    QObject::connect(&c, &PelPlayerController::changed, [&] { ++notices; });
    c.setOffsetMsValue(0);
    EXPECT_EQ(notices, 0);
    c.setOffsetMsValue(250);
    EXPECT_EQ(notices, 1);
    c.setOffsetMsValue(250);
    c.setPlaying(false);
    c.setPosition(0);
    EXPECT_EQ(notices, 1);
    c.setPosition(5);
    c.setDurationB(7);
    EXPECT_EQ(notices, 3);
}

TEST(PlayerController, BindsOnOpenAndUnbindsOnDispose)
{
    PlayerRig rig;
    player::PlayerSessionOptions options;
    options.sources = {PlayerRig::source(QStringLiteral("/m/a.mkv"))};
    options.controller = &rig.controller;
    auto session = std::make_unique<PlayerSession>(rig.environment(), options);
    // Made but not opened: play fails with the unbound text.
    EXPECT_TRUE(failureOf([&] { pel::test::await(rig.controller.play()); }).contains(QLatin1String(".play called")));
    session->open();
    EXPECT_TRUE(rig.controller.isBound());
    const auto& ops = rig.controller.operationSlots();
    EXPECT_FALSE(ops.nudgeOffsetMs || ops.captureSyncPoint || ops.resetOffset || ops.scrubSide);
    EXPECT_TRUE(ops.setOffsetMs && ops.screenshot && ops.setSubtitleOffset);
    // A compare-only operation on one source passes the guard and fails.
    EXPECT_FALSE(failureOf([&] { pel::test::await(rig.controller.nudgeOffsetMs(10)); }).isEmpty());
    session->dispose();
    EXPECT_FALSE(rig.controller.isBound());
    EXPECT_TRUE(failureOf([&] { pel::test::await(rig.controller.pause()); }).contains(QLatin1String(".pause called")));
}

TEST(PlayerController, SecondSurfaceReplacesTheFirstAndEitherDisposalUnbinds)
{
    PlayerRig rig;
    rig.open({PlayerRig::source(QStringLiteral("/m/a.mkv"))});
    auto first = std::move(rig.session);
    rig.open({PlayerRig::source(QStringLiteral("/m/b.mkv"))});
    pel::test::await(rig.controller.play());
    EXPECT_TRUE(rig.players[0]->calls.isEmpty());
    EXPECT_EQ(rig.players[1]->calls, QStringList{QStringLiteral("play")});
    first->dispose();
    EXPECT_FALSE(rig.controller.isBound());
}

TEST(PlayerController, OneSourceSeekAndScreenshot)
{
    PlayerRig rig;
    rig.open({PlayerRig::source(QStringLiteral("/m/a.mkv"))});
    FakePlayer& p = rig.A();
    const std::vector<std::pair<qint64, QString>> seeks = {{-5'000'000, QStringLiteral("seek 0")},
                                                           {1'234'999, QStringLiteral("seek 1234")},
                                                           {0, QStringLiteral("seek 0")}};
    for (const auto& [us, call] : seeks) {
        pel::test::await(rig.controller.seek(us));
        EXPECT_EQ(p.take(), QStringList{call}) << us;
    }
    p.shot = QByteArray("img");
    p.setPlaying(true);
    EXPECT_EQ(pel::test::await(rig.controller.screenshot(0)), std::optional<QByteArray>("img"));
    EXPECT_TRUE(p.playingState) << "a screenshot leaves playback alone";
    try {
        pel::test::await(rig.controller.screenshot(1));
        FAIL() << "index 1 of one source";
    } catch (const PlayerRangeError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("sourceIndex"));
    }
}

TEST(PlayerController, TwoSourceScreenshotIndexTwoIsOutOfRange)
{
    PlayerRig rig;
    rig.openPair();
    EXPECT_THROW(pel::test::await(rig.controller.screenshot(2)), PlayerRangeError);
    EXPECT_THROW(pel::test::await(rig.controller.screenshot(-1)), PlayerRangeError);
    EXPECT_NO_THROW(pel::test::await(rig.controller.screenshot(1)));
}
