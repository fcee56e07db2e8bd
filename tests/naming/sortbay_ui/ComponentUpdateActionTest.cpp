// SPDX-License-Identifier: GPL-3.0-or-later
// "Update now" of the packaged tools' offer, over a scripted updater.
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "naming/sortbay/ui/ComponentUpdateAction.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;

// Runs one install attempt per case and expects the same steps around each: the busy callback gets
// true then false, the offer is cleared once, and exactly one notice tells the outcome.
TEST(ComponentUpdateAction, TheOfferIsClearedAfterEveryAttemptAndTheOutcomeSaid)
{
    struct Case {
        const char* name;
        // An empty list means that the run ended without installing a component. It expects the
        // same warning as a thrown error.
        QStringList installed;
        bool throws;
        NoticeSeverity severity;
        const char* title;
    } cases[] = {
        {"installed", {QStringLiteral("ffmpeg")}, false, NoticeSeverity::Success, "Updated"},
        {"every component skipped", {}, false, NoticeSeverity::Warning, "Update not completed"},
        {"the download failed", {}, true, NoticeSeverity::Warning, "Update not completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        NoticeOverlay::install(&page);
        auto* notice = new QWidget(&page);
        QList<bool> installing;
        int cleared = 0;
        ComponentUpdater updater;
        // The throw happens inside a coroutine, so it is kept in the task and surfaces where the
        // task is awaited, not where the updater is called.
        updater.installComponentUpdates = [&c]() -> QCoro::Task<QStringList> {
            if (c.throws)
                throw std::runtime_error("offline");
            co_return c.installed;
        };
        updater.clearOfferedComponentUpdates = [&cleared] { ++cleared; };
        test::await(installOfferedComponentUpdates(notice, updater, [&installing](bool on) { installing << on; }));
        EXPECT_EQ(installing, QList<bool>({true, false}));
        EXPECT_EQ(cleared, 1);
        const QList<NoticeBar*> bars = NoticeOverlay::of(notice)->bars();
        // Asserted, because the lines below index the first bar.
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars[0]->severity(), c.severity);
        EXPECT_EQ(bars[0]->title(), QString::fromLatin1(c.title));
    }
}

// The notice is destroyed while the installation is under way. What follows must notice that and
// stop, although the installation itself reports ffmpeg as installed.
TEST(ComponentUpdateAction, ANoticeGoneWhileInstallingChangesNothingMore)
{
    QWidget page;
    NoticeOverlay::install(&page);
    // The pointer turns null when the widget is deleted, and a deleted child also leaves its
    // parent, so the page does not delete it a second time.
    QPointer<QWidget> notice(new QWidget(&page));
    int cleared = 0;
    ComponentUpdater updater;
    updater.installComponentUpdates = [&notice]() -> QCoro::Task<QStringList> {
        delete notice.data();
        co_return QStringList{QStringLiteral("ffmpeg")};
    };
    updater.clearOfferedComponentUpdates = [&cleared] { ++cleared; };
    QList<bool> installing;
    test::await(installOfferedComponentUpdates(notice.data(), updater, [&installing](bool on) { installing << on; }));
    // The busy callback got true but no closing false, since the widget it would reset is gone.
    EXPECT_EQ(installing, QList<bool>({true}));
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(NoticeOverlay::of(&page)->bars().isEmpty());
}

// Takes one notice through its states: hidden without an offer, telling what was updated, then
// offering an update and running it.
TEST(ComponentUpdateAction, TheNoticeTellsWhatWasUpdatedOrOffersTheUpdate)
{
    QWidget page;
    NoticeOverlay::install(&page);
    int cleared = 0;
    ComponentUpdater updater;
    // Declared ahead of the callbacks because they capture it by reference. It is set before
    // either of them can run.
    ComponentUpdateNotice* notice = nullptr;
    updater.installComponentUpdates = [&notice]() -> QCoro::Task<QStringList> {
        // While it runs, the button says so and neither button can be pressed.
        EXPECT_TRUE(notice->installing());
        EXPECT_FALSE(notice->updateButton()->isEnabled());
        EXPECT_FALSE(notice->dismissButton()->isEnabled());
        co_return QStringList{QStringLiteral("ffmpeg")};
    };
    // Clearing also empties the offer, and an empty offer is what hides the notice after Dismiss
    // and after the update.
    updater.clearOfferedComponentUpdates = [&cleared, &notice] {
        ++cleared;
        notice->setOffer({});
    };
    notice = new ComponentUpdateNotice(updater, &page);
    page.show();
    EXPECT_TRUE(notice->isHidden());

    // The first list names components already updated and the second those that can be updated.
    // With only the first filled there is nothing to start, so the update button stays hidden.
    notice->setOffer({{QStringLiteral("FFmpeg"), QStringLiteral("Tessaly")}, {}});
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->textLabel()->text(), QStringLiteral("Bundled components were updated (FFmpeg, Tessaly). The "
                                                          "update takes effect the next time you start the app."));
    EXPECT_TRUE(notice->updateButton()->isHidden());
    notice->dismissButton()->click();
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(notice->isHidden());

    notice->setOffer({{}, {QStringLiteral("FFmpeg 7.1")}});
    EXPECT_EQ(notice->textLabel()->text(),
              QStringLiteral("A security update for bundled components is available (FFmpeg 7.1)."));
    EXPECT_FALSE(notice->updateButton()->isHidden());
    test::await(notice->updateNow());
    // One clearing came from Dismiss, the second from the update.
    EXPECT_EQ(cleared, 2);
    EXPECT_TRUE(notice->isHidden());
    const QList<NoticeBar*> bars = NoticeOverlay::of(&page)->bars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->title(), QStringLiteral("Updated"));
}
