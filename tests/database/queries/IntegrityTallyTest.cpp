// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IntegrityTally.h"
#include "database/queries/LibrarySnapshotService.h"
#include "database/queries/SharedServices.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pel::db;

// Checks small helpers that work on values alone, without opening a database: summing integrity
// findings, attaching display names to snapshot entries, reading loosely shaped JSON and ordering
// report rows. Each test builds its own input and shares nothing with the others. The cases centre
// on input a caller might get wrong, such as an absent status, a JSON value of another type or
// names that differ only in case.
TEST(IntegrityTally, OfAndPlus)
{
    struct Case {
        bool audio, shrink;
        std::optional<bool> subtitle;
        std::optional<QString> status;
        IntegrityTally expected;
    } cases[] = {
        {false, false, true, QStringLiteral("OK"), {0, 0, 0, 0}},
        {false, false, std::nullopt, std::nullopt, {1, 0, 0, 0}},
        {false, false, true, QStringLiteral("HashMismatch"), {0, 1, 0, 0}},
        {false, false, true, QStringLiteral("StructuralError"), {0, 1, 0, 0}},
        {false, false, true, QStringLiteral("FileNotFound"), {0, 1, 0, 0}},
        {false, false, true, QStringLiteral("hashMismatch"), {0, 0, 0, 0}},
        {true, true, false, QStringLiteral("Unknown"), {1, 0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegrityTally::of(c.audio, c.shrink, c.subtitle, c.status), c.expected)
            << c.status.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ((IntegrityTally{1, 0, 1, 0} + IntegrityTally{1, 1, 0, 0}), (IntegrityTally{2, 1, 1, 0}));
    EXPECT_TRUE(IntegrityTally{}.isEmpty());
}

TEST(LibrarySnapshotService, WithDisplayNamesCopiesOnlyNamedEntries)
{
    LibraryDiffEntry a, b;
    a.filePath = QStringLiteral("/a");
    b.filePath = QStringLiteral("/b");
    b.oldSize = 5;
    QList<LibraryDiffEntry> entries{a, b};
    // Without any names both entries still come back: the map adds names and never filters the
    // list.
    EXPECT_EQ(LibrarySnapshotService::withDisplayNames(entries, {}).size(), 2);
    const auto named = LibrarySnapshotService::withDisplayNames(entries, {{QStringLiteral("/b"), QStringLiteral("B")}});
    EXPECT_FALSE(named[0].displayName);
    EXPECT_EQ(named[1].displayName, QStringLiteral("B"));
    EXPECT_EQ(named[1].oldSize, 5);
    // The names go into the returned copies, so the caller's own list stays unnamed.
    EXPECT_FALSE(entries[1].displayName);
}

TEST(SharedServices, ObjectListsAndIntakeCounts)
{
    // The bare 2 is skipped rather than ending the read, so {"b":2} moves up to index 1.
    const auto objects = decodeJsonObjectList(pel::Json::parse(R"([{"a":1}, 2, {"b":2}])"));
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[1]["b"], 2);
    EXPECT_TRUE(decodeJsonObjectList(pel::Json()).isEmpty());
    EXPECT_TRUE(decodeJsonObjectList(pel::Json::parse(R"({"a":1})")).isEmpty());
    PathIntakeCounts a{1, 0, 2, 0, 1};
    // Counts add field by field: 0 + 3 gives 3 in the second, 1 + 1 gives 2 in the last.
    a.add({0, 3, 0, 0, 1});
    EXPECT_EQ(a, (PathIntakeCounts{1, 3, 2, 0, 2}));
}

TEST(SharedServices, OptionalTextsAndReportOrder)
{
    // A number is not turned into text, and a text of 80 characters is cut to the limit of 64
    // rather than refused.
    EXPECT_FALSE(readOptionalText(pel::Json(5), 64));
    EXPECT_EQ(readOptionalText(pel::Json(std::string(80, 'a')), 64)->size(), 64);
}

TEST(SharedServices, SeriesReportRowsSortByLowerCaseNameThenId)
{
    struct ReportRow {
        qint64 tvdbId;
        QString name;
    };
    QList<ReportRow> rows{{7, QStringLiteral("beta")}, {2, QStringLiteral("Same")}, {9, QStringLiteral("alpha")},
                          {1, QStringLiteral("same")}, {3, QStringLiteral("Zeta")}, {4, QStringLiteral("_x")}};
    // "Same" and "same" are equal once lower-cased, so the ids decide and 1 comes before 2.
    std::sort(rows.begin(), rows.end(), seriesIdReportOrder<ReportRow>);
    QStringList order;
    for (const ReportRow& r : rows)
        order << QStringLiteral("%1:%2").arg(r.name).arg(r.tvdbId);
    // Plain text order of the lower-cased names: '_' sorts before the letters.
    EXPECT_EQ(order, (QStringList{"_x:4", "alpha:9", "beta:7", "same:1", "Same:2", "Zeta:3"}));
    // std::sort needs a strict order, in which no row comes before itself; answering true here
    // would make the sort undefined.
    EXPECT_FALSE(seriesIdReportOrder(rows[3], rows[3]));
}
