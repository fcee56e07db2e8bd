// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"
#include "tests/naming/analysis/AnalysisHarness.h"

using namespace pel;
using namespace pel::analysistest;

namespace {

Json candidates(const db::MediaItem& r)
{
    return parseJson(r.candidatesJson.value_or(QStringLiteral("[]"))).value_or(Json::array());
}

AnalysedQueueItem tvItem(const QString& path)
{
    AnalysedQueueItem a{AnalysisHarness::item(path), std::nullopt};
    a.row.type = QStringLiteral("TV");
    return a;
}

void runTv(AnalysisHarness& h, AnalysedQueueItem& a, bool online = true)
{
    await(analyzeTvItem(
        h.database(), a, AnalysisNaming(), [](const QString&) {}, online ? h.client.get() : nullptr));
}

}  // namespace

TEST(TvItemAnalysis, SeriesScoreDecidesMatchReviewOrNoAssignment)
{
    struct Case {
        const char* result;  // the service's name for the search "Show Name"
        const char* status;
        bool assigned;
        const char* closing;
    };
    const Case cases[] = {
        {"Show Name", "Ready", true, "TVDB Match (series score 100). Ready."},
        {"Some Other Programme", "Review", false,
         "TVDB results do not match this title well enough to apply. Pick the show manually."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        AnalysisHarness h;
        Json results = Json::array();
        results.push_back(series(100, c.result, "2010"));
        for (int i = 1; i <= 11; ++i)
            results.push_back(series(100 + i, "Unrelated " + std::to_string(i)));
        h.service.setSearch(QStringLiteral("Show Name"), results);
        h.service.setSeries(100, seriesRecord(c.result));
        h.service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "The Second One"}}));
        AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/Show.Name.S01E02.The.Second.One.mkv"));
        runTv(h, a);
        EXPECT_EQ(a.row.status, QString::fromUtf8(c.status));
        EXPECT_EQ(a.row.tvdbId.has_value(), c.assigned);
        EXPECT_TRUE(a.row.matchDebugLog->endsWith(QString::fromUtf8(c.closing))) << a.row.matchDebugLog->toStdString();
        const Json list = candidates(a.row);
        ASSERT_EQ(list.size(), 10u);  // at most ten, in the search's order
        EXPECT_EQ(list[0]["id"], 100);
        EXPECT_EQ(list[0]["_tvdbOnly"], true);
        EXPECT_EQ(list[0]["firstAired"], "2010-01-01");
        if (c.assigned) {
            EXPECT_EQ(a.row.episodeTitle, QStringLiteral("The Second One"));
            ASSERT_TRUE(a.row.newName);
            EXPECT_TRUE(a.row.newName->contains(QStringLiteral("S01E02"))) << a.row.newName->toStdString();
            EXPECT_DOUBLE_EQ(*a.confidence, 1.0);
        } else {
            EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("scores only")));
            EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("Fallback applied (Using File Show Name)")));
        }
    }
}

TEST(TvItemAnalysis, KnownSeriesChecksTheEpisodeTitle)
{
    struct Case {
        const char* file;
        bool manual;
        const char* status;
        const char* logPart;
    };
    const Case cases[] = {
        {"Show.Name.S01E02.The.Second.One.mkv", false, "Ready", "TVDB episode: S1E2 = 'The Second One' (lang: eng)"},
        {"Show.Name.S01E02.Completely.Different.mkv", false, "Review", "EPISODE TITLE CONFLICT: filename title"},
        {"Show.Name.S01E02.Completely.Different.mkv", true, "Ready", "TVDB episode: S1E2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AnalysisHarness h;
        h.service.setSeries(100, seriesRecord("Show Name"));
        h.service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "The Second One"}}));
        AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/") + QString::fromUtf8(c.file));
        a.row.tvdbId = 100;
        a.row.manualOverride = c.manual;
        a.row.candidatesJson = QStringLiteral(R"([{"id":100,"name":"Show Name"}])");
        a.confidence = 0.9;
        runTv(h, a);
        EXPECT_EQ(a.row.status, QString::fromUtf8(c.status));
        EXPECT_TRUE(a.row.matchDebugLog->contains(QString::fromUtf8(c.logPart))) << a.row.matchDebugLog->toStdString();
        if (QString::fromUtf8(c.status) == QLatin1String("Review")) {
            EXPECT_DOUBLE_EQ(*a.confidence, 0.4);  // half of 0.9, at most 0.4
        }
        EXPECT_FALSE(h.service.actions().contains(QStringLiteral("search_series")));
    }
}

TEST(TvItemAnalysis, AnEpisodePickedByHandIsNamedWithItsOwnNumbers)
{
    AnalysisHarness h;
    h.service.setSeries(100, seriesRecord("Show Name"));
    h.service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "The Second One"}, {4, "The Fourth"}}));
    AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/Show.Name.S01E02.mkv"));
    a.row.tvdbId = 100;
    a.row.manualOverride = true;
    a.row.season = 1;
    a.row.episode = 4;
    a.row.candidatesJson = QStringLiteral(R"([{"id":100,"name":"Show Name","_tvdbOnly":true}])");
    runTv(h, a);
    EXPECT_EQ(a.row.newName, QStringLiteral("Show Name - S01E04 - The Fourth.mkv"))
        << a.row.matchDebugLog->toStdString();
    EXPECT_EQ(a.row.episode, 4);
}

TEST(TvItemAnalysis, EpisodeFoundByTitleInAnotherSeasonTakesItsNumbersForReview)
{
    AnalysisHarness h;
    h.service.setSearch(QStringLiteral("Show Name"), Json::array({series(100, "Show Name")}));
    h.service.setSeries(100, seriesRecord("Show Name"));
    h.service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "Second"}}));
    h.service.setSeason(100, 2, episodeList({{6, "Elsewhere"}, {7, "The Lost Letter"}}));
    AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/Show.Name.S01E05.The.Lost.Letter.mkv"));
    runTv(h, a);
    const QString log = *a.row.matchDebugLog;
    EXPECT_TRUE(log.contains(QStringLiteral("TVDB S1E5 lookup failed (no such episode in that season).")));
    EXPECT_TRUE(log.contains(QStringLiteral("TVDB title match: S2E7 = The Lost Letter"))) << log.toStdString();
    EXPECT_EQ(a.row.season, 2);
    EXPECT_EQ(a.row.episode, 7);
    EXPECT_EQ(a.row.episodeTitle, QStringLiteral("The Lost Letter"));
    EXPECT_EQ(a.row.status, QStringLiteral("Review"));
    ASSERT_TRUE(a.row.newName);
    EXPECT_TRUE(a.row.newName->contains(QStringLiteral("S02E07"))) << a.row.newName->toStdString();
    // A title scoring above 89 in season 2 ends the search there.
    EXPECT_EQ(h.count(QStringLiteral("get_season")), 2);
}

TEST(TvItemAnalysis, NoEpisodeAnywhereKeepsTheShowAndTheFileNumbers)
{
    AnalysisHarness h;
    h.service.setSearch(QStringLiteral("Show Name"), Json::array({series(100, "Show Name")}));
    h.service.setSeries(100, seriesRecord("Show Name"));
    h.service.setSeason(100, 1, episodeList({{1, "Pilot"}}));
    AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/Show.Name.S01E05.mkv"));
    runTv(h, a);
    EXPECT_EQ(a.row.tvdbId, 100);
    EXPECT_EQ(a.row.status, QStringLiteral("Review"));
    EXPECT_EQ(a.row.episode, 5);
    EXPECT_TRUE(a.row.matchDebugLog->endsWith(
        QStringLiteral("\nTVDB found show but episode not found. Pick show and use Find Episode.")));
}

TEST(TvItemAnalysis, EpisodeTitlesChooseBetweenSameNamedSeries)
{
    AnalysisHarness h;
    h.service.setSearch(QStringLiteral("Show Name"), Json::array({series(100, "Show Name"), series(200, "Show Name")}));
    h.service.setSeries(100, seriesRecord("Show Name"));
    h.service.setSeries(200, seriesRecord("Show Name"));
    h.service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "Nothing Alike"}}));
    h.service.setSeason(200, 1, episodeList({{1, "Pilot"}, {2, "The Harbour Lights"}}));
    AnalysedQueueItem a = tvItem(QStringLiteral("/downloads/Show.Name.S01E02.The.Harbour.Lights.mkv"));
    runTv(h, a);
    EXPECT_EQ(a.row.tvdbId, 200) << a.row.matchDebugLog->toStdString();
    EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("Episode-title verification: chose 'Show Name'")));
}

TEST(TvItemAnalysis, PathYearChoosesTheSeriesFirstAiredThatYear)
{
    AnalysisHarness h;
    h.service.setSearch(QStringLiteral("Show Name"),
                        Json::array({series(100, "Show Name", "1999"), series(200, "Show Name (2005)", "2005")}));
    Json older = seriesRecord("Show Name");
    older["firstAired"] = "1999-03-01";
    Json newer = seriesRecord("Show Name");
    newer["firstAired"] = "2005-03-26";
    h.service.setSeries(100, older);
    h.service.setSeries(200, newer);
    h.service.setSeason(200, 1, episodeList({{1, "Rose"}}));
    AnalysedQueueItem a = tvItem(QStringLiteral("/media/Show Name 2005/Show.Name.S01E01.mkv"));
    runTv(h, a);
    EXPECT_EQ(a.row.tvdbId, 200) << a.row.matchDebugLog->toStdString();
    EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("Path hints: years=[2005]")));
    EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("TVDB path-hint disambiguation: chose")));
}

TEST(TvItemAnalysis, TitleParts)
{
    EXPECT_EQ(pickTitlePart(QStringLiteral("Part Two"), QStringLiteral("Part One / Part Two")),
              QStringLiteral("Part Two"));
    EXPECT_EQ(pickTitlePart(QString(), QStringLiteral("Part One / Part Two")), QStringLiteral("Part One / Part Two"));
    EXPECT_EQ(pickTitlePart(QStringLiteral("Zebra"), QStringLiteral("Alpha | Beta")), QStringLiteral("Alpha | Beta"));
    EXPECT_EQ(bestPartScore(QStringLiteral("Part Two"), QStringLiteral("Part Two")), 0);
    EXPECT_EQ(bestPartScore(QStringLiteral("Part Two"), QStringLiteral("Part One|Part Two")), 100);
    EXPECT_EQ(candidateTvdbId(Json{{"tvdb_id", "42"}}), 42);
    EXPECT_EQ(candidateTvdbId(Json{{"id", 7}}), 7);
    EXPECT_FALSE(candidateTvdbId(Json{{"name", "x"}}));
}

TEST(TvItemAnalysis, OfflineFallbackUsesTheFileName)
{
    AnalysisHarness h;
    struct Case {
        const char* path;
        const char* status;
        bool named;
        const char* line;
    };
    const Case cases[] = {
        {"/tv/Show Name/Show.Name.S03E04.Title.Here.mkv", "Review", true, "Fallback applied (Using File Show Name)"},
        {"/tv/Show Name/Show Name.mkv", "Review", false, "Fallback: no S/E could be parsed from the filename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AnalysedQueueItem a = tvItem(QString::fromUtf8(c.path));
        runTv(h, a, false);
        EXPECT_EQ(a.row.status, QString::fromUtf8(c.status));
        EXPECT_EQ(a.row.newName.has_value(), c.named);
        EXPECT_TRUE(a.row.matchDebugLog->contains(QString::fromUtf8(c.line))) << a.row.matchDebugLog->toStdString();
    }
    EXPECT_TRUE(h.service.calls().isEmpty());
}

TEST(FolderConsensus, SiblingsAgreeOnTheSeriesOfAFolder)
{
    AnalysisHarness h;
    const QString folder = QStringLiteral("/media/TV/Show Name");
    auto sibling = [&](int n, std::optional<qint64> id) {
        db::MediaItem r = AnalysisHarness::item(folder + QStringLiteral("/Show.Name.S01E0%1.mkv").arg(n));
        r.type = QStringLiteral("TV");
        r.tvdbId = id;
        if (id)
            r.candidatesJson = QStringLiteral(R"([{"id":%1,"name":"Show Name"}])").arg(*id);
        return h.queue(r);
    };
    sibling(1, 100);
    sibling(2, 100);
    sibling(3, 100);
    sibling(4, 200);
    db::MediaItem fifth = AnalysisHarness::item(folder + QStringLiteral("/Show.Name.S01E05.mkv"));
    fifth.type = QStringLiteral("TV");
    fifth.id = h.queue(fifth);
    EXPECT_EQ(await(consensusSeriesId(h.database(), fifth)), 100);

    // A file of another folder whose name begins the same way is no sibling.
    db::MediaItem elsewhere = AnalysisHarness::item(QStringLiteral("/media/TV/Show Name 2/Show.Name.S01E05.mkv"));
    elsewhere.type = QStringLiteral("TV");
    elsewhere.id = h.queue(elsewhere);
    EXPECT_FALSE(await(consensusSeriesId(h.database(), elsewhere)));
    EXPECT_EQ(await(queueItemsInFolder(h.database(), fifth.originalPath, QStringLiteral("TV"), fifth.id)).size(), 4);
}

TEST(FolderConsensus, SeasonFolderOfAnotherShowGivesNoConsensus)
{
    AnalysisHarness h;
    const QString folder = QStringLiteral("/media/Show Name Season 2");
    db::MediaItem matched = AnalysisHarness::item(folder + QStringLiteral("/Show.Name.S02E01.mkv"));
    matched.type = QStringLiteral("TV");
    matched.tvdbId = 100;
    matched.candidatesJson = QStringLiteral(R"([{"id":100,"name":"Show Name"}])");
    h.queue(matched);
    db::MediaItem stray = AnalysisHarness::item(folder + QStringLiteral("/Other.Thing.S01E03.mkv"));
    stray.type = QStringLiteral("TV");
    stray.id = h.queue(stray);
    EXPECT_FALSE(await(consensusSeriesId(h.database(), stray)));
}

TEST(FolderConsensus, TitleSearchStopsAtTheFirstEmptySeason)
{
    AnalysisHarness h;
    h.service.setSeason(100, 1, episodeList({{1, "Pilot"}}));
    h.service.setSeason(100, 2, episodeList({{1, "Homecoming"}}));
    h.service.setSeason(100, 4, episodeList({{1, "Hidden Past The Gap"}}));
    EXPECT_FALSE(
        await(findEpisodeByTitle(*h.client, 100, QStringLiteral("Hidden Past The Gap"), QStringLiteral("eng"))));
    EXPECT_EQ(h.count(QStringLiteral("get_season")), 3);  // seasons 1, 2 and the missing 3
    const std::optional<Json> found =
        await(findEpisodeByTitle(*h.client, 100, QStringLiteral("The Homecoming"), QStringLiteral("eng")));
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)["season_number"], 2);
}
