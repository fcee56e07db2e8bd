// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "jobs/duplicates/DuplicateDeleteNotice.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "jobs/cleanup/TrashService.h"
#include "tests/jobs/duplicates/DuplicatesTestSupport.h"

#include "core/types/PelError.h"
#include "core/ui/NoticeBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

using namespace pel;
using namespace pel::dup;
using namespace pel::duptest;

namespace duplicates_page_test {

struct PageWorld : Library {
    std::unique_ptr<DuplicatesPage> page(DuplicatesController* controller)
    {
        DuplicatesPageLinks l;
        l.controller = controller;
        l.confirm = [this](QWidget*, ConfirmRequest r) -> QCoro::Task<ConfirmAnswer> {
            requests << r;
            co_return ConfirmAnswer{answer, true};
        };
        l.promptPinIfLocked = [this](QWidget*, QString message) -> QCoro::Task<std::optional<QString>> {
            pinMessages << message;
            co_return QString();
        };
        l.now = [this] { return now.addSecs(90 * 60); };
        auto p = std::make_unique<DuplicatesPage>(l);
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
    ASSERT_TRUE(waitUntil([&] { return !controller->state().restoring; }));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("dup-scan-first")));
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
    EXPECT_EQ(page->applyLabel(), QStringLiteral("Apply recommendation (1 files, 4.0 KB)"));
    // A selected group that the filter hides is not acted on.
    page->setFilter(QStringLiteral("Naming"));
    EXPECT_EQ(page->targetedSummaries().size(), 1);
    EXPECT_EQ(page->targetedSummaries().at(0).group.type, dup::DuplicateGroupType::namingDuplicate);
    page->setFilter(QStringLiteral("All"));
    page->setGroupSelected(contentKey, false);

    w.answer = false;
    test::await(page->applyRecommendations());
    ASSERT_EQ(w.requests.size(), 1);
    EXPECT_EQ(w.requests[0].title, "Apply recommendations?");
    EXPECT_EQ(w.requests[0].paragraphs.at(0),
              QStringLiteral("Across 2 groups, this keeps the 1 recommended copy and moves the other 2 files (6.0 KB) "
                             "to the trash, taking them out of the library."));
    EXPECT_EQ(w.requests[0].confirmText, "Move 2 files to trash");
    EXPECT_TRUE(QFileInfo::exists(w.b));

    w.answer = true;
    test::await(page->applyRecommendations());
    EXPECT_EQ(w.pinMessages, QStringList{"Enter your PIN or password to delete 2 duplicate files."});
    ASSERT_EQ(w.notices.size(), 1);
    EXPECT_EQ(w.notices[0].headline, "Moved 2 duplicates to the trash");
    EXPECT_EQ(w.notices[0].lines, QStringList{"Put them back from Cleanup → Trash or the Track Record."});
    EXPECT_FALSE(QFileInfo::exists(w.b));
    EXPECT_FALSE(QFileInfo::exists(w.c));
    EXPECT_TRUE(QFileInfo::exists(w.a));
    // The scan after the delete finds nothing left.
    ASSERT_TRUE(waitUntil([&] {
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
    EXPECT_EQ(w.requests[0].title, "Delete this duplicate permanently?");
    EXPECT_EQ(w.requests[0].confirmText, "Delete permanently");
    ASSERT_EQ(w.notices.size(), 1);
    EXPECT_EQ(w.notices[0].headline, "Deleted 1 duplicate permanently");
    EXPECT_EQ(w.notices[0].lines, QStringList{"The trash is turned off, so it cannot be put back."});
    EXPECT_FALSE(QFileInfo::exists(w.a));
    EXPECT_TRUE(QFileInfo::exists(w.b));
    EXPECT_TRUE(waitUntil([&] { return !controller->isScanning(); }));
}

TEST(DuplicatesPage, SendingACopyToTheSortbaySaysWhatTheQueueTook)
{
    PageWorld w;
    auto controller = w.controller();
    QStringList sent;
    std::optional<int> taken;
    DuplicatesPageLinks l;
    l.controller = controller.get();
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
    for (const Case& c : {Case{1, "Sent to Sortbay"}, Case{0, "Already in the Sortbay"},
                          Case{std::nullopt, "Could not send this file to the Sortbay"}}) {
        taken = c.taken;
        test::await(page.sendToSortbay(copy));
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
    EXPECT_TRUE(cardShown(match, "whatever", "", std::nullopt));
    EXPECT_TRUE(cardShown(match, "All", "harb", std::nullopt));
    EXPECT_TRUE(cardShown(match, "All", "one", std::nullopt));
    EXPECT_FALSE(cardShown(match, "All", "zzz", std::nullopt));
    EXPECT_TRUE(cardShown(match, "All", "", QSet<QString>{"/y/Two.mkv"}));
    EXPECT_FALSE(cardShown(match, "All", "", QSet<QString>{"/z.mkv"}));
}

TEST(DuplicateDeleteNotice, LinesFollowWhatHappened)
{
    DuplicateDeleteResult r;
    r.movedToTrash = 1;
    r.alreadyGone = 1;
    DeleteNoticeText t = deleteNoticeText(r);
    EXPECT_EQ(t.headline, "Removed 2 duplicates");
    EXPECT_EQ(t.lines,
              (QStringList{"1 copy went to the trash.", "Put it back from Cleanup → Trash or the Track Record.",
                           "1 file was already gone from disk, so only the library entry was removed."}));
    EXPECT_EQ(t.severity, DeleteNoticeText::Severity::success);

    DuplicateDeleteResult kept;
    for (const char* n : {"a", "b", "c", "d", "e"})
        kept.kept << CopyNote{QString::fromLatin1(n), QStringLiteral("it was kept (x)")};
    t = deleteNoticeText(kept);
    EXPECT_EQ(t.lines.last(), "Kept a, b, c and 2 more:");
    EXPECT_EQ(t.smallLines, QStringList{"5 × it was kept (x)"});
    EXPECT_EQ(t.severity, DeleteNoticeText::Severity::error);
    EXPECT_EQ(t.durationMs, 45000);

    DuplicateDeleteResult wrong;
    wrong.wrongCredential = true;
    t = deleteNoticeText(wrong);
    EXPECT_EQ(t.kind, DeleteNoticeText::Kind::appNotice);
    EXPECT_EQ(t.next, "Nothing was deleted. Use the PIN or password you unlock PEL with.");
}

}  // namespace duplicates_page_test
