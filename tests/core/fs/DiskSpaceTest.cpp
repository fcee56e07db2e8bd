// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/DiskSpace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DiskSpace, ParsesDfOutput)
{
    using pel::DiskSpace;
    EXPECT_EQ(pel::parseDfOutput("      Avail    1B-blocks\n82504716288 270553174016\n"),
              (DiskSpace{82504716288LL, 270553174016LL}));
    EXPECT_EQ(pel::parseDfOutput("Avail 1B-blocks\n0 0"), (DiskSpace{0, 0}));
    const char* bad[] = {"",
                         "Avail 1B-blocks\n",
                         "Avail 1B-blocks\n12\n",
                         "Avail 1B-blocks\n12 x\n",
                         "Avail 1B-blocks\n12 13 14\n",
                         "Avail 1B-blocks\n-1 5\n"};
    for (const char* b : bad)
        EXPECT_FALSE(pel::parseDfOutput(b).has_value()) << b;
}

TEST(DiskSpace, AsksDfAboutTheNearestExistingFolder)
{
    pel::test::TempDir dir;
    const QString notYet = dir.filePath(QStringLiteral("new/deeper/file.mkv"));
    EXPECT_EQ(pel::nearestExistingPath(notYet), dir.path());
    EXPECT_EQ(pel::nearestExistingPath(QStringLiteral("/no-such-root-folder/x")), QStringLiteral("/"));

    const auto space = pel::queryDiskSpace(notYet);
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0);
    EXPECT_LE(space->availableBytes, space->totalBytes);

    const auto awaited = pel::test::await(pel::queryDiskSpaceAsync(dir.path()));
    ASSERT_TRUE(awaited.has_value());
    EXPECT_EQ(awaited->totalBytes, space->totalBytes);
}

}  // namespace
