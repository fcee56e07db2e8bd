// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/AttentionFlags.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(AttentionFlags, SumAndText)
{
    const auto item = [](bool noSubs, const QString& integrity) {
        return AttentionFlags{noSubs ? 1 : 0, AttentionFlags::isUnreadableIntegrityStatus(integrity) ? 1 : 0, 0, 0};
    };
    // Fields add up one by one: {1,0,0,0} plus {0,1,0,0} plus {0,0,0,0}, since "Unknown" does not
    // count as unreadable.
    const AttentionFlags sum = item(true, "OK").plus(item(false, "HashMismatch")).plus(item(false, "Unknown"));
    EXPECT_EQ(sum, (AttentionFlags{1, 1, 0, 0}));
    // Equal values must hash alike, or lookups in a QHash would miss them.
    EXPECT_EQ(qHash(sum), qHash(AttentionFlags{1, 1, 0, 0}));
    for (const char* s : {"StructuralError", "HashMismatch", "FileNotFound"})
        EXPECT_TRUE(AttentionFlags::isUnreadableIntegrityStatus(s)) << s;
    // Matching is case-sensitive, and an empty status is not reported as unreadable.
    for (const char* s : {"OK", "Unknown", "", "hashmismatch"})
        EXPECT_FALSE(AttentionFlags::isUnreadableIntegrityStatus(s)) << s;
    EXPECT_EQ(AttentionFlags({1, 0, 1, 0}).toString(),
              "AttentionFlags(noSubtitles: 1, unreadable: 0, audio: 1, compress: 0)");
}

}  // namespace
}  // namespace pel
