// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"
#include "tests/naming/analysis/AnalysisHarness.h"

using namespace pel;
using namespace pel::analysistest;

namespace {

QStringList lines(const db::MediaItem& r)
{
    return r.matchDebugLog.value_or(QString()).split(u'\n');
}

}  // namespace

TEST(QueueKindDecision, ConfidenceOfTheWinningKind)
{
    struct Case {
        bool answered;
        int loser;
        int score;
        int winner;
        double expected;
    };
    const Case cases[] = {
        {false, 0, 0, 50, 0.436},   // 0.6 * (0.5 * 50/110 + 0.5 * 1)
        {false, 0, 0, 110, 0.45},   // capped without an answer
        {true, 0, 100, 110, 1.0},   //
        {true, 20, 80, 80, 0.718},  // 0.6 * (0.5*80/110 + 0.5*0.6) + 0.4*0.8
        {true, 10, 90, 0, 0.0},     // no winner
        {true, 0, 0, 200, 0.6},     // share clamped to 1
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(kindConfidence(c.answered, c.loser, c.score, c.winner), c.expected)
            << c.loser << " " << c.score << " " << c.winner;
}

TEST(QueueKindDecision, PointsFromPathAndNameWithoutTheService)
{
    AnalysisHarness h;
    struct Case {
        const char* path;
        const char* type;
        const char* status;
        const char* finalLine;
        bool named;
    };
    const Case cases[] = {
        {"/media/TV Shows/Show Name/Season 2/Show.Name.S02E05.mkv", "TV", "Review", "FINAL SCORE -> TV: 80 vs Movie: 0",
         true},
        {"/media/Movies/Some.Film.2010.mkv", "Movie", "Review", "FINAL SCORE -> TV: 0 vs Movie: 50", true},
        {"/data/stuff/holiday clip.mkv", "Unknown", "Review", "FINAL SCORE -> TV: 0 vs Movie: 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const AnalysedQueueItem a = h.analyse(AnalysisHarness::item(QString::fromUtf8(c.path)), false);
        EXPECT_EQ(a.row.type, QString::fromUtf8(c.type));
        EXPECT_EQ(a.row.status, QString::fromUtf8(c.status));
        EXPECT_TRUE(lines(a.row).contains(QString::fromUtf8(c.finalLine))) << a.row.matchDebugLog->toStdString();
        EXPECT_EQ(a.row.newName.has_value(), c.named);
        EXPECT_TRUE(a.row.matchDebugLog->contains(QStringLiteral("TVDB is disabled or offline.")));
    }
    EXPECT_TRUE(h.service.calls().isEmpty());
}

TEST(QueueKindDecision, ExplicitEpisodeSkipsTheFilmSearchAndLogsUnderTheScoringMarker)
{
    AnalysisHarness h;
    const AnalysedQueueItem a = h.analyse(
        AnalysisHarness::item(QStringLiteral("/media/TV Shows/Show Name/Season 2/Show.Name.S02E05.mkv")), false);
    const QString log = *a.row.matchDebugLog;
    EXPECT_TRUE(log.startsWith(QStringLiteral("Analyzing TV: Show.Name.S02E05.mkv")));
    const qsizetype marker = log.indexOf(QStringLiteral("\n--- SCORING ---\nAnalyzing: Show.Name.S02E05.mkv\n"));
    ASSERT_GT(marker, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("PATH HINT: TV/Season Folder (+30)")));
    EXPECT_TRUE(log.contains(QStringLiteral("REGEX HINT: Found S2E5 (explicit) (+50 TV)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Explicit SxxExx detected - skipping movie scoring pass (J2).")));
    EXPECT_TRUE(log.contains(QStringLiteral("TVDB lookups are off (Settings → Library) or offline.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fallback applied (Using File Show Name).")));
    EXPECT_EQ(a.row.season, 2);
    EXPECT_EQ(a.row.episode, 5);
}

TEST(QueueKindDecision, ManualOverrideDecidesTheKindUnlessItHasNothingToStandOn)
{
    AnalysisHarness h;
    db::MediaItem film = AnalysisHarness::item(QStringLiteral("/media/TV Shows/Show.Name.S01E01.mkv"));
    film.manualOverride = true;
    film.type = QStringLiteral("Movie");
    film.tvdbId = 77;
    const AnalysedQueueItem fixed = h.analyse(film, false);
    EXPECT_EQ(fixed.row.type, QStringLiteral("Movie"));
    EXPECT_TRUE(fixed.row.matchDebugLog->contains(QStringLiteral("Using manual override (type=Movie).")));
    EXPECT_FALSE(fixed.row.matchDebugLog->contains(QStringLiteral("FINAL SCORE")));

    db::MediaItem loose = AnalysisHarness::item(QStringLiteral("/media/TV Shows/Show.Name.S01E01.mkv"));
    loose.manualOverride = true;
    loose.type = QStringLiteral("Unknown");
    const AnalysedQueueItem automatic = h.analyse(loose, false);
    EXPECT_EQ(automatic.row.type, QStringLiteral("TV"));
    EXPECT_TRUE(automatic.row.matchDebugLog->contains(QStringLiteral("FINAL SCORE")));
}

TEST(QueueKindDecision, SearchScoresDecideAndLongGluedNamesAreSegmented)
{
    AnalysisHarness h;
    h.service.setSearch(QStringLiteral("the old house"), Json::array({series(501, "The Old House")}));
    h.service.setSeries(501, seriesRecord("The Old House"));
    h.service.setSeason(501, 1, episodeList({{1, "Pilot"}, {2, "Second"}}));
    const AnalysedQueueItem a = h.analyse(AnalysisHarness::item(QStringLiteral("/downloads/theoldhouse.S01E02.mkv")));
    const QString log = *a.row.matchDebugLog;
    EXPECT_TRUE(log.contains(QStringLiteral("Word segmentation: 'Theoldhouse' → 'the old house'")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TVDB found series: The Old House (Score: 100)")));
    EXPECT_TRUE(log.contains(QStringLiteral("FINAL SCORE -> TV: 110 vs Movie: 0")));
    EXPECT_EQ(a.row.type, QStringLiteral("TV"));
    EXPECT_FALSE(h.service.actions().contains(QStringLiteral("search_movie")));
}

// One-word titles the word table splits wrongly are searched by their plain name too.
TEST(QueueKindDecision, OneWordTitlesAreSearchedByTheirPlainName)
{
    struct Case {
        const char* file;
        const char* title;
        qint64 id;
        int year;
    };
    const Case cases[] = {
        {"Inception.mkv", "Inception", 27205, 2010},
        {"Interstellar.mkv", "Interstellar", 157336, 2014},
        {"Ratatouille.mkv", "Ratatouille", 2062, 2007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AnalysisHarness h;
        h.service.setFilmSearch(QString::fromUtf8(c.title), Json::array({film(c.id, c.title, c.year)}));
        h.service.setMovie(c.id, film(c.id, c.title, c.year));
        const AnalysedQueueItem a =
            h.analyse(AnalysisHarness::item(QStringLiteral("/downloads/") + QString::fromUtf8(c.file)));
        const QString log = *a.row.matchDebugLog;
        EXPECT_EQ(a.row.type, QStringLiteral("Movie")) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("TVDB Movie Top: ") + QString::fromUtf8(c.title) +
                                 QStringLiteral(" (Score: 100)")))
            << log.toStdString();
        EXPECT_EQ(a.row.tvdbId.value_or(a.row.tmdbId.value_or(0)), c.id) << log.toStdString();
    }
}

// What the service is asked, in order: "<action> <query>".
QStringList searchesSent(const FakeMetadataService& service)
{
    QStringList out;
    for (const FakeMetadataService::Call& call : service.calls())
        if (call.action.startsWith(QLatin1String("search_")))
            out << call.action + u' ' + fromJson(call.params.value("query", Json("")));
    return out;
}

// The first search of a name is the name as the file gives it; a name is
// split only into words, and a folder that names no show is not searched as one.
TEST(QueueKindDecision, SearchesGoOutAsTheFileNamesThem)
{
    struct Case {
        const char* path;
        QStringList searches;  // with a service that knows none of them
    };
    const Case cases[] = {
        // A one-word title: never split into pieces that are no words.
        {"/downloads/incoming/Interstellar.2014.mkv", {"search_movie Interstellar"}},
        {"/downloads/incoming/Ratatouille.mkv", {"search_movie Ratatouille"}},
        // A glued title: its split into words only after the name itself found nothing.
        {"/downloads/theoldhouse.S01E02.mkv", {"search_series Theoldhouse", "search_series the old house"}},
        // The folder stands for a show where the file says it is an episode.
        {"/downloads/Some Show/S01E02.mkv", {"search_series Some Show"}},
        {"/media/TV Shows/Some Show/clip.mkv", {"search_series Some Show", "search_movie clip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AnalysisHarness h;
        const AnalysedQueueItem a = h.analyse(AnalysisHarness::item(QString::fromUtf8(c.path)));
        QStringList sent = searchesSent(h.service);
        // Only the kind decision's own searches: the TV and film analyses follow them.
        sent = sent.mid(0, c.searches.size());
        EXPECT_EQ(sent, c.searches) << a.row.matchDebugLog->toStdString();
        for (const QString& search : searchesSent(h.service)) {
            EXPECT_FALSE(search.contains(QStringLiteral("incoming"))) << search.toStdString();
            EXPECT_FALSE(search.contains(QStringLiteral("in ters"))) << search.toStdString();
        }
    }
}

TEST(QueueKindDecision, MultiEpisodeTitleModes)
{
    AnalysisHarness h;
    h.service.setSeries(900, seriesRecord("Two Parter"));
    h.service.setSeason(900, 1, episodeList({{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}}));
    struct Case {
        const char* mode;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"first", QStringLiteral("Alpha")},
        {"none", std::nullopt},
        {"all", QStringLiteral("Alpha & Beta")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        AnalysedQueueItem a{AnalysisHarness::item(QStringLiteral("/tv/Two Parter/Two.Parter.S01E01-E02.mkv")),
                            std::nullopt};
        a.row.type = QStringLiteral("TV");
        a.row.tvdbId = 900;
        a.row.season = 1;
        a.row.episode = 1;
        a.row.episodeEnd = 2;
        a.row.episodeTitle = QStringLiteral("Alpha");
        a.row.candidatesJson = QStringLiteral(R"([{"id":900,"name":"Two Parter"}])");
        AnalysisNaming naming;
        naming.multiEpTitleMode = QString::fromUtf8(c.mode);
        await(applyMultiEpisodeTitleMode(a, h.client.get(), naming));
        EXPECT_EQ(a.row.episodeTitle, c.title);
        if (QString::fromUtf8(c.mode) != QLatin1String("first")) {
            ASSERT_TRUE(a.row.newName);
            EXPECT_TRUE(a.row.newName->startsWith(QStringLiteral("Two Parter"))) << a.row.newName->toStdString();
            EXPECT_EQ(a.row.newName->contains(QStringLiteral("Alpha & Beta")), c.title.has_value());
        }
    }
}
