// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MetadataRecords.h"
#include "library/metadata/MetadataProxyClient.h"

#include <gtest/gtest.h>

using namespace pel;

TEST(SeriesNames, LanguageCodesAndParameters)
{
    EXPECT_EQ(normalizeLanguageCode(QStringLiteral(" DEU ")), "deu");
    for (const char* bad : {"de", "en-US", ""})
        EXPECT_FALSE(normalizeLanguageCode(QString::fromLatin1(bad))) << bad;
    const Json params = Json::parse(R"({"tvdb_id":1})");
    for (const char* eng : {"eng", " ENG "})
        EXPECT_EQ(withLanguageParam(params, QString::fromLatin1(eng)), params);
    EXPECT_EQ(withLanguageParam(params, std::nullopt), params);
    EXPECT_EQ(withLanguageParam(params, QStringLiteral("jpn")), Json::parse(R"({"tvdb_id":1,"language":"jpn"})"));
    EXPECT_EQ(params, Json::parse(R"({"tvdb_id":1})"));
}

TEST(SeriesNames, DisplayChoiceTable)
{
    struct Case {
        const char* record;
        const char* language;
        bool preferOriginal;
        std::optional<DisplayChoice> choice;
    } cases[] = {
        {R"({"primary_name":"Shingeki"})", "eng", true, DisplayChoice{"original", "Shingeki"}},
        {R"({"primary_name":"Shingeki","originalLanguage":"jpn","localized_name":"AoT"})", "eng", true,
         DisplayChoice{"jpn", "Shingeki"}},
        {R"({"primary_name":"Dark","localized_name":"Dark","originalLanguage":"jpn"})", "eng", false,
         DisplayChoice{"jpn", "Dark"}},
        {R"({"localized_name":"Le Bureau","nameTranslations":["fra","deu"],"aliases":[{"language":"eng","name":"The Office"}]})",
         "eng", false, DisplayChoice{"eng", "The Office"}},
        {R"({"localized_name":"X","nameTranslations":["fra"],"aliases":[{"language":"deu","name":" Y "},{"language":"eng","name":"Z"}]})",
         "deu", false, DisplayChoice{"deu", "Y"}},
        {R"({"localized_name":"","name":"Plain"})", "eng", false, DisplayChoice{"eng", "Plain"}},
        {R"({"title":"Only title"})", "eng", false, DisplayChoice{"eng", "Only title"}},
        {R"({"primary_name":"P"})", "eng", false, std::nullopt},
        {R"({})", "eng", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickDisplayName(Json::parse(c.record), QString::fromLatin1(c.language), c.preferOriginal), c.choice)
            << c.record;
    EXPECT_FALSE(pickDisplayName(std::nullopt, "eng", true));

    const Json untrusted = Json::parse(R"({"localized_name":"N","nameTranslations":["fra"],"originalLanguage":"jpn"})");
    EXPECT_TRUE(lacksTrustedName(untrusted, "eng"));
    EXPECT_FALSE(lacksTrustedName(
        Json::parse(R"({"localized_name":"N","nameTranslations":["fra","jpn"],"originalLanguage":"jpn"})"), "eng"));
    EXPECT_FALSE(lacksTrustedName(Json::parse(R"({"localized_name":"N","originalLanguage":"jpn"})"), "eng"));
}

TEST(SeriesRecord, ReadersTable)
{
    const Json series = Json::parse(
        R"({"seasons":[{"number":0},{"number":1},{"number":2},{"number":2},{"number":3,"type":{"id":2}},{"number":4,"type":"x"},"bad"],
        "remoteIds":[{"sourceName":"IMDB","id":"tt12x"},{"sourceName":"imdb.com","id":" tt0903747 "},{"sourceName":"TheMovieDB","id":"x1"},{"sourceName":"TheMovieDB","id":"1396"}],
        "genres":[{"name":"Drama"},"Crime",{"id":3}],"status":{"name":"Ended"},"originalNetwork":{"name":"AMC"}})");
    EXPECT_EQ(officialSeasonNumbers(series), QList<qint64>({1, 2, 4}));
    EXPECT_EQ(imdbIdFromRemoteIds(series["remoteIds"]), "tt0903747");
    EXPECT_FALSE(tmdbIdFromRemoteIds(series["remoteIds"])) << "only the first TMDB entry counts";
    EXPECT_EQ(genresJsonOf(series), R"(["Drama","Crime"])");
    EXPECT_EQ(seriesStatusText(series), "Ended");
    EXPECT_EQ(seriesStatusText(Json::parse(R"({"status":"Continuing"})")), "Continuing");
    EXPECT_EQ(networkNameOf(series), "AMC");
    EXPECT_FALSE(genresJsonOf(Json::parse(R"({"genres":[1]})")));
    EXPECT_THROW(officialSeasonNumbers(Json::parse(R"({"seasons":{}})")), MalformedAnswer);
}

TEST(SearchAndEpisodeRecords, Readers)
{
    EXPECT_FALSE(hasLetterOrDigit(QStringLiteral("?!… -")));
    EXPECT_TRUE(hasLetterOrDigit(QStringLiteral("東京")));
    EXPECT_TRUE(hasLetterOrDigit(QStringLiteral("٣")));
    EXPECT_EQ(readTriedLanguages(Json::parse(R"(["ENG ","eng","fr",5])")), QStringList({"eng"}));
    EXPECT_TRUE(readTriedLanguages(Json("eng")).isEmpty());
    EXPECT_EQ(
        normalizeEpisodeRecord(Json::parse(R"({"number":"12","firstAired":"2001-01-01","runtime":0})"), 2),
        Json::parse(
            R"({"season_number":2,"episode_number":12,"name":"Episode 12","air_date":"2001-01-01","runtime":null})"));
    EXPECT_EQ(normalizeEpisodeRecord(Json::parse(R"({"number":"x","runtime":44.7,"id":5})"), 1)["runtime"], 44);
    EXPECT_TRUE(parseCachedEpisodes(QStringLiteral("{")).isEmpty());
    EXPECT_EQ(parseCachedEpisodes(QStringLiteral(R"([{"a":1},2])")).size(), 1);
    EXPECT_EQ(jsonReleaseDate(Json::parse(R"({"first_air_date":"1999-03-04"})")), "1999");
    EXPECT_EQ(jsonReleaseDate(Json::parse(R"({"year":1850,"releases":[{"date":"c. 1927"}]})")), "1927");
    EXPECT_EQ(jsonReleaseDate(Json::parse(R"({"releaseDate":"unknown"})")), "");
    EXPECT_EQ(releaseYearFromDate(QStringLiteral("1234 then 2024-05")), "2024");
    EXPECT_EQ(jsonNameOrTitle(Json::parse(R"({"title":" T "})")), "T");
}

TEST(ProxyErrors, RetryableDefaults)
{
    EXPECT_TRUE(isRetryableProxyCode("rate_limited", std::nullopt));
    EXPECT_TRUE(isRetryableProxyCode("unreachable", std::nullopt));
    EXPECT_TRUE(isRetryableProxyCode("x", 500));
    EXPECT_TRUE(isRetryableProxyCode("http_502", std::nullopt));
    EXPECT_FALSE(isRetryableProxyCode("not_found", 404));
    const ProxyErrorInfo info = proxyErrorFromAnswer(nullptr, std::nullopt, std::nullopt, "insecure_connection");
    EXPECT_EQ(info.code, "insecure_connection");
    EXPECT_FALSE(info.retryable);
}
