// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/DuplicateCopiesFeed.h"

#include "tests/jobs/duplicates/DuplicatesTestSupport.h"
#include "views/library/LibraryFileFacts.h"

#include <gtest/gtest.h>

namespace pel::copies_feed_test {

// Sets only the path of each copy and leaves the other fields at their defaults, since these tests
// count by path alone. The group's size is the number of paths given.
dup::DuplicateGroup groupOf(const QStringList& paths)
{
    dup::DuplicateGroup group;
    for (const QString& path : paths) {
        dup::DuplicateCopy copy;
        copy.path = path;
        group.copies << copy;
    }
    return group;
}

TEST(DuplicateCopiesFeed, AFileInTwoGroupsTakesTheLargerGroupsCount)
{
    // /b stands in a group of two and then one of three, /d in the three first and then a two.
    // Both must give 3, so neither the first nor the last group seen may simply win, and sizes are
    // not added up.
    const QList<dup::DuplicateGroup> groups = {
        groupOf({QStringLiteral("/a"), QStringLiteral("/b")}),
        groupOf({QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")}),
        groupOf({QStringLiteral("/d"), QStringLiteral("/e")})};
    const QHash<QString, int> expected = {{QStringLiteral("/a"), 2},
                                          {QStringLiteral("/b"), 3},
                                          {QStringLiteral("/c"), 3},
                                          {QStringLiteral("/d"), 3},
                                          {QStringLiteral("/e"), 2}};
    EXPECT_EQ(views::copiesByPathOf(groups), expected);
    EXPECT_TRUE(views::copiesByPathOf({}).isEmpty());
}

TEST(DuplicateCopiesFeed, CountsEachChangedScanOnceAndHandsItToEveryFacts)
{
    duptest::Library lib;
    const std::unique_ptr<dup::DuplicatesController> duplicates = lib.controller();
    test::await(duplicates->scan());
    // The groups are dereferenced by `countedNow`, so their presence is asserted first; an empty
    // result would also make the comparisons below pass without proving anything.
    ASSERT_TRUE(duplicates->state().groups && !duplicates->state().groups->isEmpty());
    // Recounts from the controller's current groups at each call, so the expected value follows
    // every later scan.
    const auto countedNow = [&] { return views::copiesByPathOf(*duplicates->state().groups); };

    views::DuplicateCopiesFeed& feed = views::DuplicateCopiesFeed::of(*duplicates);
    // Asking twice for the same controller must give the same object, so its screens share one
    // count.
    EXPECT_EQ(&views::DuplicateCopiesFeed::of(*duplicates), &feed);
    views::LibraryFileFacts first;
    int firstChanges = 0;
    QObject::connect(&first, &views::LibraryFileFacts::changed, [&] { ++firstChanges; });
    feed.feed(first);
    ASSERT_TRUE(duptest::waitUntil([&] { return !feed.counting(); }));
    EXPECT_EQ(first.copiesByPath(), countedNow());
    EXPECT_EQ(firstChanges, 1);

    // A screen opened later takes the lookup as it stands.
    views::LibraryFileFacts second;
    // No wait is needed here: the finished count is handed over within the call.
    feed.feed(second);
    EXPECT_EQ(second.copiesByPath(), countedNow());

    // The state changing around the same groups counts nothing; a scan that
    // finds the same copies again leaves the facts as they were.
    int changes = 0;
    QObject::connect(&feed, &views::DuplicateCopiesFeed::changed, [&] { ++changes; });
    duplicates->reloadFromLastScan();
    // Checked at once, without waiting, to show that the reload did not start a count at all.
    EXPECT_FALSE(feed.counting());
    test::await(duplicates->scan());
    ASSERT_TRUE(duptest::waitUntil([&] { return !feed.counting(); }));
    // The second scan may be counted, but an equal result must not be announced, neither by the
    // feed nor by the facts.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(firstChanges, 1);

    // A third identical copy: both facts follow the new count.
    const QString third = lib.film(QStringLiteral("again/Film.2020.1080p.mkv"), QByteArray(4096, 'a'), 5);
    test::await(duplicates->scan());
    ASSERT_TRUE(duptest::waitUntil([&] { return !feed.counting(); }));
    // One announcement covers the new count, and both facts receive it without being fed again.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(first.copiesByPath().contains(third));
    EXPECT_EQ(first.copiesByPath(), countedNow());
    EXPECT_EQ(second.copiesByPath(), countedNow());
}

}  // namespace pel::copies_feed_test
