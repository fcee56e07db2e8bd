// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "jobs/duplicates/DuplicateDeleteNotice.h"
#include "jobs/duplicates/ui/DuplicateComparePicker.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "jobs/cleanup/TrashService.h"
#include "tests/jobs/duplicates/DuplicatesTestSupport.h"

#include "core/types/PelError.h"
#include "core/ui/CardList.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace pel;
using namespace pel::dup;
using namespace pel::duptest;

namespace duplicates_page_test {

// Drives the duplicates page, its compare picker and its delete notice from scan result to final
// wording, checking labels, prompts and files on disk. The fixture adds a page whose confirmation
// and PIN prompts are coroutines that record what they were asked and answer at once, so no dialog
// opens. A scan through the controller changes its state, the page turns that into summaries, and
// an accepted action goes back through the controller and ends in a notice. The page redraws on a
// later turn of the event loop, so widget checks poll with waitUntil. The callbacks point into the
// fixture, which therefore has to outlive the page.
struct PageWorld : Library {
    std::unique_ptr<DuplicatesPage> page(DuplicatesController* controller)
    {
        DuplicatesPageLinks l;
        l.controller = controller;
        // The answer is read when the prompt is made, so a test can decline one request and accept
        // the next on the same page.
        l.confirm = [this](QWidget*, ConfirmRequest r) -> QCoro::Task<ConfirmAnswer> {
            requests << r;
            co_return ConfirmAnswer{answer, true};
        };
        l.promptPinIfLocked = [this](QWidget*, QString message) -> QCoro::Task<std::optional<QString>> {
            pinMessages << message;
            co_return QString();
        };
        // The page's clock runs 90 minutes ahead of the fixture's.
        l.now = [this] { return now.addSecs(90 * 60); };
        auto p = std::make_unique<DuplicatesPage>(l);
        // The page is both sender and context object, so the connection ends with it.
        QObject::connect(p.get(), &DuplicatesPage::deleteResultShown, p.get(),
                         [this](const DeleteNoticeText& t) { notices << t; });
        return p;
    }
    QList<ConfirmRequest> requests;
    QStringList pinMessages;
    QList<DeleteNoticeText> notices;
    bool answer = true;
};

TEST(DuplicatesPage, AppliesTheRecommendationsOfTheTargetedGroups)
{
    PageWorld w;
    auto controller = w.controller();
    auto page = w.page(controller.get());
    // The page restores a stored scan when it starts. Waiting for that keeps the check below from
    // seeing the state before the restore has ended.
    ASSERT_TRUE(waitUntil([&] { return !controller->state().restoring; }));
    // The page redraws on the next turn of the event loop, not within the change.
    EXPECT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("dup-scan-first")) != nullptr; }));
    test::await(controller->scan());
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("dup-apply")) != nullptr; }));
    EXPECT_EQ(page->shownSummaries().size(), 2);
    // Both groups keep a and delete b and c: two files.
    EXPECT_EQ(page->applyLabel(), QStringLiteral("Apply recommendations (2 files, 6.0 KB)"));
    EXPECT_EQ(page->applyToolTip(), "Keep the recommended copy in each group and delete 2 other files");

    // Only the content group selected: one file, and "files" still.
    const QString contentKey = page->shownSummaries().at(0).group.type == dup::DuplicateGroupType::contentDuplicate
                                   ? page->shownSummaries().at(0).group.key
                                   : page->shownSummaries().at(1).group.key;
    page->setGroupSelected(contentKey, true);
    // The singular "recommendation" follows the one selected group. The file is b, 4096 bytes or
    // 4.0 KB.
    EXPECT_EQ(page->applyLabel(), QStringLiteral("Apply recommendation (1 files, 4.0 KB)"));
    // A selected group that the filter hides is not acted on.
    page->setFilter(QStringLiteral("Naming"));
    // The selected content group is hidden, so no visible group is selected and the target falls
    // back to the group that is shown.
    EXPECT_EQ(page->targetedSummaries().size(), 1);
    EXPECT_EQ(page->targetedSummaries().at(0).group.type, dup::DuplicateGroupType::namingDuplicate);
    page->setFilter(QStringLiteral("All"));
    // With the selection cleared, the action below applies to both groups again.
    page->setGroupSelected(contentKey, false);

    w.answer = false;
    test::await(page->applyRecommendations());
    ASSERT_EQ(w.requests.size(), 1);
    EXPECT_EQ(w.requests[0].title, "Apply recommendations?");
    // Two groups but one recommended copy, because both keep a.
    EXPECT_EQ(w.requests[0].paragraphs.at(0),
              QStringLiteral("Across 2 groups, this keeps the 1 recommended copy and moves the other 2 files (6.0 KB) "
                             "to the trash, taking them out of the library."));
    EXPECT_EQ(w.requests[0].confirmText, "Move 2 files to trash");
    EXPECT_TRUE(QFileInfo::exists(w.b));

    w.answer = true;
    test::await(page->applyRecommendations());
    // Exactly one message after two attempts: the declined confirmation ended before the PIN
    // prompt.
    EXPECT_EQ(w.pinMessages, QStringList{"Enter your PIN or password to delete 2 duplicate files."});
    ASSERT_EQ(w.notices.size(), 1);
    EXPECT_EQ(w.notices[0].headline, "Moved 2 duplicates to the trash");
    EXPECT_EQ(w.notices[0].lines, QStringList{"Put them back from Cleanup → Trash or the Track Record."});
    EXPECT_FALSE(QFileInfo::exists(w.b));
    EXPECT_FALSE(QFileInfo::exists(w.c));
    EXPECT_TRUE(QFileInfo::exists(w.a));
    // The scan after the delete finds nothing left.
    ASSERT_TRUE(waitUntil([&] {
        // The groups are optional, so their presence is tested before isEmpty() is called.
        return !controller->isScanning() && controller->state().groups && controller->state().groups->isEmpty();
    }));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("dup-none")) != nullptr; }));
}

TEST(DuplicatesPage, DeletingOneCopyKeepsTheOtherAndTheTrashOffIsSaid)
{
    PageWorld w;
    w.prefs->values.insert(QStringLiteral("trash_enabled"), false);
    auto controller = w.controller();
    auto page = w.page(controller.get());
    test::await(controller->scan());
    DuplicateGroupSummary content;
    for (const DuplicateGroupSummary& s : page->allSummaries())
        if (s.group.type == dup::DuplicateGroupType::contentDuplicate)
            content = s;
    // Deleting the recommended copy keeps the first other one.
    test::await(page->deleteCopy(content, content.recommendation->keep));
    ASSERT_EQ(w.requests.size(), 1);
    // With the trash off, the prompt has to say that the deletion is permanent, and the notice
    // below repeats it.
    EXPECT_EQ(w.requests[0].title, "Delete this duplicate permanently?");
    EXPECT_EQ(w.requests[0].confirmText, "Delete permanently");
    ASSERT_EQ(w.notices.size(), 1);
    EXPECT_EQ(w.notices[0].headline, "Deleted 1 duplicate permanently");
    EXPECT_EQ(w.notices[0].lines, QStringList{"The trash is turned off, so it cannot be put back."});
    EXPECT_FALSE(QFileInfo::exists(w.a));
    EXPECT_TRUE(QFileInfo::exists(w.b));
    // The delete starts a rescan. It has to end before the page and the controller are destroyed.
    EXPECT_TRUE(waitUntil([&] { return !controller->isScanning(); }));
}

// Closed groups are painted rows under the list's heading; a tick selects the
// group, the chevron opens it into its copies and their buttons, and closing
// it paints it again.
TEST(DuplicatesPage, PaintedGroupsTickAndOpenIntoTheirCopies)
{
    PageWorld w;
    auto controller = w.controller();
    auto page = w.page(controller.get());
    test::await(controller->scan());
    page->resize(1000, 700);
    page->show();
    // Three rows: the heading at row 0 and the two closed groups at rows 1 and 2.
    ASSERT_TRUE(waitUntil([&] { return page->groupList()->model()->rowCount() == 3; }));
    QListView* list = page->groupList()->view();
    ASSERT_NE(list->indexWidget(page->groupList()->model()->index(0)), nullptr) << "the heading scrolls with the rows";
    EXPECT_EQ(page->findChildren<QCheckBox*>(QStringLiteral("dup-check-") + page->shownSummaries()[0].group.key).size(),
              0)
        << "a closed group has no widgets of its own";
    // Finds the clickable area of a painted row by asking the delegate for its parts, with the
    // same row rectangle and font metrics as the view. A click on the returned rectangle then hits
    // what is drawn there, without fixed coordinates.
    const auto partOf = [&](int row, CardHit::Kind kind) {
        const QRect rect = list->visualRect(page->groupList()->model()->index(row));
        for (const CardDelegate::Part& p :
             CardDelegate::parts(rect, page->groupList()->model()->rows()[row], list->fontMetrics()))
            if (p.hit.kind == kind)
                return p;
        // A failure is recorded and an empty part returned, so the test goes on and reports its
        // later checks too.
        ADD_FAILURE() << "no such part";
        return CardDelegate::Part{};
    };
    const QString key = page->shownSummaries()[0].group.key;
    EXPECT_EQ(partOf(1, CardHit::Kind::check).hint, "Include group in bulk selection");
    // The click goes to the viewport, because visualRect() gives its rectangles in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(1, CardHit::Kind::check).rect.center());
    ASSERT_TRUE(waitUntil([&] { return page->selection().contains(key); }));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partOf(1, CardHit::Kind::button).rect.center());
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("dup-card-") + key) != nullptr; }));
    const DuplicateCopy copy = page->shownSummaries()[0].group.copies.first();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("dup-delete-") + copy.path), nullptr);
    EXPECT_TRUE(page->selection().contains(key)) << "opening keeps the selection";
    auto* toggle = page->findChild<QToolButton*>(QStringLiteral("dup-toggle-") + key);
    ASSERT_NE(toggle, nullptr);
    // Unchecking the toggle closes the group. Its card widget goes, but the row stays, so the
    // count below is still 3.
    toggle->setChecked(false);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("dup-card-") + key) == nullptr; }));
    EXPECT_EQ(page->groupList()->model()->rowCount(), 3);
}

TEST(DuplicatesPage, SendingACopyToTheSortbaySaysWhatTheQueueTook)
{
    PageWorld w;
    auto controller = w.controller();
    QStringList sent;
    std::optional<int> taken;
    DuplicatesPageLinks l;
    l.controller = controller.get();
    // The paths are taken by value, so they live in the coroutine's own frame. The exception
    // travels through the task to the page, which has to turn it into a notice.
    l.sendToSortbay = [&](QStringList paths) -> QCoro::Task<int> {
        sent << paths;
        if (!taken)
            throw PelError(QStringLiteral("the queue is closed"));
        co_return *taken;
    };
    DuplicatesPage page(l);
    page.resize(900, 700);
    page.show();
    test::await(controller->scan());
    // Looks through every widget of the application, so the test does not depend on where the page
    // puts its notice bar.
    const auto titles = [] {
        QStringList out;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(widget))
                out << bar->title();
        return out;
    };
    DuplicateCopy copy;
    copy.path = w.b;
    struct Case {
        std::optional<int> taken;
        const char* title;
    };
    // The queue's count decides the wording: 1 means the file was taken, 0 that it was there
    // already, and no value makes the callback throw.
    for (const Case& c : {Case{1, "Sent to Sortbay"}, Case{0, "Already in the Sortbay"},
                          Case{std::nullopt, "Could not send this file to the Sortbay"}}) {
        taken = c.taken;
        test::await(page.sendToSortbay(copy));
        // Looks for the title among all bars, since one from an earlier case may still be there.
        EXPECT_TRUE(titles().contains(QString::fromLatin1(c.title))) << c.title;
    }
    EXPECT_EQ(sent, (QStringList{w.b, w.b, w.b}));
    EXPECT_TRUE(QFileInfo::exists(w.b));
    EXPECT_TRUE(waitUntil([&] { return !controller->isScanning(); }));
}

TEST(DuplicatesPage, ListRulesAndLabels)
{
    const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
    EXPECT_EQ(lastScanLabel(std::nullopt, t), "");
    // Each unit is rounded down and changes exactly at its limit: 3599 seconds are 59 full
    // minutes, 3600 are one hour, and 86399 are still 23 hours.
    EXPECT_EQ(lastScanLabel(t, t.addSecs(59)), "Last scan: just now");
    EXPECT_EQ(lastScanLabel(t, t.addSecs(60)), "Last scan: 1m ago");
    EXPECT_EQ(lastScanLabel(t, t.addSecs(3599)), "Last scan: 59m ago");
    EXPECT_EQ(lastScanLabel(t, t.addSecs(3600)), "Last scan: 1h ago");
    EXPECT_EQ(lastScanLabel(t, t.addSecs(86399)), "Last scan: 23h ago");
    EXPECT_EQ(lastScanLabel(t, t.addSecs(86400)), "Last scan: 1d ago");

    DuplicateGroupSummary match;
    match.group.type = dup::DuplicateGroupType::sameMatch;
    match.title = "Harbour";
    DuplicateCopy c;
    c.path = "/x/One.mkv";
    c.fileName = "One.mkv";
    c.also = {"/y/Two.mkv"};
    match.group.copies = {c};
    EXPECT_TRUE(cardShown(match, "Match", "", std::nullopt));
    EXPECT_FALSE(cardShown(match, "Content", "", std::nullopt));
    // An unknown filter name hides nothing; it acts like "All".
    EXPECT_TRUE(cardShown(match, "whatever", "", std::nullopt));
    // The search ignores case and looks in the title as well as in the file names: "harb" finds
    // Harbour and "one" finds One.mkv.
    EXPECT_TRUE(cardShown(match, "All", "harb", std::nullopt));
    EXPECT_TRUE(cardShown(match, "All", "one", std::nullopt));
    EXPECT_FALSE(cardShown(match, "All", "zzz", std::nullopt));
    // When a set of paths is given, a group is shown if one of its paths is in it. The path here
    // is only in the copy's "also" list, so those count too.
    EXPECT_TRUE(cardShown(match, "All", "", QSet<QString>{"/y/Two.mkv"}));
    EXPECT_FALSE(cardShown(match, "All", "", QSet<QString>{"/z.mkv"}));
}

// Values that are not given stay empty rather than zero, which lets the tests tell an unknown size
// or score from a real one.
DuplicateCopy sizedCopy(const QString& name, std::optional<qint64> size, std::optional<QString> resolution = {},
                        std::optional<double> score = {})
{
    DuplicateCopy c;
    c.path = QStringLiteral("/lib/") + name;
    c.fileName = name;
    c.size = size;
    c.resolution = resolution;
    c.qualityScore = score;
    return c;
}

TEST(DuplicateComparePicker, StartsWithTheTwoLargestAndKeepsAtMostTwoTicked)
{
    // A copy without a size sorts after every sized one, even the one with 10 bytes.
    const QList<DuplicateCopy> bySize =
        copiesBySizeDescending({sizedCopy("small.mkv", 10), sizedCopy("none.mkv", std::nullopt),
                                sizedCopy("big.mkv", 3000, "1080p", 8.26), sizedCopy("mid.mkv", 2000)});
    QStringList order;
    for (const DuplicateCopy& c : bySize)
        order << c.fileName;
    EXPECT_EQ(order, (QStringList{"big.mkv", "mid.mkv", "small.mkv", "none.mkv"}));
    // 3000 bytes divided by 1024 are 2.93, shown as 2.9 KB, and a score of 8.26 is rounded to 8.3.
    EXPECT_EQ(DuplicateComparePicker::detailLine(bySize[0]), QStringLiteral("1080p · 2.9 KB · Quality 8.3"));
    EXPECT_EQ(DuplicateComparePicker::detailLine(bySize[3]), QStringLiteral("Unknown res · 0 B · Not analyzed"));

    DuplicateComparePicker picker(bySize);
    EXPECT_EQ(picker.title(), "Pick two files to compare");
    const auto ticked = [&] {
        QStringList out;
        for (const DuplicateCopy& c : picker.picked())
            out << c.fileName;
        return out;
    };
    EXPECT_EQ(ticked(), (QStringList{"big.mkv", "mid.mkv"}));
    EXPECT_TRUE(picker.primaryButton()->isEnabled());
    // A third tick drops the one ticked earliest; the answer keeps the list's order.
    picker.list()->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(ticked(), (QStringList{"mid.mkv", "none.mkv"}));
    // mid was ticked before none, so ticking big again drops mid. big is listed first because of
    // its place in the list, not because of when it was ticked.
    picker.list()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(ticked(), (QStringList{"big.mkv", "none.mkv"}));
    picker.list()->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ticked(), (QStringList{"big.mkv"}));
    // A comparison needs two files, so the button is disabled as soon as one tick is left.
    EXPECT_FALSE(picker.primaryButton()->isEnabled());
}

TEST(DuplicatesPage, CompareOpensTheTwoLargestOrThePickedPair)
{
    PageWorld w;
    auto controller = w.controller();
    QList<QPair<QString, QString>> opened;
    QList<QStringList> offered;
    // Starts empty, which is what the picker returns when the user cancels.
    QList<DuplicateCopy> answer;
    DuplicatesPageLinks l;
    l.controller = controller.get();
    l.compareSideBySide = [&](QWidget*, DuplicateCompareSide left, DuplicateCompareSide right) -> QCoro::Task<> {
        opened << qMakePair(left.path, right.path);
        co_return;
    };
    l.pickTwoToCompare = [&](QWidget*, QList<DuplicateCopy> copies) -> QCoro::Task<QList<DuplicateCopy>> {
        QStringList names;
        for (const DuplicateCopy& c : copies)
            names << c.fileName;
        offered << names;
        co_return answer;
    };
    DuplicatesPage page(l);
    DuplicateGroup two;
    two.copies = {sizedCopy("a.mkv", 5), sizedCopy("b.mkv", 9)};
    test::await(page.compare(two));
    ASSERT_EQ(opened.size(), 1);
    // Two copies need no picker. The larger one goes to the left: b with 9 bytes before a with 5.
    EXPECT_EQ(opened[0], qMakePair(QStringLiteral("/lib/b.mkv"), QStringLiteral("/lib/a.mkv")));
    EXPECT_TRUE(offered.isEmpty());

    DuplicateGroup three;
    three.copies = {sizedCopy("a.mkv", 5), sizedCopy("b.mkv", 9), sizedCopy("c.mkv", 7)};
    test::await(page.compare(three));  // cancelled
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(offered.size(), 1);
    // The picker is offered the copies by falling size, 9, 7 and 5, and not in the group's own
    // order.
    EXPECT_EQ(offered[0], (QStringList{"b.mkv", "c.mkv", "a.mkv"}));
    answer = {sizedCopy("c.mkv", 7), sizedCopy("a.mkv", 5)};
    test::await(page.compare(three));
    ASSERT_EQ(opened.size(), 2);
    // The picked pair is opened in the order the picker returned it.
    EXPECT_EQ(opened[1], qMakePair(QStringLiteral("/lib/c.mkv"), QStringLiteral("/lib/a.mkv")));

    DuplicateGroup one;
    one.copies = {sizedCopy("a.mkv", 5)};
    test::await(page.compare(one));
    // With a single copy there is nothing to compare, so the count of opened pairs stays at 2.
    EXPECT_EQ(opened.size(), 2);
    // No scan ran here, but the page's restore may still be under way and has to end before the
    // page goes.
    EXPECT_TRUE(waitUntil([&] { return !controller->state().restoring; }));
}

TEST(DuplicateDeleteNotice, LinesFollowWhatHappened)
{
    DuplicateDeleteResult r;
    r.movedToTrash = 1;
    r.alreadyGone = 1;
    DeleteNoticeText t = deleteNoticeText(r);
    EXPECT_EQ(t.headline, "Removed 2 duplicates");
    // With mixed outcomes the headline gives only the total of 2, so each outcome gets a line of
    // its own. The hint about putting a copy back follows the trash line it belongs to.
    EXPECT_EQ(t.lines,
              (QStringList{"1 copy went to the trash.", "Put it back from Cleanup → Trash or the Track Record.",
                           "1 file was already gone from disk, so only the library entry was removed."}));
    EXPECT_EQ(t.severity, NoticeSeverity::Success);

    DuplicateDeleteResult kept;
    for (const char* n : {"a", "b", "c", "d", "e"})
        kept.kept << CopyNote{QString::fromLatin1(n), QStringLiteral("it was kept (x)")};
    t = deleteNoticeText(kept);
    // At most three names are written out: of five kept copies, a, b and c are named and the other
    // two counted.
    EXPECT_EQ(t.lines.last(), "Kept a, b, c and 2 more:");
    // Copies kept for the same reason share one line with a count, instead of repeating the
    // sentence five times.
    EXPECT_EQ(t.smallLines, QStringList{"5 × it was kept (x)"});
    // Nothing was removed at all, so the notice is an error, unlike the partly "already gone"
    // result above, which is a success.
    EXPECT_EQ(t.severity, NoticeSeverity::Error);
    EXPECT_EQ(t.durationMs, 45000);

    DuplicateDeleteResult wrong;
    wrong.wrongCredential = true;
    t = deleteNoticeText(wrong);
    // A wrong PIN is shown as a different kind of notice, whose "next" text tells the user what to
    // do.
    EXPECT_EQ(t.kind, DeleteNoticeText::Kind::appNotice);
    EXPECT_EQ(t.next, "Nothing was deleted. Use the PIN or password you unlock PEL with.");
}

}  // namespace duplicates_page_test
