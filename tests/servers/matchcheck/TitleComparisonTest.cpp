// SPDX-License-Identifier: GPL-3.0-or-later
// Titles written two ways, the season and episode of a file name, and the
// metadata-site links of an issue's ids.

#include "naming/sortbay/MatchIdLinks.h"
#include "servers/matchcheck/IssueIdLinks.h"
#include "servers/matchcheck/TitleComparison.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

TEST(TitleComparison, WordsLowerNumbersAndDropALeadingThe)
{
    EXPECT_EQ(comparisonWords(QStringLiteral("Pokémon")), (QStringList{"pok", "mon"}));
    EXPECT_EQ(comparisonWords(QStringLiteral("Agent 007 & 42")),
              (QStringList{"agent", "seven", "and", "forty", "two"}));
    EXPECT_EQ(comparisonWords(QStringLiteral("1080 2024 0001")), (QStringList{"1080", "2024", "0001"}));
    EXPECT_EQ(comparisonWords(QStringLiteral("The Thing the")), (QStringList{"thing", "the"}));
    EXPECT_TRUE(comparisonWords(QStringLiteral("The")).isEmpty());
    EXPECT_TRUE(comparisonWords(QStringLiteral("?!…")).isEmpty());
}

TEST(TitleComparison, NumberWords)
{
    const std::vector<std::pair<int, QStringList>> cases{
        {0, {"zero"}},
        {19, {"nineteen"}},
        {21, {"twenty", "one"}},
        {40, {"forty"}},
        {105, {"one", "hundred", "and", "five"}},
        {120, {"one", "hundred", "and", "twenty"}},
        {300, {"three", "hundred"}},
        {999, {"nine", "hundred", "and", "ninety", "nine"}},
    };
    for (const auto& [number, words] : cases)
        EXPECT_EQ(numberToWords(number), words) << number;
}

TEST(TitleComparison, SameTitleWrittenDifferentlyBothWays)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"The Office", "Office", true},
        {"Law & Order", "Law and Order", true},
        {"Star Wars Episode 4", "star wars: episode four", true},
        {"Spider-Man", "Spiderman", true},
        {"Friends", "Fiends", true},
        {"Lost", "Last", false},
        {"Alien", "Alien Resurrection", true},
        {"Doctor Who", "Who Doctor", true},
        {"The", "The", false},
        {"!!", "!!", false},
        {"Breaking Bad", "Better Call Saul", false},
        {"One Two Three Four Five", "Five Nine Ten Eleven Twelve", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameTitleWrittenDifferently(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
        EXPECT_EQ(sameTitleWrittenDifferently(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.same)
            << c.b << " / " << c.a;
    }
}

TEST(TitleComparison, SeasonAndEpisodeOfTheFileNameOnly)
{
    using Pair = std::optional<std::pair<int, int>>;
    const std::vector<std::pair<const char*, Pair>> cases{
        {"Show.S01E02.mkv", std::pair{1, 2}},
        {"show s1 e2.mkv", std::pair{1, 2}},
        {"Show_S01-E02.mkv", std::pair{1, 2}},
        {"S01.E02.mkv", std::pair{1, 2}},
        {"Show.S10E100.mkv", std::pair{10, 100}},
        {"Show 1x02.mkv", std::nullopt},
        {"1002 - Title.mkv", std::nullopt},
        {"0102 - Title.mkv", std::nullopt},
        {"102 - Pilot.mkv", std::pair{1, 2}},
        {"/media/S01E05/102 - Pilot.mkv", std::pair{1, 2}},
        {"C:\\tv\\S02E03\\Show - 102.mkv", std::nullopt},
        {"Show - 102.mkv", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(seasonEpisodeFromFileName(QString::fromUtf8(path)), expected) << path;
}

TEST(TitleComparison, SeasonEpisodeTextPadsAndCountsMissingAsZero)
{
    EXPECT_EQ(seasonEpisodeText(1, 2), QStringLiteral("S01E02"));
    EXPECT_EQ(seasonEpisodeText(10, 100), QStringLiteral("S10E100"));
    EXPECT_EQ(seasonEpisodeText(std::optional<qint64>(3), std::nullopt), QStringLiteral("S03E00"));
}

TEST(MatchIdLinks, KindsAndAddressesBySide)
{
    ServerMatchIssue tv;
    tv.serverSeason = 1;
    tv.serverTvdbId = 349232;
    tv.serverTmdbId = 62852;
    tv.localTvdbId = 81189;
    tv.localTmdbId = 1396;
    const auto server = matchIdLinksFor(tv, MatchIdSide::server);
    ASSERT_EQ(server.size(), 2);
    EXPECT_EQ(server[0].site, MatchIdSite::tvdb);
    EXPECT_EQ(server[0].kind, MatchIdKind::episode);
    EXPECT_EQ(server[0].address, QStringLiteral("https://thetvdb.com/dereferrer/episode/349232"));
    EXPECT_EQ(server[1].address, QStringLiteral("https://www.themoviedb.org/tv/episode/62852"));
    const auto library = matchIdLinksFor(tv, MatchIdSide::library);
    ASSERT_EQ(library.size(), 2);
    EXPECT_EQ(library[0].kind, MatchIdKind::show);
    EXPECT_EQ(library[0].address, QStringLiteral("https://thetvdb.com/dereferrer/series/81189"));
    EXPECT_EQ(library[1].address, QStringLiteral("https://www.themoviedb.org/tv/1396"));

    ServerMatchIssue film;
    film.serverTvdbId = 0;
    film.serverTmdbId = 603;
    film.localTvdbId = 12;
    film.localTmdbId = -4;
    const auto filmServer = matchIdLinksFor(film, MatchIdSide::server);
    ASSERT_EQ(filmServer.size(), 1);
    EXPECT_EQ(filmServer[0].address, QStringLiteral("https://www.themoviedb.org/movie/603"));
    const auto filmLocal = matchIdLinksFor(film, MatchIdSide::library);
    ASSERT_EQ(filmLocal.size(), 1);
    EXPECT_EQ(filmLocal[0].address, QStringLiteral("https://thetvdb.com/dereferrer/movie/12"));
    EXPECT_TRUE(matchIdLinksFor(ServerMatchIssue{}, MatchIdSide::server).isEmpty());
    for (const IssueIdLink& link : server + library + filmServer + filmLocal)
        EXPECT_TRUE(isAllowedLinkHost(QUrl(link.address).host())) << link.address.toStdString();
}

}  // namespace
}  // namespace pel::matchcheck
