// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/text/TitleText.h"
#include "library/identify/ManualSearch.h"
#include "tests/library/identify/IdentifyHarness.h"

#include <QTest>

using namespace pel;
using namespace pel::identtest;

namespace {

// Runs ManualSearch against a scripted metadata service and checks both the records it returns and
// the message it leaves behind. SearchHarness adds a message, a lookup cache and an error recorder
// to IdentifyHarness and passes them to the search through its Setup; run() waits for one search
// and returns its list. The tests script the service first, then run, then read the list, the
// message, the recorded errors or the service's call log. Later tests cover season episodes, the
// cache's own rules, and a search whose client goes away while a request is out.
struct SearchHarness : IdentifyHarness {
    ManualSearchMessage message;
    // The cache asks the harness clock for the time, so expiry follows test time and not the
    // machine's.
    TvdbLookupCache cache{[this] { return clock; }};
    QStringList recorded;
    // Declared last so that it is destroyed first: its Setup was given raw pointers to the cache
    // and message above.
    std::unique_ptr<ManualSearch> search;

    SearchHarness()
    {
        // The search shares this preferences object, so a test can still flip a switch after
        // construction, as GatesAndMessages does.
        preferences->values.insert("use_tvdb", true);
        ManualSearch::Setup s;
        s.client = client.get();
        s.preferences = preferences;
        s.cache = &cache;
        s.message = &message;
        s.recordActionError = [this](const QString& action, const QString& error) {
            recorded << action + ": " + error;
        };
        search = std::make_unique<ManualSearch>(std::move(s));
    }
    JsonList run(const QString& text, const QString& kind, std::optional<int> year = std::nullopt)
    {
        return await(search->searchMetadataManually(text, kind, year));
    }
    // An unset message reads as empty text here. Tests that must prove no message was set look at
    // message.text() itself.
    QString messageText() const { return message.text().value_or(QString()); }
};

// The id goes in as a decimal string, while the tests expect a number back, so the search has to
// convert it.
Json film(qint64 id, const std::string& name, const std::string& year)
{
    Json r = Json::object();
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    r["year"] = year;
    return r;
}

}  // namespace

TEST(ManualSearch, GatesAndMessages)
{
    SearchHarness h;
    // Text of spaces only counts as no search at all: an empty list and no message.
    EXPECT_TRUE(h.run("   ", "TV").isEmpty());
    EXPECT_FALSE(h.message.text());
    h.preferences->values.insert("use_tvdb", false);
    EXPECT_TRUE(h.run("Lost", "TV").isEmpty());
    EXPECT_EQ(h.messageText(), "No metadata source is enabled. Turn on TheTVDB in Settings → Library to search.");
    // use_tvdb is still off here, so this also shows that the offline message wins over the one
    // about sources.
    h.preferences->values.insert("use_online_mode", false);
    EXPECT_TRUE(h.run("Lost", "TV").isEmpty());
    EXPECT_EQ(h.messageText(),
              "Offline mode is on, so online search is unavailable. Turn it on in Settings → General "
              "→ Connectivity.");
    EXPECT_TRUE(h.service.calls().isEmpty());
}

TEST(ManualSearch, ShowsByIdFallBackToTextAndVariants)
{
    SearchHarness h;
    // The input is only digits, so it is tried as an id first. The padded image link must come
    // back trimmed, and 2008-01-20 must be cut to the year 2008.
    h.service.setSeries(
        123456,
        Json::parse(R"({"name":"Found By Id","image":" https://art.example/i.jpg ","firstAired":"2008-01-20"})"));
    auto list = h.run("123456", "TV");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["id"], 123456);
    EXPECT_EQ(list[0]["name"], "Found By Id");
    EXPECT_EQ(list[0]["first_air_date"], "2008");
    EXPECT_EQ(list[0]["image_url"], "https://art.example/i.jpg");
    EXPECT_EQ(list[0]["_tvdbOnly"], true);

    // An unknown bare id is searched as a name.
    h.service.setSearch("654321", Json::array({seriesResult(9, "Number Show")}));
    list = h.run("654321", "TV");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["name"], "Number Show");

    // Nothing under the typed spelling: the first differing variant that answers.
    h.service.setSearch("Frankenstain", Json::array({seriesResult(11, "Frankenstain")}));
    // The only scripted spelling is Frankenstain, so getting id 11 proves that a second query went
    // out under a changed spelling.
    list = h.run("Frankenstein", "TV");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["id"], 11);
}

TEST(ManualSearch, LinksOfTheOtherKindAndUnknownPages)
{
    SearchHarness h;
    EXPECT_TRUE(h.run("series-123456", "Movie").isEmpty());
    EXPECT_EQ(h.messageText(),
              "That TheTVDB link is for a TV show, and this is a movie. Paste the link to the movie "
              "page instead.");
    // The kind is read from the typed text alone, so the wrong kind is refused before any request
    // is made.
    EXPECT_TRUE(h.service.calls().isEmpty());

    // No scripted record carries this slug, so the link cannot be tied to a page and the user is
    // asked for the number.
    EXPECT_TRUE(h.run("https://thetvdb.com/series/no-such-show", "TV").isEmpty());
    EXPECT_EQ(h.messageText(),
              "PEL could not find that TheTVDB page by its link. Open the page and paste the number "
              "shown as its ID instead.");

    EXPECT_TRUE(h.run("movie-42", "Movie").isEmpty());
    EXPECT_EQ(h.messageText(), "TheTVDB has no movie with id 42.");

    // A slug is searched with its hyphens turned into spaces, good-show as "good show". Of the two
    // records that come back only the one whose slug equals the link's is kept, so 78 is dropped
    // despite its similar name.
    Json slugged = seriesResult(77, "Good Show");
    slugged["slug"] = "good-show";
    h.service.setSearch("good show", Json::array({slugged, seriesResult(78, "Good Show Again")}));
    const auto list = h.run("https://thetvdb.com/series/good-show", "TV");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["id"], 77);
    // The "no movie with id 42" text from the previous run must be gone: a search that succeeds
    // leaves no old message behind.
    EXPECT_FALSE(h.message.text());
}

TEST(ManualSearch, FilmYearSearchFirstAndOnlyThatYear)
{
    SearchHarness h;
    h.service.setSearch("Matrix", Json::array({film(1, "The Matrix", "1999"), film(2, "Matrix Reloaded", "2003"),
                                               film(3, "Matrix Doc", "1999")}));
    // The fake answers by query only, so the year search gives the same list;
    // records outside 1999 are still dropped.
    const auto list = h.run("Matrix", "Movie", 1999);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["id"], 1);
    EXPECT_EQ(list[0]["release_date"], "1999");
    // Id 3 moves up to index 1 because the 2003 film between them is dropped; the service's order
    // is otherwise kept.
    EXPECT_EQ(list[1]["id"], 3);
}

TEST(ManualSearch, FailuresBecomeFriendlyTextsAndPausedReasons)
{
    SearchHarness h;
    h.service.script(FakeMetadataService::failure(400, "weird"));
    EXPECT_TRUE(h.run("Zzz", "TV").isEmpty()) << "a short name without spelling variants";
    EXPECT_EQ(h.messageText(), "The metadata service could not answer that search (weird). Try again shortly.");

    // Unlike the 400 above, a dropped connection gives no reason to quote, so the general
    // connection text is expected.
    test::FakeHttpServer::Answer drop;
    drop.dropConnection = true;
    h.service.setOutage(drop);
    // Has to exist before the run, or the error line would be logged with nothing capturing it.
    LogCapture log;
    EXPECT_TRUE(h.run("Dropped", "TV").isEmpty());
    EXPECT_EQ(h.messageText(), "Search failed. Check your connection and try again.");
    // One entry after two failures: the 400 answer was shown to the user but not recorded as an
    // action error.
    ASSERT_EQ(h.recorded.size(), 1);
    EXPECT_TRUE(h.recorded[0].startsWith("manual search: "));
    EXPECT_TRUE(log.contains("searchManual error: "));

    EXPECT_EQ(friendlySearchErrorText(std::make_exception_ptr(ProxyException::circuitOpen())),
              "Online lookups are paused after repeated failures. They resume automatically in a moment.");
    EXPECT_EQ(friendlySearchErrorText(std::make_exception_ptr(ProxyException("auth_unavailable", "no token"))),
              "Online services are temporarily unavailable for this install. They should resume shortly — if this "
              "keeps happening, please contact support.");
    // A code without a text of its own is named in the details; what is quoted is the code "nope",
    // not the message "refused".
    const QString other = friendlySearchErrorText(std::make_exception_ptr(ProxyException("nope", "refused")));
    EXPECT_TRUE(other.endsWith("Details: service answer: nope")) << other.toStdString();
}

TEST(ManualSearch, SeasonEpisodesCachedAndBuiltFromTheSeriesRecord)
{
    SearchHarness h;
    h.service.setSeason(500, 1, metatest::episodes({1, 2}));
    auto list = await(h.search->loadTvdbSeasonEpisodes(500, 1));
    EXPECT_EQ(list.size(), 2);
    // Remembers the call count after the first load; the second load of the same season must leave
    // it unchanged.
    const int calls = int(h.service.calls().size());
    list = await(h.search->loadTvdbSeasonEpisodes(500, 1));
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(h.service.calls().size(), calls) << "served from the cache";

    // Series 600 has no scripted season answer, so its episodes come from the seasons inside the
    // series record. The second episode has a string number and no name: "2" must become 2 and the
    // name is filled in as "Episode 2".
    h.service.setSeries(600, Json::parse(R"({"name":"S","seasons":[{"number":2,"episodes":[
        {"number":1,"name":"Pilot","firstAired":"2001-01-01"},{"number":"2"}]}]})"));
    list = await(h.search->loadTvdbSeasonEpisodes(600, 2));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["name"], "Pilot");
    EXPECT_EQ(list[0]["air_date"], "2001-01-01");
    EXPECT_EQ(list[1]["episode_number"], 2);
    EXPECT_EQ(list[1]["name"], "Episode 2");
    EXPECT_EQ(list[1]["season_number"], 2);
    // A season absent from the record gives an empty list and no exception.
    EXPECT_TRUE(await(h.search->loadTvdbSeasonEpisodes(600, 9)).isEmpty());

    // The picker's state follows a load, and a failed load shows its text.
    EpisodePickerState picker(600);
    picker.setSeason(2);
    await(picker.loadSeasonEpisodes(*h.search));
    EXPECT_FALSE(picker.loading());
    EXPECT_EQ(picker.episodes().size(), 2);
    // Without a series id the load must still finish, leaving an error text and no episodes.
    EpisodePickerState noSeries(std::nullopt);
    noSeries.setSeason(1);
    await(noSeries.loadSeasonEpisodes(*h.search));
    EXPECT_TRUE(noSeries.error());
    EXPECT_TRUE(noSeries.episodes().isEmpty());
}

TEST(TvdbLookupCacheRules, ExpiryEmptyValuesAndEviction)
{
    // The cache's clock reads this variable by reference, so moving it forward ages the entries
    // without waiting.
    QDateTime now = QDateTime::currentDateTimeUtc();
    TvdbLookupCache cache([&] { return now; });
    cache.write("a", Json::array({1}));
    cache.write("empty", Json::array());
    EXPECT_TRUE(cache.read("a"));
    EXPECT_FALSE(cache.read("empty")) << "an empty value is never served";
    // Both reads count as hits: the empty value was found, even though it is not handed out.
    EXPECT_EQ(cache.hits(), 2);
    now = now.addSecs(3601);
    EXPECT_FALSE(cache.read("a"));
    EXPECT_EQ(cache.misses(), 1);
    // Three more new keys than fit, so at least three entries must go. The count below is a lower
    // bound because entries from the first part may be evicted as well.
    for (int i = 0; i < TvdbLookupCache::kMaxEntries + 3; ++i)
        cache.write(QString::number(i), Json(i));
    EXPECT_EQ(cache.size(), TvdbLookupCache::kMaxEntries);
    EXPECT_GE(cache.evictions(), 3);
    EXPECT_FALSE(cache.read("0")) << "least recently used went first";
}

// The window that asked can close, and the program can end, while a search
// is out: the search then ends with nothing and touches neither its client
// nor itself again (it went on with a second search on the gone client).
TEST(ManualSearch, ASearchWhoseClientOrItselfGoesWhileARequestIsOutEndsEmpty)
{
    for (const bool searchGoesToo : {false, true}) {
        SCOPED_TRACE(searchGoesToo ? "search and client go" : "client goes");
        SearchHarness h;
        h.service.setSearch("Heat", Json::array({film(5, "Heat", "1995")}));
        QObject context;
        bool ended = false;
        // Starts with one record, so an empty list at the end can only come from the callback.
        JsonList got{Json::object()};
        // Connected and not awaited, because the test has to act while the request is still out.
        QCoro::connect(h.search->searchMetadataManually(QStringLiteral("Heat"), QStringLiteral("Movie"), 1995),
                       &context, [&](JsonList list) {
                           ended = true;
                           got = std::move(list);
                       });
        // Without this check a search that had already finished would pass, and the resets below
        // would prove nothing.
        ASSERT_FALSE(ended);
        if (searchGoesToo)
            h.search.reset();
        h.client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        EXPECT_TRUE(got.isEmpty());
    }
}
