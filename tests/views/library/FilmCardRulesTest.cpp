// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/FilmCardRules.h"

#include <gtest/gtest.h>

using namespace pel::views;

// Holds two text rules against fixed inputs: whether a name or its folders mark a file as an
// episode, and which tooltip a match note gives.
TEST(FilmCardRules, EpisodeLikeNamesAndSeasonFolders)
{
    struct Case {
        const char* name;
        const char* path;
        bool episode;
    } cases[] = {
        {"Show.Name.S01E02.mkv", "/lib/Movies/Show.Name.S01E02.mkv", true},
        {"show name 1x02.mkv", "/lib/Movies/show name 1x02.mkv", true},
        {"film.mkv", "/lib/Movies/Season 1/film.mkv", true},
        {"film.mkv", "D:\\Films\\SEASON2\\film.mkv", true},
        {"show_s1_e3b.mkv", "/lib/Movies/show_s1_e3b.mkv", true},
        {"2001 A Space Odyssey.mkv", "/lib/Movies/2001 A Space Odyssey.mkv", false},
        {"Se7en.mkv", "/lib/Movies/Se7en.mkv", false},
        {"1080x1920.mkv", "/lib/Movies/1080x1920.mkv", false},
        {"Seasons of Love.mkv", "/lib/Movies/Seasons of Love.mkv", false},
    };
    // Either argument can decide: film.mkv counts through its Season 1 folder, while
    // Show.Name.S01E02.mkv counts by name inside Movies.
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeTvEpisode(QString::fromUtf8(c.name), QString::fromUtf8(c.path)), c.episode) << c.name;
}

TEST(FilmCardRules, BadgeTooltipOfAnUnsureMatch)
{
    // The prefix goes and a full stop is added; a prefix in lower case gives no tooltip at all, as
    // does a missing note.
    EXPECT_EQ(matchBadgeTooltip(QStringLiteral("Unsure: the year differs")), QStringLiteral("the year differs."));
    EXPECT_EQ(matchBadgeTooltip(QStringLiteral("unsure: lower case")), std::nullopt);
    EXPECT_EQ(matchBadgeTooltip(std::nullopt), std::nullopt);
}
