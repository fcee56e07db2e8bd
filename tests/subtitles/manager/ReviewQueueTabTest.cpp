// SPDX-License-Identifier: GPL-3.0-or-later
// The review queue tab over a real database with scripted decisions: the
// pending list in id order, the card texts, the decision notices and the
// page opening on the queue when items wait.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "subtitles/manager/ui/ReviewQueueTab.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the review queue from its card texts up to the whole page. The first test calls the text
// functions directly, the second drives a tab whose approve and reject callbacks only record the
// call and return a canned result, and the third opens the full screen with and without a waiting
// item. Since the callbacks leave the database alone, a row stays listed after a decision until
// the test itself changes its status. reviewItem builds the records and noticeTitles reads back
// what the user was told.
db::SubtitleReviewItem reviewItem(const QString& name, const QString& status = QStringLiteral("Pending"))
{
    db::SubtitleReviewItem item;
    item.videoPath = QStringLiteral("/m/") + name;
    item.videoFileName = name;
    item.subtitleContent = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    item.format = QStringLiteral("srt");
    item.language = QStringLiteral("en");
    item.status = status;
    return item;
}

// Collects the titles of the notices now on show. The overlay pointer can be null, in which case
// the list is empty and a contains() check simply fails.
QStringList noticeTitles(const ReviewQueueTab& tab)
{
    QStringList out;
    if (NoticeOverlay* overlay = tab.notices().overlay())
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
    return out;
}

TEST(ReviewQueueTab, CardTextsAndDecisionNotices)
{
    db::SubtitleReviewItem item = reviewItem("film.mkv");
    item.language = QStringLiteral("unknown");
    item.providerFileId = QStringLiteral("tessaly:film.srt|sha256=") + QString(64, u'0');
    // The half second is there to be dropped: 14:03:09.500 must print as 14:03:09.
    item.downloadedAt = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9, 500));
    EXPECT_EQ(reviewItemInfoLine(item),
              "Language: detected from the audio  |  Format: srt  |  Generated: 2024-05-01 14:03:09");
    // Clearing the provider id turns "Generated" into "Downloaded", and clearing the date leaves a
    // question mark in its place.
    item.providerFileId.reset();
    item.downloadedAt.reset();
    item.language = QStringLiteral("de");
    EXPECT_EQ(reviewItemInfoLine(item), "Language: de  |  Format: srt  |  Downloaded: ?");

    // Three lengths, three outcomes: 600 characters give no preview, 300 are cut to 200, and a
    // short text comes back whole.
    EXPECT_FALSE(reviewItemPreview(QString(600, u'x')));
    EXPECT_EQ(reviewItemPreview(QString(300, u'x'))->size(), 200);
    EXPECT_EQ(reviewItemPreview(QStringLiteral("short")), "short");

    // One approval outcome and the notice it must produce. textStart holds only the beginning of
    // the text, and an empty one means the notice must have no text at all.
    struct Case {
        std::optional<SubtitleApprovalResult> result;
        NoticeSeverity severity;
        const char* title;
        const char* textStart;
    };
    // The first result field is the kept file, of which the title shows just the name:
    // /m/ep.en.srt becomes ep.en.srt. The second is the backup path. The two flags then choose
    // between the wordings for a file that changed after generation; with both false, a backup
    // means the user's edits replaced the file.
    const Case cases[] = {
        {std::nullopt, NoticeSeverity::Info, "That subtitle is no longer in the review queue", ""},
        {SubtitleApprovalResult{"/m/ep.en.srt", std::nullopt, true, false}, NoticeSeverity::Success,
         "Subtitle kept: ep.en.srt", "The file had been changed since it was generated, and nothing"},
        {SubtitleApprovalResult{"/m/ep.en.srt", std::nullopt, false, false}, NoticeSeverity::Success,
         "Subtitle kept: ep.en.srt", ""},
        {SubtitleApprovalResult{"/m/ep.en.srt", "/m/ep.en.srt.bak", false, true}, NoticeSeverity::Success,
         "Subtitle kept: ep.en.srt", "The file had been changed since it was generated. The reviewed version"},
        {SubtitleApprovalResult{"/m/ep.en.srt", "/m/ep.en.srt.bak", false, false}, NoticeSeverity::Success,
         "Subtitle kept: ep.en.srt",
         "Your edits replaced the generated file. The version before them is kept as \"ep.en.srt.bak\""},
    };
    for (const Case& c : cases) {
        const ReviewDecisionNotice n = reviewDecisionNotice(c.result);
        EXPECT_EQ(n.severity, c.severity) << c.title;
        EXPECT_EQ(n.title, QString::fromUtf8(c.title));
        // An empty start needs its own branch, because startsWith is true for an empty string and
        // would let any text pass.
        if (QByteArray(c.textStart).isEmpty())
            EXPECT_TRUE(n.text.isEmpty()) << n.text.toStdString();
        else
            EXPECT_TRUE(n.text.startsWith(QString::fromUtf8(c.textStart))) << n.text.toStdString();
    }
}

TEST(ReviewQueueTab, ListsPendingItemsAndDecides)
{
    dbtest::StartupDatabase database;
    // Saved first but named b.mkv, while the later item is a.mkv, so an order by name would differ
    // from the order by id.
    db::SubtitleReviewItem a = reviewItem("b.mkv");
    db::SubtitleReviewItem done = reviewItem("done.mkv", QStringLiteral("Approved"));
    db::SubtitleReviewItem b = reviewItem("a.mkv");
    const qint64 first = test::await(database->saveRecord(a, db::InsertMode::Plain));
    test::await(database->saveRecord(done, db::InsertMode::Plain));
    test::await(database->saveRecord(b, db::InsertMode::Plain));

    MemoryPreferences preferences;
    // Stored before the tab exists; the approve callback must later receive this server name.
    test::await(TextPreference("vtb_target_server").store(preferences, QStringLiteral("Kodi")));
    QList<std::pair<qint64, QString>> approvals;
    QList<qint64> rejections;
    ReviewQueueLinks links;
    links.preferences = &preferences;
    // Records the arguments and reports success without changing the database, so the approved row
    // is still there for the reject step below.
    links.approve = [&](qint64 id, QString server) -> QCoro::Task<std::optional<SubtitleApprovalResult>> {
        approvals << std::pair(id, server);
        co_return SubtitleApprovalResult{QStringLiteral("/m/b.en.srt"), std::nullopt, false, false};
    };
    links.reject = [&](qint64 id) -> QCoro::Task<SubtitleRejectionResult> {
        rejections << id;
        // A negative id stands for a failing file move, so one callback serves both the success
        // and the error path.
        if (id < 0)
            throw PelError(QStringLiteral("read-only folder"));
        co_return SubtitleRejectionResult{QStringLiteral("/m/b.en.srt"), QStringLiteral("/t/b.en.srt")};
    };
    ReviewQueueTab tab(*database, links);
    tab.show();
    // Three records were saved, but the approved one must not be listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.model()->rowCount() == 2; }, 5000));
    EXPECT_EQ(tab.model()->rows()[0].videoFileName, "b.mkv");  // id order
    EXPECT_EQ(tab.model()->rows()[1].videoFileName, "a.mkv");
    EXPECT_FALSE(tab.editButton()->isVisible());  // no editor given
    EXPECT_TRUE(tab.approveButton()->isEnabled());

    // No row has been picked by the test, and the click must still act on the first one.
    tab.approveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !approvals.isEmpty(); }, 5000));
    EXPECT_EQ(approvals.front(), std::pair(first, QStringLiteral("Kodi")));
    // Waited for separately, since the callback records the approval before the tab has its result
    // to announce.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noticeTitles(tab).contains("Subtitle kept: b.en.srt"); }, 5000));

    test::await(tab.rejectItem(tab.model()->rows()[0]));
    EXPECT_TRUE(noticeTitles(tab).contains("Subtitle rejected"));
    db::SubtitleReviewItem broken = reviewItem("x.mkv");
    // This item was not saved and is not in the list. Its negative id makes the scripted callback
    // throw, and the tab must turn that into a notice rather than let the exception out.
    broken.id = -5;
    test::await(tab.rejectItem(broken));
    EXPECT_TRUE(noticeTitles(tab).contains("Could not move the generated subtitle to the trash"));

    // Decided rows leave the list by themselves.
    db::SubtitleReviewItemsCompanion decided;
    decided.status = QStringLiteral("Rejected");
    // Changes the stored status behind the tab's back. The row count must fall from 2 to 1 without
    // any call to the tab.
    test::await(database->updateCompanionById(decided, first));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.model()->rowCount() == 1; }, 5000));
}

TEST(ReviewQueueTab, ThePageOpensOnTheQueueWhenItemsWait)
{
    for (const bool waiting : {false, true}) {
        dbtest::StartupDatabase database;
        if (waiting) {
            db::SubtitleReviewItem item = reviewItem("film.mkv");
            test::await(database->saveRecord(item, db::InsertMode::Plain));
        }
        SubtitleManagerLinks links;
        links.database = database.database.get();
        SubtitleManagerScreen screen(links);
        screen.show();
        ReviewQueueTab* tab = screen.reviewQueueTab();
        // The row count alone would not do for the empty case, as it is zero before loading too;
        // loaded() tells the two apart.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tab->loaded() && tab->model()->rowCount() == (waiting ? 1 : 0); }, 5000));
        // Lets queued work finish, so the page has settled on its opening tab before the buttons
        // are read.
        test::drainPendingWork();
        EXPECT_EQ(screen.tabButtons()[0]->isChecked(), waiting);
        EXPECT_EQ(screen.tabButtons()[1]->isChecked(), !waiting);  // Audio sync
        EXPECT_EQ(screen.tabButtons()[0]->text(), waiting ? "Review queue (1)" : "Review queue (0)");
        // Asked relative to the tab, because with an empty queue another tab is in front and plain
        // isVisible() would be false either way.
        EXPECT_EQ(tab->emptyText()->isVisibleTo(tab), !waiting);
    }
}

}  // namespace
}  // namespace pel
