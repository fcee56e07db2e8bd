// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "tests/library/metadata/MetadataHarness.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::metatest;
using pel::test::FakeMetadataService;

// Drives the metadata client and the series cache against a scripted fake service and pins down
// what is sent, how answers are normalised and how long they are kept. A test sets or scripts an
// answer, awaits a client call, then reads the rows and the list of recorded calls; an unchanged
// call count is the proof that a cache answered. Expiry is reached by moving the harness clock, so
// the order of calls and clock steps matters within a test. Harnesses are built inside each test,
// so no state passes from one test to another.
TEST(MetadataSearch, CacheKeysQueriesAndErrors)
{
    Harness h;
    // Two inputs are fed in: three result entries and the tried languages. The bare 7 is not an
    // object and is dropped, so three entries give two rows. A row whose id is not numeric stays,
    // but without an id.
    h.service.setSearch("  The Office ",
                        Json::parse(R"([{"tvdb_id":"73244","name":"The Office","year":2005,"firstAired":"x"},
        {"tvdb_id":"abc","name":"No id"}, 7])"),
                        Json::parse(R"(["ENG ","eng","fr",5,"deu"])"));
    const JsonList results = test::await(h.client->searchSeries(QStringLiteral("  The Office ")));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0]["id"], 73244);
    EXPECT_EQ(results[0]["tvdb_id"], "73244");
    // "x" is no date, so the year steps in: 2005 becomes 2005-01-01. The second row has neither
    // and gets an empty string.
    EXPECT_EQ(results[0]["firstAired"], "2005-01-01");
    EXPECT_FALSE(results[1].contains("id"));
    EXPECT_EQ(results[1]["firstAired"], "");
    // Codes are trimmed, lower-cased and made unique, so "ENG " and "eng" become one. The
    // two-letter "fr" and the number 5 are dropped.
    EXPECT_EQ(h.client->lastTriedLanguages(), QStringList({"eng", "deu"}));
    // Only the cache key is normalised; the service gets the query with its spaces and capitals as
    // typed.
    EXPECT_EQ(h.service.calls()[0].params, Json::parse(R"({"query":"  The Office "})"));

    // Same key within 30 minutes: no request; after, a new one.
    EXPECT_EQ(test::await(h.client->searchSeries(QStringLiteral("the office"))).size(), 2);
    EXPECT_EQ(h.service.calls().size(), 1);
    h.advance(std::chrono::minutes(31));
    test::await(h.client->searchSeries(QStringLiteral("the office")));
    EXPECT_EQ(h.service.calls().size(), 2);

    // Punctuation only, blank: nothing sent.
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("?!…"))).isEmpty());
    // The languages of the last real search must not linger after one that sent nothing.
    EXPECT_TRUE(h.client->lastTriedLanguages().isEmpty());
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("   "))).isEmpty());
    EXPECT_EQ(h.service.calls().size(), 2);
    // A name read from bytes that are not valid text (Latin-1 "Am\xe9lie"): nothing sent either.
    EXPECT_TRUE(test::await(h.client->searchMovies(QStringLiteral("Am\uFFFDlie"), 2001)).isEmpty());
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("Am\uFFFDlie"))).isEmpty());
    EXPECT_EQ(h.service.calls().size(), 2);

    // A film year out of range is dropped.
    test::await(h.client->searchMovies(QStringLiteral("Metropolis"), 1850));
    EXPECT_EQ(h.service.calls().last().params, Json::parse(R"({"query":"Metropolis"})"));
    // The same title with a usable year has to go out as a request of its own; an answer cached
    // for the title alone must not serve it.
    test::await(h.client->searchMovies(QStringLiteral("Metropolis"), 1927));
    EXPECT_EQ(h.service.calls().last().params, Json::parse(R"({"query":"Metropolis","year":1927})"));

    // Service failures are an empty list with the reason kept.
    h.service.script(FakeMetadataService::failure(400, "query_has_no_letters"));
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("x1"))).isEmpty());
    // This one code means the query could not be searched at all, so it counts as a plain empty
    // result. Other codes, such as "weird" below, are reported.
    EXPECT_FALSE(h.client->lastSearchErrorCode());
    h.service.script(FakeMetadataService::failure(400, "weird"));
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("x2"))).isEmpty());
    EXPECT_EQ(h.client->lastSearchErrorCode(), "weird");
    // Errors can also be looked up by search key, here "ss:" followed by the query text.
    EXPECT_EQ(h.client->searchErrorFor("ss:x2"), "weird");
    // A query not used before is needed for the offline check, since an earlier one could be
    // answered from the cache.
    h.preferences->values.insert(QStringLiteral("use_online_mode"), false);
    EXPECT_TRUE(test::await(h.client->searchSeries(QStringLiteral("x3"))).isEmpty());
    EXPECT_EQ(h.client->lastSearchErrorCode(), "offline");
}

TEST(MetadataSeries, CachedPerLanguageForSixHoursAndNoneOnServiceErrors)
{
    Harness h;
    h.service.setSeries(81189, Json::parse(R"({"name":"Breaking Bad","seasons":[]})"));
    EXPECT_EQ((*test::await(h.client->getSeries(81189)))["name"], "Breaking Bad");
    // The language is lower-cased for the key and a missing one counts as eng, so this call is
    // answered by the first.
    test::await(h.client->getSeries(81189, QStringLiteral("ENG")));
    EXPECT_EQ(h.service.calls().size(), 1) << "no language and eng share a key";
    test::await(h.client->getSeries(81189, QStringLiteral("jpn")));
    EXPECT_EQ(h.service.calls().last().params, Json::parse(R"({"tvdb_id":81189,"language":"jpn"})"));
    // One second past the limit, so the entry is stale whichever way the exact boundary is
    // treated.
    h.advance(std::chrono::hours(6) + std::chrono::seconds(1));
    test::await(h.client->getSeries(81189));
    EXPECT_EQ(h.service.calls().size(), 3);
    // The fake has no series 1. A service error such as this ends as an empty optional, while an
    // answer of the wrong shape, below, throws.
    EXPECT_FALSE(test::await(h.client->getSeries(1)));
    // The answer claims success but its series is an array instead of an object.
    h.service.script(FakeMetadataService::okAnswer(Json::parse(R"({"ok":true,"series":[1]})")));
    EXPECT_THROW(test::await(h.client->getSeries(2)), MalformedAnswer);
}

TEST(MetadataSeasons, CachedRowsNotFoundAndOneFetchForConcurrentCallers)
{
    Harness h;
    // The two rows differ on purpose: the number and the runtime come once as text and once as a
    // number, the date sits under two different names, and one row has no name while the other has
    // an empty one.
    Json season = Json::parse(
        R"([{"number":"3","firstAired":"2020-02-02","runtime":0},{"number":1,"name":"","aired":"2020-01-01","id":9,"runtime":"44"}])");
    h.service.setSeason(100, 1, season);
    // Both tasks are started before either is awaited. A QCoro task runs at once up to its first
    // suspension, so the second call finds the first request still under way.
    auto first = h.client->getSeasonEpisodes(100, 1);
    auto second = h.client->getSeasonEpisodes(100, 1);
    const JsonList a = test::await(std::move(first));
    const JsonList b = test::await(std::move(second));
    EXPECT_EQ(h.service.calls().size(), 1) << "two callers, one request";
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 2);
    // The answer's order is kept, with episode 3 before episode 1. A missing name becomes "Episode
    // 3" while an empty one stays empty, and a runtime of 0 turns into null.
    EXPECT_EQ(
        a[0],
        Json::parse(
            R"({"season_number":1,"episode_number":3,"name":"Episode 3","air_date":"2020-02-02","runtime":null})"));
    EXPECT_EQ(
        a[1],
        Json::parse(
            R"({"season_number":1,"episode_number":1,"name":"","air_date":"2020-01-01","tvdbEpisodeId":9,"runtime":44})"));

    // No language was given, and the row is stored under eng.
    const auto row = test::await(h.db->proxySeasonCache(100, 1, QStringLiteral("eng")));
    ASSERT_TRUE(row);
    // The clock has not moved since the fetch, so the distance is exactly 6 * 3600 = 21600
    // seconds.
    EXPECT_EQ(h.clock.secsTo(row->expiresAt), 6 * 3600);

    // From the table for 6 hours, then fetched again.
    EXPECT_FALSE(test::await(h.client->getSeasonEpisode(100, 1, 2)));
    EXPECT_EQ((*test::await(h.client->getSeasonEpisode(100, 1, 3)))["name"], "Episode 3");
    // Episode 2 is not in the stored rows, and that is answered from them too, without asking the
    // service.
    EXPECT_EQ(h.service.calls().size(), 1);
    h.advance(std::chrono::hours(6) + std::chrono::seconds(1));
    test::await(h.client->getSeasonEpisodes(100, 1));
    EXPECT_EQ(h.service.calls().size(), 2);

    // Not found: empty, stored for an hour.
    EXPECT_TRUE(test::await(h.client->getSeasonEpisodes(100, 7)).isEmpty());
    EXPECT_TRUE(test::await(h.client->getSeasonEpisodes(100, 7)).isEmpty());
    // Two asks for season 7 add one request, 2 + 1 = 3, because the empty result was stored by the
    // first.
    EXPECT_EQ(h.service.calls().size(), 3);
    h.advance(std::chrono::minutes(61));
    test::await(h.client->getSeasonEpisodes(100, 7));
    EXPECT_EQ(h.service.calls().size(), 4);

    // Offline: empty, nothing stored, no log line.
    LogCapture log;
    h.preferences->values.insert(QStringLiteral("use_online_mode"), false);
    EXPECT_TRUE(test::await(h.client->getSeasonEpisodes(100, 9)).isEmpty());
    // A stored empty row would keep hiding the season after going online again, so being offline
    // must leave no trace in the table.
    EXPECT_FALSE(test::await(h.db->proxySeasonCache(100, 9, QStringLiteral("eng"))));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(MetadataSeasons, OriginalTitlesFetchInTheSeriesLanguage)
{
    Harness h;
    h.client->setPreferOriginalTitles(true);
    // The original language comes from the series record, so that record is needed before the
    // season can be asked for. "JPN" is lower-cased on the way.
    h.service.setSeries(5, Json::parse(R"({"name":"Show","originalLanguage":"JPN"})"));
    h.service.setSeason(5, 1, episodes({1}));
    test::await(h.client->getSeasonEpisodes(5, 1, QStringLiteral("deu")));
    // The caller's deu gives way to the original language.
    EXPECT_EQ(h.service.calls().last().params, Json::parse(R"({"tvdb_id":5,"season":1,"language":"jpn"})"));
    // The row is filed under the language fetched, not the one the caller named.
    EXPECT_TRUE(test::await(h.db->proxySeasonCache(5, 1, QStringLiteral("jpn"))));
}

TEST(MetadataSeasons, BatchesOfTwentyWithNotFoundMembers)
{
    Harness h;
    QList<QPair<qint64, qint64>> pairs;
    // A pair holds the season first and the series second, the reverse of getSeasonEpisodes.
    // Result keys turn it round again, as in "300:44" for season 44 of series 300.
    for (int s = 1; s <= 45; ++s) {
        pairs.append({s, 300});
        if (s != 44)
            h.service.setSeason(300, s, episodes({1, 2}));
    }
    pairs.append({1, 300});  // a repeat is asked once
    LogCapture log;
    const auto result = test::await(h.client->getSeasonsBatch(pairs));
    QList<int> sizes;
    // 46 pairs with one repeat leave 45 seasons, split as 20 + 20 + 5.
    for (const auto& c : h.service.calls())
        sizes << int(c.params["requests"].size());
    EXPECT_EQ(sizes, QList<int>({20, 20, 5}));
    EXPECT_EQ(result.size(), 45);
    // value() gives an empty list for an absent key as well; the size of 45 above is what shows
    // that season 44 has an entry.
    EXPECT_TRUE(result.value("300:44").isEmpty());
    EXPECT_EQ(result.value("300:2").size(), 2);
    EXPECT_TRUE(log.contains("[PelProxy] get_seasons_batch: 1 season(s) not found (skipped)"));
    // Unlike a single season look-up, a batch does not store a season that was not found, so the
    // next batch asks for it again.
    EXPECT_FALSE(test::await(h.db->proxySeasonCache(300, 44, QStringLiteral("eng"))));

    // Cached now, apart from the missing one.
    test::await(h.client->getSeasonsBatch(pairs));
    EXPECT_EQ(h.service.calls().size(), 4);
    EXPECT_EQ(h.service.calls().last().params["requests"], Json::parse(R"([{"tvdb_id":300,"season":44}])"));

    // A failed chunk leaves its pairs out; a malformed answer fails the batch.
    Harness g;
    // The failure is used up by the first chunk, seasons 1 to 20.
    g.service.script(FakeMetadataService::failure(400, "nope"));
    g.service.setSeason(1, 1, episodes({1}));
    QList<QPair<qint64, qint64>> many;
    for (int s = 1; s <= 21; ++s)
        many.append({s, 1});
    // Season 1 is known to the fake but sat in the failed chunk, so it is left out. Season 21 was
    // asked in the second chunk and has a key although it was not found.
    EXPECT_EQ(test::await(g.client->getSeasonsBatch(many)).keys(), QStringList({"1:21"}));
    // The result entry carries nothing but a season number, so it cannot be matched to a series.
    g.service.script(FakeMetadataService::okAnswer(Json::parse(R"({"ok":true,"results":[{"season":1}]})")));
    EXPECT_THROW(test::await(g.client->getSeasonsBatch({{1, 2}})), MalformedAnswer);
}

TEST(SeriesMetadataCacheTest, SeedKeepsStoredFieldsAndEnsureFreshRefreshesAfterSevenDays)
{
    Harness h;
    // Each list mixes entries that count with entries that must be skipped: genres as text, as an
    // object and as a number, seasons with and without a type, and an IMDB id of the wrong kind
    // ahead of the right one.
    h.service.setSeries(42,
                        Json::parse(R"({"name":"Show","slug":"show","overview":"Plot","originalNetwork":{"name":"Net"},
        "status":{"name":"Ended"},"firstAired":"2001-05-05","image":"https://img/x.jpg","genres":["Drama",{"name":"Crime"},3],
        "seasons":[{"number":0},{"number":1,"type":{"id":1}},{"number":2},{"number":3,"type":{"id":2}}],
        "remoteIds":[{"sourceName":"IMDB","id":"nm1"},{"sourceName":"IMDB","id":"tt0123"},{"sourceName":"TheMovieDB.com","id":"777"}]})"));
    h.service.setSeason(42, 1, episodes({1, 2}));
    h.service.setSeason(42, 2, episodes({1}));
    SeriesMetadataCache cache(*h.db, *h.client);
    ASSERT_TRUE(test::await(cache.seedSeries(42)));
    auto row = test::await(h.db->cachedSeriesByTvdbId(42));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Show");
    EXPECT_EQ(row->network, "Net");
    EXPECT_EQ(row->status, "Ended");
    // Season 0 and the season of type 2 are left out; season 2 has no type and counts, which
    // leaves 1 and 2.
    EXPECT_EQ(row->totalSeasons, 2);
    EXPECT_EQ(row->genresJson, R"(["Drama","Crime"])");
    // The first IMDB entry, "nm1", is passed over for the one starting with "tt".
    EXPECT_EQ(row->imdbId, "tt0123");
    EXPECT_EQ(row->tmdbId, 777);
    // Seeding also stores the episodes: two of season 1 and one of season 2.
    EXPECT_EQ(test::await(h.db->cachedEpisodesOfSeries(42)).size(), 3);

    // A later answer lacking fields keeps the stored ones.
    h.service.setSeries(42, Json::parse(R"({"name":"Show 2"})"));
    // Past the client's six hours, or the second seed would be served the first answer again.
    h.advance(std::chrono::hours(7));
    ASSERT_TRUE(test::await(cache.seedSeries(42)));
    row = test::await(h.db->cachedSeriesByTvdbId(42));
    EXPECT_EQ(row->name, "Show 2");
    EXPECT_EQ(row->imdbId, "tt0123");
    EXPECT_EQ(row->network, "Net");
    EXPECT_EQ(row->totalSeasons, 2);

    // Counted after the second seed, whose time is the start of the seven days. Six days on,
    // nothing may be sent.
    const qsizetype calls = h.service.calls().size();
    h.advance(std::chrono::hours(24 * 6));
    EXPECT_TRUE(test::await(cache.ensureFresh(42)));
    EXPECT_EQ(h.service.calls().size(), calls);
    // 6 days + 24 hours is exactly seven days, and that already counts as stale.
    h.advance(std::chrono::hours(24));
    EXPECT_TRUE(test::await(cache.ensureFresh(42)));
    EXPECT_GT(h.service.calls().size(), calls);

    // A series the service does not know gives false from both calls instead of an exception.
    EXPECT_FALSE(test::await(cache.seedSeries(999)));
    EXPECT_FALSE(test::await(cache.ensureFresh(999)));
}
