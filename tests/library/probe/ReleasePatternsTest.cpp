// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ReleasePatterns.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks how folder names and paths are read: which folder names count as a season or disc, which
// lower-cased folder keys a file falls under, and which show names are only a folder label. Each
// test feeds literal inputs to the functions, with no files on disk.
TEST(ReleasePatterns, SeasonFolders)
{
    struct {
        const char* segment;
        bool matches;
    } cases[] = {{"Season 1-3", true}, {"Seasons 1 to 3", true}, {"Disc 2", true},          {"Specials", true},
                 {"S02", true},        {"Vol.4", true},          {"Season 1\u20132", true}, {"Extras", false},
                 {"Seasonal", false},  {"Part 2b", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSeasonOrDiscFolderName(QString::fromUtf8(c.segment)), c.matches) << c.segment;
}

TEST(ReleasePatterns, FolderKeys)
{
    // A season folder also yields its parent, so the show folder is found too. Extras is no season
    // folder and yields itself alone.
    EXPECT_EQ(folderKeysOf("/a/Season 1/x.mkv"), (QStringList{"/a/Season 1", "/a"}));
    EXPECT_EQ(folderKeysOf("/a/Extras/x.mkv"), (QStringList{"/a/Extras"}));
    EXPECT_EQ(folderKeysOf("/Season 1/x.mkv"), (QStringList{"/Season 1", "/"}));
    QSet<QString> keys;
    addFolderKeys(keys, "/TV/Show/Season 02/e1.mkv");
    addFolderKeys(keys, "/Films/Heat/heat.mkv");
    // The set holds lower-cased keys, and Heat brings in no /films because it is no season folder.
    EXPECT_EQ(keys, (QSet<QString>{"/tv/show/season 02", "/tv/show", "/films/heat"}));
    const QHash<QString, int> counts{{"/tv/show", 5}, {"/films", 4}};
    EXPECT_TRUE(folderHoldsFiveOrMore(counts, "/TV/Show/x.mkv"));
    // /films stands at 4, one short of the threshold, and /Other has no count at all.
    EXPECT_FALSE(folderHoldsFiveOrMore(counts, "/Films/x.mkv"));
    EXPECT_FALSE(folderHoldsFiveOrMore(counts, "/Other/x.mkv"));
}

TEST(ReleasePatterns, FolderLikeShowNames)
{
    // A bare number passes with two digits but not with four: 12 is folder-like, 1234 is not.
    struct {
        const char* name;
        bool folderLike;
    } cases[] = {{"Season 2", true}, {" Disc 1 ", true},    {"Part 3", true}, {"12", true},
                 {"Season", false},  {"Seasonal 2", false}, {"1234", false},  {"Show 2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isFolderLikeShowName(c.name), c.folderLike) << c.name;
}

}  // namespace
