// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "naming/sortbay/SortbayIntake.h"

using namespace pel;

namespace sortbay_intake_test {

TEST(SortbayIntake, SentenceAndTitle)
{
    EXPECT_EQ(describeSkippedPaths({1, 0, 0, 0, 0}), QStringLiteral("1 was already in the Sortbay."));
    EXPECT_EQ(describeSkippedPaths({0, 2, 0, 3, 1}),
              QStringLiteral("2 are not video files, 3 could not be read (the drive may not be answering), 1 is no "
                             "longer where the library last saw it."));
    EXPECT_EQ(describeSkippedPaths({0, 0, 2, 0, 2}),
              QStringLiteral("2 are in a folder PEL leaves alone (kept originals, trash), 2 are no longer where the "
                             "library last saw them."));
    EXPECT_EQ(describeSkippedPaths({}), QString());

    EXPECT_EQ(sortbayIntakeNoticeTitle({3, 0, 0, 0, 0}, 3), QStringLiteral("Nothing new was added"));
    EXPECT_EQ(sortbayIntakeNoticeTitle({1, 0, 0, 0, 0}, 3), QStringLiteral("1 of 3 files not added"));
    EXPECT_EQ(sortbayIntakeNoticeTitle({}, 3), QString());
}

}  // namespace sortbay_intake_test
