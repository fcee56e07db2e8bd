// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/ShowFolder.h"

#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks that the show folder is found by climbing from the file's folder past those named for a
// season, specials or extras. The climb stops at the first other name, after three levels or at
// the root.
TEST(ShowFolder, ClimbsOutOfSeasonSpecialsAndExtrasFolders)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // The whole folder name must fit: S12 is climbed, S01E01 and Seasoned are not, and Season 1234
    // has too many digits. In the deep path Season 2, Extras and Specials use up the three steps,
    // so Season 1 remains. A bare file name gives an empty string.
    const Case cases[] = {
        {"/tv/Show/Show - S01E01.mkv", "/tv/Show"},
        {"/tv/Show/Season 1/a.mkv", "/tv/Show"},
        {"/tv/Show/season_02/a.mkv", "/tv/Show"},
        {"/tv/Show/Series-3/a.mkv", "/tv/Show"},
        {"/tv/Show/Season/a.mkv", "/tv/Show"},
        {"/tv/Show/S12/a.mkv", "/tv/Show"},
        {"/tv/Show/ Specials /a.mkv", "/tv/Show"},
        {"/tv/Show/Extra/a.mkv", "/tv/Show"},
        {"/tv/Show/Season 1/Extras/a.mkv", "/tv/Show"},
        // At most three levels.
        {"/tv/Show/Season 1/Specials/Extras/Season 2/a.mkv", "/tv/Show/Season 1"},
        // Names that only look alike stay.
        {"/tv/Show/Season 1234/a.mkv", "/tv/Show/Season 1234"},
        {"/tv/Show/Seasoned/a.mkv", "/tv/Show/Seasoned"},
        {"/tv/Show/S01E01/a.mkv", "/tv/Show/S01E01"},
        // Never above the root.
        {"/Season 1/a.mkv", "/"},
        {"/a.mkv", "/"},
        {"C:\\TV\\Show\\Season 2\\a.mkv", "C:\\TV\\Show"},
        {"a.mkv", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showFolderOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
}

}  // namespace
