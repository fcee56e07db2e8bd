// SPDX-License-Identifier: GPL-3.0-or-later
// Sidecar names of a video's base, and the hosts a match id page may open on.
#include "naming/sortbay/MatchIdLinks.h"

#include <gtest/gtest.h>

using namespace pel;

// The rule is the exact base followed by a dot, case included. "Film." passes for the base "Film",
// but "Film.srt" fails for the base "Film.", which would need two dots in a row.
TEST(MatchIdLinks, SidecarNamesNeedTheBaseThenADot)
{
    struct Case {
        const char* name;
        const char* base;
        bool sidecar;
    } cases[] = {
        {"Film.en.srt", "Film", true},
        {"Film.srt", "Film.", false},
        {"Film", "Film", false},
        {"film.srt", "Film", false},
        {"Filmx.srt", "Film", false},
        {"Film.", "Film", true},
        {"Show.S01E01.nfo", "Show.S01E01", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSidecarNameOf(QString::fromLatin1(c.name), QString::fromLatin1(c.base)), c.sidecar)
            << c.name << " of " << c.base;
}

TEST(MatchIdLinks, OnlyListedHostsAreOpened)
{
    EXPECT_TRUE(isAllowedLinkHost(QStringLiteral("thetvdb.com")));
    EXPECT_TRUE(isAllowedLinkHost(QStringLiteral("www.themoviedb.org")));
    EXPECT_TRUE(isAllowedLinkHost(QStringLiteral("themoviedb.org")));
    EXPECT_FALSE(isAllowedLinkHost(QStringLiteral("thetvdb.com.example.net")));
    EXPECT_FALSE(isAllowedLinkHost(QStringLiteral("THETVDB.COM"))) << "hosts compare exactly";
    EXPECT_FALSE(isAllowedLinkHost(QString()));
    EXPECT_EQ(matchIdSiteName(MatchIdSite::tvdb), QStringLiteral("TheTVDB"));
    EXPECT_EQ(matchIdSiteLabel(MatchIdSite::tmdb), QStringLiteral("TMDB"));
}
