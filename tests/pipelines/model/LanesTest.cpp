// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/model/PipelineLanes.h"

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

using namespace pel;

namespace {

// Tests the queues that limit how many steps of a kind run at once, and the saved limits behind
// them. start() launches ask(), which waits in acquire() and records positions, slot or
// cancellation in a shared Request. Waiters resume from the event loop, so a test changes
// something, calls settle() and then reads the Request. A slot has to be released before the next
// waiter gets it.
const QString kT = QStringLiteral("transcode");

// One step asking for a slot: what it was told while waiting and how its wait ended.
struct Request {
    QList<int> positions;
    std::shared_ptr<LaneSlot> slot;
    bool cancelled = false;
    bool done = false;
    QString failure;
    RunCancelToken token;
};

// Takes the request and strings by value because the coroutine outlives the call that started it.
// The lanes are held by reference and must outlive each wait.
QCoro::Task<> ask(PipelineLanes& lanes, QString kind, std::shared_ptr<Request> r, QString label)
{
    try {
        // A local std::function: a lambda converted on the way into an awaited
        // call is destroyed twice by GCC 12.
        const std::function<void(int)> onWaiting = [r](int p) { r->positions << p; };
        r->slot = co_await lanes.acquire(kind, &r->token, label, onWaiting);
    } catch (const LaneWaitCancelled&) {
        r->cancelled = true;
    } catch (const std::exception& e) {
        r->failure = QString::fromUtf8(e.what());
    }
    // Set on every handled outcome, so a request that is not done is still queued.
    r->done = true;
}

// The task is not awaited. It runs at once up to its first suspension, so queue order is the order
// of the start() calls.
std::shared_ptr<Request> start(PipelineLanes& lanes, const QString& label, const QString& kind = kT)
{
    auto r = std::make_shared<Request>();
    ask(lanes, kind, r, label);
    return r;
}

// Several passes, because handling one event may post another.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(Lanes, FirstComeFirstServed)
{
    PipelineLanes lanes;
    int changes = 0;
    QObject::connect(&lanes, &PipelineLanes::changed, [&] { ++changes; });
    auto a = start(lanes, "a.mkv");
    auto b = start(lanes, "b.mkv");
    auto c = start(lanes, "c.mkv");
    settle();
    ASSERT_TRUE(a->slot);
    EXPECT_TRUE(a->positions.isEmpty());
    EXPECT_FALSE(b->done);
    // Position 0 means next in line. b hears 0 when it queues and again once c has joined behind
    // it, while c hears 1.
    EXPECT_EQ(b->positions, (QList<int>{0, 0}));
    EXPECT_EQ(c->positions, (QList<int>{1}));
    EXPECT_EQ(lanes.waitingLabels(kT), (QStringList{"b.mkv", "c.mkv"}));
    EXPECT_EQ(changes, 3);

    a->slot->release();
    a->slot->release();  // a second call does nothing
    settle();
    ASSERT_TRUE(b->slot);
    // With b out of the queue, c moves from 1 to 0.
    EXPECT_EQ(c->positions, (QList<int>{1, 0}));
    EXPECT_EQ(lanes.runningLabels(kT), (QStringList{"b.mkv"}));
    b->slot->release();
    settle();
    ASSERT_TRUE(c->slot);
    c->slot->release();
    EXPECT_TRUE(lanes.laneFor(kT).running.isEmpty());
    EXPECT_TRUE(lanes.laneFor(kT).waiting.isEmpty());
}

// Leaving the middle of the queue moves those behind forward, and the next free slot goes past the
// cancelled request to c.
TEST(Lanes, CancelWhileWaiting)
{
    PipelineLanes lanes;
    auto a = start(lanes, "a");
    auto b = start(lanes, "b");
    auto c = start(lanes, "c");
    b->token.cancel();
    settle();
    EXPECT_TRUE(b->cancelled);
    EXPECT_EQ(c->positions.last(), 0);
    EXPECT_EQ(lanes.waitingLabels(kT), (QStringList{"c"}));
    a->slot->release();
    settle();
    EXPECT_TRUE(c->slot);
}

// The grant and the cancellation both happen before b resumes. acquire() must therefore look at
// the token again on resuming and pass the slot on, or the lane would stay occupied by a run that
// has ended.
TEST(Lanes, GrantToACancelledRunIsGivenBack)
{
    PipelineLanes lanes;
    auto a = start(lanes, "a");
    auto b = start(lanes, "b");
    auto c = start(lanes, "c");
    a->slot->release();  // b's wait completes now, but b has not resumed yet
    b->token.cancel();
    settle();
    EXPECT_TRUE(b->cancelled);
    EXPECT_FALSE(b->slot);
    EXPECT_TRUE(c->slot);
    EXPECT_EQ(lanes.runningLabels(kT), (QStringList{"c"}));
}

TEST(Lanes, CancelledTokenNeverQueues)
{
    PipelineLanes lanes;
    auto a = std::make_shared<Request>();
    a->token.cancel();
    ask(lanes, kT, a, "a");
    // No settle() is needed: the wait is refused before the coroutine ever suspends.
    EXPECT_TRUE(a->done);
    EXPECT_TRUE(a->cancelled);
    EXPECT_TRUE(lanes.laneFor(kT).running.isEmpty());
}

TEST(Lanes, RaisingAndLoweringLimits)
{
    PipelineLanes lanes;
    auto a = start(lanes, "a");
    auto b = start(lanes, "b");
    auto c = start(lanes, "c");
    lanes.setLaneLimit(kT, 3);
    settle();
    EXPECT_TRUE(b->slot);
    EXPECT_TRUE(c->slot);
    // Lowering the limit takes no slot away. Three keep running, and d has to wait until the count
    // falls below 1, which takes all three releases.
    lanes.setLaneLimit(kT, 1);
    auto d = start(lanes, "d");
    settle();
    EXPECT_EQ(lanes.runningLabels(kT).size(), 3);
    a->slot->release();
    settle();
    EXPECT_FALSE(d->done);
    b->slot->release();
    settle();
    EXPECT_FALSE(d->done);
    c->slot->release();
    settle();
    EXPECT_TRUE(d->slot);
}

TEST(Lanes, LimitsAreKeptInRange)
{
    PipelineLanes lanes;
    struct Case {
        const char* kind;
        int asked, stored;
    };
    // Requests outside the range are clamped, to 1 to 4 for transcode and 1 to 2 for
    // subtitle_generate.
    const Case cases[] = {{"transcode", 9, 4},
                          {"subtitle_generate", 5, 2},
                          {"transcode", 0, 1},
                          {"subtitle_generate", -3, 1},
                          {"transcode", 2, 2}};
    for (const Case& c : cases) {
        lanes.setLaneLimit(QString::fromLatin1(c.kind), c.asked);
        EXPECT_EQ(lanes.limitOf(QString::fromLatin1(c.kind)), c.stored) << c.kind << c.asked;
    }
    lanes.setFilesAtOnce(20);
    EXPECT_EQ(lanes.filesAtOnce(), 8);
    lanes.setFilesAtOnce(0);
    EXPECT_EQ(lanes.filesAtOnce(), 1);
    try {
        lanes.laneFor("lookup");
        // Reached only if laneFor accepts a kind that has no lane.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "kind: has no lane");
    }
    EXPECT_TRUE(needsLane("transcode"));
    EXPECT_TRUE(needsLane("subtitle_generate"));
    EXPECT_FALSE(needsLane("subtitle_translate"));
}

// A callback that throws must not cost the step its place: c still queues behind it at position 1,
// and the thrower gets the slot when a releases it.
TEST(Lanes, ThrowingWaitingCallbackIsLogged)
{
    PipelineLanes lanes;
    auto a = start(lanes, "a");
    auto thrower = std::make_shared<Request>();
    // The lambda captures nothing because its closure dies at the end of this statement while the
    // coroutine goes on; what it needs comes in as parameters.
    [](PipelineLanes& l, std::shared_ptr<Request> r) -> QCoro::Task<> {
        const std::function<void(int)> onWaiting = [](int) { throw std::runtime_error("boom"); };
        const QString label = QStringLiteral("t");
        r->slot = co_await l.acquire(kT, &r->token, label, onWaiting);
    }(lanes, thrower);
    auto c = start(lanes, "c");
    EXPECT_EQ(c->positions, (QList<int>{1}));
    a->slot->release();
    settle();
    ASSERT_TRUE(thrower->slot);
    // Hand the lane on until nobody waits, so no waiter outlives this test.
    thrower->slot->release();
    settle();
    ASSERT_TRUE(c->slot);
    c->slot->release();
    EXPECT_TRUE(lanes.laneFor(kT).waiting.isEmpty());
    EXPECT_TRUE(lanes.laneFor(kT).running.isEmpty());
}

TEST(LaneLimits, SavedValuesAndProvider)
{
    MemoryPreferences prefs;
    const PipelineLaneLimits limits(prefs);
    EXPECT_EQ(limits.filesAtOnce(), 3);
    EXPECT_EQ(limits.transcodesAtOnce(), 1);
    EXPECT_EQ(limits.subtitleGenerationsAtOnce(), 1);
    prefs.values.insert("workflow_transcodes_at_once", qint64(7));
    prefs.values.insert("workflow_subtitle_generations_at_once", qint64(0));
    prefs.values.insert("workflow_concurrency_cap", qint64(5));
    // The same limits object now gives new values, so preferences are read on each call. The saved
    // 7 and 0 are clamped to 4 and 1.
    EXPECT_EQ(limits.transcodesAtOnce(), 4);
    EXPECT_EQ(limits.subtitleGenerationsAtOnce(), 1);

    QList<int> applied;
    auto lanes = createPipelineLanes(&prefs, [&](int n) { applied << n; });
    EXPECT_EQ(lanes->filesAtOnce(), 5);
    EXPECT_EQ(lanes->limitOf("transcode"), 4);
    // The callback hears transcode limits only: 1, then the saved value as 4. The subtitle change
    // below adds nothing.
    EXPECT_EQ(applied, (QList<int>{1, 4}));
    lanes->setLaneLimit("subtitle_generate", 2);
    lanes->setLaneLimit("transcode", 2);
    EXPECT_EQ(applied, (QList<int>{1, 4, 2}));

    PipelineLaneLimits writer(prefs);
    QCoro::waitFor(writer.setTranscodesAtOnce(9));
    // Writing clamps before storing, so 9 is saved as 4.
    EXPECT_EQ(IntPreference("workflow_transcodes_at_once").stored(prefs), 4);
    QCoro::waitFor(writer.setFilesAtOnce(-1));
    EXPECT_EQ(IntPreference("workflow_concurrency_cap").stored(prefs), 1);

    // Neither preferences nor a callback is required; the default of 3 files applies.
    auto withoutPrefs = createPipelineLanes(nullptr, {});
    EXPECT_EQ(withoutPrefs->filesAtOnce(), 3);
}

// A step stopped in its lane's queue says which slot it waited for and is caught as the one stop type.
TEST(PipelineLanes, AStopWhileWaitingNamesTheSlot)
{
    const struct {
        const char* kind;
        const char* text;
    } cases[] = {
        {"transcode", "Stopped while waiting for a transcode slot."},
        {"subtitle_generate", "Stopped while waiting for a subtitle generation slot."},
        {"regex_rename", "Stopped while waiting for a free slot."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaneWaitCancelled(c.kind).toString().toStdString(), c.text);
        EXPECT_STREQ(LaneWaitCancelled(c.kind).what(), c.text);
    }
    // Code that catches Cancelled also handles a stop in the queue.
    EXPECT_THROW(throw LaneWaitCancelled("transcode"), Cancelled);
}
