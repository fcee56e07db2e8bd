// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "security/notify/InAppNotices.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;
using E = NotificationEvent;

// Checks how notification events become in-app notices. Two table tests run inAppNoticeText over
// parsed JSON details and compare the title, body and error flag. The fixture tests then drive an
// InAppNoticeCenter with preferences held in memory and a hand-driven timer board, so a notice
// runs out only when a test calls fire. The center numbers its notices n1, n2 and so on in the
// order they are made, and the same ids are the keys of the timers. The last test runs the real Qt
// timers briefly.
TEST(InAppNoticeTexts, PerEvent)
{
    // The flag can depend on the details as well as on the event: backgroundJobFinished is an
    // error only when the details carry an error text, which then takes the place of the summary
    // ("boom", not "ok").
    struct Case {
        E event;
        const char* details;
        const char* title;
        // No value and an empty string are different results. A count of the wrong kind ("3" as
        // text) leaves the body out, while a library scan without details gives an empty body.
        std::optional<const char*> body;
        bool error;
    } cases[] = {
        {E::renameBatchComplete, R"({"count":3})", "Rename batch finished", "3 files", false},
        {E::renameBatchComplete, R"({"count":1})", "Rename batch finished", "1 file", false},
        {E::renameBatchComplete, R"({"count":"3"})", "Rename batch finished", std::nullopt, false},
        {E::renameError, R"({"file":"/a/b/c.mkv","error":"disk full"})", "Rename failed", "c.mkv", true},
        {E::renameError, R"({"error":"disk full"})", "Rename failed", "disk full", true},
        {E::renameError, R"({})", "Rename failed", std::nullopt, true},
        {E::enrichmentFailed, R"({"file":"C:\\x\\y.mkv"})", "Lookup failed", "y.mkv", true},
        {E::watchfolderStarted, R"({"folder":"/in/box"})", "Watch folder started", "box", false},
        {E::watchfolderComplete, R"({"count":0})", "Watch folder finished", "0 files", false},
        {E::storageTierThreshold, R"({"tier":"Archive"})", "Storage threshold reached", "Archive", false},
        {E::integrityFlagged, R"({"count":2})", "Integrity check flagged files", "2 files", true},
        {E::integrityFlagged, R"({"flagged":3,"checked":40,"purged":1})", "Integrity check flagged files", "3 files",
         true},
        {E::integrityFlagged, R"({"flagged":1,"checked":1,"purged":0})", "Integrity check flagged files", "1 file",
         true},
        {E::duplicateDetected, R"({"newSinceLastScan":3})", "Duplicates found", "3 new groups of duplicates", false},
        {E::duplicateDetected, R"({"newSinceLastScan":1})", "Duplicates found", "1 new group of duplicates", false},
        {E::duplicateDetected, R"({"newSinceLastScan":0})", "Duplicates found", std::nullopt, false},
        {E::libraryScanComplete, R"({"found":1,"root":"/mnt/media/Movies"})", "Library scan finished",
         "1 new item in Movies", false},
        {E::libraryScanComplete, R"({"found":0})", "Library scan finished", "0 new items", false},
        {E::libraryScanComplete, R"({"found":28,"root":"/mnt/media/Films","skipped":1})", "Library scan finished",
         "28 new items in Films; 1 file left out: not valid UTF-8 names. See Cleanup → Unreadable files.", false},
        {E::libraryScanComplete, R"({})", "Library scan finished", "", false},
        {E::bingeDetected, R"({"show":"Show"})", "Binge detected", "Show", false},
        {E::modelDownloadComplete, R"({"model":"base.en"})", "Model download finished", "base.en", false},
        {E::subtitleGenerationComplete, R"({"file":"/v/a.mkv"})", "Subtitle generation finished", "a.mkv", false},
        {E::transcodeComplete, R"({"file":"/v/a.mkv","kind":"trackSurgery"})", "Dazev Avezizi finished", "a.mkv",
         false},
        {E::transcodeComplete, R"({"file":"/v/a.mkv"})", "Transcode finished", "a.mkv", false},
        {E::backgroundJobFinished, R"({"title":"Cleanup","summary":"3 removed"})", "Cleanup", "3 removed", false},
        {E::backgroundJobFinished, R"({"summary":"ok","error":"boom"})", "Background job finished", "boom", true},
        {E::backgroundJobFinished, R"({})", "Background job finished", "", false},
    };
    for (const Case& c : cases) {
        const InAppNoticeText t = inAppNoticeText(c.event, Json::parse(c.details));
        // The expected texts hold characters outside ASCII, such as the arrow in the scan notice,
        // so they are read as UTF-8. A missing body must stay missing here, or it would compare
        // equal to an empty one.
        const std::optional<QString> body = c.body ? std::optional<QString>(QString::fromUtf8(*c.body)) : std::nullopt;
        EXPECT_EQ(t, (InAppNoticeText{QString::fromUtf8(c.title), body, c.error})) << c.details;
    }
}

TEST(InAppNoticeTexts, StorageHealth)
{
    // A missing state reads as unreachable. A single folder is named in the title, with its reason
    // as the body; several are counted in the title and listed in the body, three at most: five
    // folders give "/1, /2, /3 and 2 more".
    struct Case {
        const char* details;
        const char* title;
        std::optional<const char*> body;
        bool error;
    } cases[] = {
        {R"({"state":"back","folders":["/mnt/a"]})", "/mnt/a is back", "PEL can reach it again.", false},
        {R"({"state":"back","folders":["/a","/b"]})", "2 folders are back", "/a, /b", false},
        {R"({"state":"back"})", "0 folders are back", "", false},
        {R"({"folders":["/mnt/a"],"reasons":["Drive not connected"]})", "Can't reach /mnt/a", "Drive not connected.",
         true},
        {R"({"state":"unreachable","folders":["/mnt/a"]})", "Can't reach /mnt/a", std::nullopt, true},
        {R"({"folders":["/1","/2","/3","/4","/5"]})", "5 folders can't be reached", "/1, /2, /3 and 2 more", true},
        {R"({"folders":[7]})", "Can't reach 7", std::nullopt, true},
        {R"({})", "0 folders can't be reached", "", true},
    };
    for (const Case& c : cases) {
        // The event is the same for folders that went and folders that came back; the state in the
        // details decides the wording and the error flag.
        const InAppNoticeText t = inAppNoticeText(E::storageUnreachable, Json::parse(c.details));
        const std::optional<QString> body = c.body ? std::optional<QString>(QString::fromUtf8(*c.body)) : std::nullopt;
        EXPECT_EQ(t, (InAppNoticeText{QString::fromUtf8(c.title), body, c.error})) << c.details;
    }
}

// Each test gets a fresh fixture, so ids start again at n1. The preferences and the board are
// declared before the center because it is built from them, and its timers write into the board's
// map through a pointer.
class NoticeCenterTest : public ::testing::Test {
protected:
    // Waits for the center's task and returns whether a notice was made; false means the
    // preferences silenced the event.
    bool post(E event, const QString& title, bool error = false)
    {
        return await(center.post(event, title, std::nullopt, error));
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const InAppNotice& n : center.shown())
            ids << n.id;
        return ids;
    }
    MemoryPreferences prefs;
    TimerBoard timers;
    InAppNoticeCenter center{prefs, timers.make()};
};

TEST_F(NoticeCenterTest, ThreeShownNewestFirstTheRestQueuedUntilTimersRunOut)
{
    QSignalSpy changed(&center, &InAppNoticeCenter::changed);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(post(E::renameBatchComplete, QStringLiteral("t%1").arg(i)));
    // All three places are taken when n4 arrives, so it waits in the queue and the shown list
    // stays as it was.
    EXPECT_EQ(shownIds(), (QStringList{"n3", "n2", "n1"}));
    ASSERT_EQ(center.queued().size(), 1);
    EXPECT_FALSE(timers.isRunning("n4"));  // a queued notice has no timer
    // Queueing is also a change: three notices shown and one queued give four signals.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(timers.running.at("n1").delay, std::chrono::milliseconds(5000));

    // The board forgets the timer before it runs the callback. The center then drops n1 and moves
    // n4 up as the newest, and starts its five seconds only now.
    timers.fire("n1");
    EXPECT_EQ(shownIds(), (QStringList{"n4", "n3", "n2"}));
    EXPECT_TRUE(timers.isRunning("n4"));
    EXPECT_TRUE(center.queued().isEmpty());
    // Removing n1 and showing n4 is reported as one change, so the count goes from 4 to 5.
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(NoticeCenterTest, ErrorsStayHoverHoldsAndQueuedDismissIsSilent)
{
    post(E::renameError, "bad", true);
    EXPECT_FALSE(timers.isRunning("n1"));
    post(E::renameBatchComplete, "ok");
    center.pauseAutoDismiss("n2");
    EXPECT_FALSE(timers.isRunning("n2"));
    center.resumeAutoDismiss("n2");
    EXPECT_TRUE(timers.isRunning("n2"));
    // Pausing and resuming must not give an error notice the timer it never had.
    center.pauseAutoDismiss("n1");
    center.resumeAutoDismiss("n1");
    EXPECT_FALSE(timers.isRunning("n1"));  // an error notice never restarts

    // The error n1 and the notices n2 and n3 fill the three places, so n4 is queued.
    post(E::renameBatchComplete, "3");
    post(E::renameBatchComplete, "4");
    QSignalSpy changed(&center, &InAppNoticeCenter::changed);
    // Neither a queued id nor an unknown one is dismissed. The queue still holds n4 afterwards,
    // and no signal is sent.
    center.dismiss("n4");  // only queued
    center.dismiss("n99");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(center.queued().size(), 1);
    center.dismiss("n1");
    EXPECT_EQ(shownIds(), (QStringList{"n4", "n3", "n2"}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(NoticeCenterTest, SwitchesSilencePosts)
{
    // With nothing stored, these two events are off, unlike the rename events used in the other
    // tests.
    EXPECT_FALSE(post(E::bingeDetected, "b"));
    EXPECT_FALSE(post(E::storageTierThreshold, "s"));
    // The key is the prefix followed by the event's name. The center already exists here, so the
    // value has to be read when a notice is posted.
    prefs.values.insert("in_app_notice_bingeDetected", true);
    EXPECT_TRUE(post(E::bingeDetected, "b"));
    prefs.values.insert("in_app_notice_renameBatchComplete", false);
    EXPECT_FALSE(post(E::renameBatchComplete, "r"));
    prefs.values.insert("in_app_notices_enabled", false);
    // The general switch wins over the single ones: bingeDetected is still switched on under its
    // own key, yet it is refused too.
    for (E e : enumValues<E>())
        EXPECT_FALSE(post(e, "x"));
    // A value of another kind reads as the default.
    prefs.values.insert("in_app_notices_enabled", QStringLiteral("yes"));
    EXPECT_TRUE(post(E::renameError, "e"));
    EXPECT_EQ(center.shown().first().id, "n2");  // ids count only notices that were made
}

TEST_F(NoticeCenterTest, RemovingMatchingNoticesRefillsOnce)
{
    post(E::storageUnreachable, "a", true);
    post(E::storageUnreachable, "b", true);
    post(E::renameBatchComplete, "c");
    post(E::renameBatchComplete, "d");
    post(E::storageUnreachable, "e", true);
    QSignalSpy changed(&center, &InAppNoticeCenter::changed);
    // Shown are n1, n2 and n3, queued are n4 and n5. The filter takes n1 and n2 from the places
    // and n5 from the queue, then n4 moves up. All of it makes one signal.
    center.removeMatching([](const InAppNotice& n) { return n.event == E::storageUnreachable; });
    EXPECT_EQ(shownIds(), (QStringList{"n4", "n3"}));
    EXPECT_TRUE(center.queued().isEmpty());
    EXPECT_TRUE(timers.isRunning("n4"));
    EXPECT_EQ(changed.count(), 1);
    // A filter that matches nothing must stay silent, so the count remains 1.
    center.removeMatching([](const InAppNotice&) { return false; });
    EXPECT_EQ(changed.count(), 1);
}

// The center asks for five seconds (checked on the fake timers above); the
// Qt timers themselves are checked on a short delay.
TEST(InAppNoticeTimers, QtTimersFireAfterTheirTime)
{
    const std::unique_ptr<NoticeTimers> timers = makeQtNoticeTimers();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> fired;
    timers->start(QStringLiteral("n1"), std::chrono::milliseconds(50), [&] { fired << clock.elapsed(); });
    // The macro runs the event loop while it waits, which the Qt timer needs in order to fire.
    QTRY_COMPARE(fired.size(), 1);
    // A busy machine can make the timer late but it must not be early, so only the lower bound is
    // checked.
    EXPECT_GE(fired.first(), 50);
}
