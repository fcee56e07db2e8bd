// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/LibraryDiffTexts.h"

#include <gtest/gtest.h>

namespace pel::jobs {
namespace {

const QDateTime kDiffNow(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);

QList<db::LibraryDiffEntry> diffEntries(int n)
{
    QList<db::LibraryDiffEntry> out;
    for (int i = 0; i < n; ++i) {
        db::LibraryDiffEntry e;
        e.filePath = QStringLiteral("/lib/f%1.mkv").arg(i);
        out << e;
    }
    return out;
}

TEST(LibraryDiffTexts, ScanAge)
{
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{30, "just now"},
                 {59 * 60, "59 min ago"},
                 {2 * 3600, "2 h ago"},
                 {6 * 86400, "6 d ago"},
                 {8 * 86400, "2026-05-02"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatScanAge(kDiffNow.addSecs(-c.secondsAgo), kDiffNow), c.text) << c.secondsAgo;
}

TEST(LibraryDiffTexts, ViewChoiceAndTexts)
{
    EXPECT_EQ(libraryDiffView(std::nullopt, false), LibraryDiffView::loading);
    EXPECT_EQ(libraryDiffView(std::nullopt, true), LibraryDiffView::failed);
    db::LibraryDiff firstScanOnly;
    firstScanOnly.latestCapturedAt = kDiffNow;
    firstScanOnly.added = diffEntries(4);
    EXPECT_EQ(libraryDiffView(firstScanOnly, false), LibraryDiffView::notYet);

    db::LibraryDiff none;
    none.previousCapturedAt = kDiffNow.addSecs(-7200);
    none.latestCapturedAt = kDiffNow.addSecs(-30);
    EXPECT_EQ(libraryDiffView(none, false), LibraryDiffView::noChanges);
    EXPECT_EQ(libraryDiffViewText(LibraryDiffView::noChanges, none, {}, kDiffNow),
              "No changes since the last scan (2 h ago → just now).");
    EXPECT_EQ(libraryDiffViewText(LibraryDiffView::failed, none, QStringLiteral("disk gone"), kDiffNow),
              "Diff unavailable: disk gone");
}

TEST(LibraryDiffTexts, ChipsAndSections)
{
    db::LibraryDiff diff;
    diff.previousCapturedAt = kDiffNow.addSecs(-86400);
    diff.latestCapturedAt = kDiffNow;
    diff.added = diffEntries(3);
    const QList<DiffChipLabel> chips = libraryDiffChips(diff);
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0].text, "3 added");
    ASSERT_EQ(libraryDiffSections(diff).size(), 1);
    EXPECT_EQ(libraryDiffSections(diff)[0].header, "Added  ·  3");

    diff.removed = diffEntries(25);
    diff.removed[0].displayName = QStringLiteral("Harbour Lights (2019)");
    const QList<DiffSection> sections = libraryDiffSections(diff);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[1].title, "Removed");
    EXPECT_EQ(sections[1].shown.size(), 20);
    EXPECT_EQ(sections[1].shown[0], "Harbour Lights (2019)");
    EXPECT_EQ(sections[1].shown[1], "f1.mkv");
    EXPECT_EQ(sections[1].more, "+ 5 more");
    EXPECT_EQ(sections[0].more, "");

    EXPECT_EQ(diffChipColor(DiffChip::reclassified, true), QColor(252, 211, 77));
    EXPECT_EQ(diffChipColor(DiffChip::metadata, false), QColor(133, 77, 14));
}

}  // namespace
}  // namespace pel::jobs
