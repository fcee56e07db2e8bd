// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "database/services/FetchedSeriesIds.h"
#include "library/identify/ConfidencePass.h"
#include "tests/library/identify/IdentifyHarness.h"

using namespace pel;
using namespace pel::identtest;

namespace {

// Checks how match confidence is scored, written and refreshed, against a real database that the
// harness opens. The tests first seed cached series and library rows, then call the writers, the
// scorer, the library pass or the backfill, and read the rows back. What the scorer finds depends
// on the cached episode list, so a series is cached before it is scored, except where its absence
// is part of the case. The pass also keeps scorer versions in the preferences, and these decide
// whether rows that already have a confidence are scored again.
void cacheSeries(db::AppDatabase& database, qint64 id, int seasons, const QList<EpisodePair>& aired, int runtime = 44)
{
    db::CachedSeriesRow s;
    s.tvdbId = id;
    s.name = QStringLiteral("S%1").arg(id);
    s.totalSeasons = seasons;
    await(database.upsertCachedSeries(s));
    QList<db::CachedEpisode> eps;
    for (const EpisodePair& p : aired) {
        db::CachedEpisode e;
        e.seriesTvdbId = id;
        e.season = p.first;
        e.episode = p.second;
        e.name = QStringLiteral("Title %1x%2").arg(p.first).arg(p.second);
        e.runtime = runtime;
        eps << e;
    }
    await(database.replaceCachedEpisodes(id, eps));
}

}  // namespace

TEST(ConfidenceWriters, ShowWriterSparesUserRowsAndClearsWithoutEvidence)
{
    IdentifyHarness h;
    const qint64 a = h.addEpisode("/tv/A/S01E01.mkv", "A", 1, 1, 10);
    const qint64 user = h.addEpisode("/tv/A/S01E02.mkv", "A", 1, 2, 10);
    const qint64 unmatched = h.addEpisode("/tv/A/S01E03.mkv", "A", 1, 3);
    await(h.database().execute(QStringLiteral("UPDATE library_episodes SET match_source = 'user', match_confidence = "
                                              "90 WHERE id = ?"),
                               {db::Value(user)}));

    // Three reasons go in, but the note keeps the first two: "Unsure: heavy; middle" leaves out
    // "light".
    ConfidenceResult weak{40, 2, {"heavy", "middle", "light"}};
    await(MatchConfidenceScorer::writeShowConfidence(h.database(), "A", weak));
    auto rows = h.episodes();
    EXPECT_EQ(rows[0].matchConfidence, 40);
    EXPECT_EQ(rows[0].matchNotes, "Unsure: heavy; middle");
    EXPECT_EQ(rows[0].matchSource, "auto");
    EXPECT_EQ(rows[1].matchConfidence, 90) << "user row untouched";
    EXPECT_EQ(rows[1].matchSource, "user");
    EXPECT_FALSE(rows[2].matchSource) << "rows without a series are not written";

    // An evidence count of 0 outweighs the 70: confidence and notes are cleared to null rather
    // than left at the 40 written before, while the source stays "auto".
    await(MatchConfidenceScorer::writeShowConfidence(h.database(), "A", ConfidenceResult{70, 0, {"x"}}));
    rows = h.episodes();
    EXPECT_FALSE(rows[0].matchConfidence);
    EXPECT_FALSE(rows[0].matchNotes);
    EXPECT_EQ(rows[0].matchSource, "auto");
    Q_UNUSED(a);
    Q_UNUSED(unmatched);

    const qint64 film = h.addMovie("/m/F.mkv", "F");
    h.addMovie("/m/G.mkv", "G");
    // A confidence of 75 is written without a note although a reason is given; the 40 above did
    // get one.
    await(MatchConfidenceScorer::writeFilmConfidence(h.database(), film, ConfidenceResult{75, 1, {"r"}}));
    const auto films = h.movies();
    EXPECT_EQ(films[0].matchConfidence, 75);
    EXPECT_FALSE(films[0].matchNotes);
    EXPECT_FALSE(films[1].matchSource) << "only the given film";
}

TEST(ConfidenceScorer, ShowScoreReadsCachedSeriesEpisodesAndLocalRows)
{
    IdentifyHarness h;
    cacheSeries(h.database(), 10, 5, {{1, 1}, {1, 2}, {1, 3}});
    // A duplicate cached pair: the later row wins.
    await(
        h.database().execute(QStringLiteral("INSERT INTO cached_episodes (series_tvdb_id, season, episode, name) "
                                            "VALUES (10, 1, 1, 'Renamed')")));
    // Row 1 is titled "renamed" and the cached name is "Renamed", so the full title points below
    // need a comparison that ignores case.
    for (int e = 1; e <= 3; ++e) {
        db::LibraryEpisode row = dbtest::libraryEpisode(QStringLiteral("/tv/A/S01E0%1.mkv").arg(e));
        row.showName = QStringLiteral("A");
        row.season = 1;
        row.episode = e;
        row.seriesTvdbId = 10;
        row.episodeTitle = e == 1 ? QStringLiteral("renamed") : QStringLiteral("Title 1x%1").arg(e);
        // 44 * 60 s at 1,000,000 bits/s is 2,640,000,000 bits, or 330,000,000 bytes. The LL
        // matters: the product before the division does not fit in a 32-bit int.
        row.fileSize = 44LL * 60 * 1000 * 1000 / 8;  // 44 min at 1000 kbps
        row.bitrateKbps = 1000;
        await(h.database().upsertLibraryEpisode(row));
    }
    const QList<db::CachedEpisode> cached = await(getCachedEpisodes(h.database(), 10));
    ASSERT_EQ(cached.size(), 3);
    EXPECT_EQ(cached[0].name, "Renamed");

    MatchConfidenceScorer scorer(h.database());
    // The parts listed below add up to 105, and 105 of 110 is 95.45 percent, expected as 95.
    const ConfidenceResult r = await(scorer.scoreShow("A", 10));
    // 25 base + 20 seasons + 20 episodes + 20 titles + 15 runtime + 5 dressed of 110.
    EXPECT_EQ(r.confidence, 95);
    // Seasons, episodes, titles and runtime are the four pieces of evidence; the base and the
    // dressed points raise the score without being counted.
    EXPECT_EQ(r.evidenceCount, 4);

    // Not cached at all: no season, episode or runtime evidence.
    const ConfidenceResult bare = await(scorer.scoreShow("A", 99));
    EXPECT_EQ(bare.evidenceCount, 1) << "only the titles component";
}

TEST(ConfidencePass, ScoresOnceCapsRunnerUpsAndRecordsScorerVersions)
{
    IdentifyHarness h;
    cacheSeries(h.database(), 10, 1, {{1, 1}, {1, 2}});
    cacheSeries(h.database(), 20, 1, {{1, 1}});
    h.addEpisode("/tv/A/S01E01.mkv", "A", 1, 1, 10);
    h.addEpisode("/tv/A/S01E02.mkv", "A", 1, 2, 10);
    h.addEpisode("/tv/B/S01E01.mkv", "B", 1, 1, 20);
    await(
        h.database().execute(QStringLiteral("UPDATE library_episodes SET match_notes = 'Unsure: another series "
                                            "fits almost as well' WHERE show_name = 'B'")));
    // This row has no confidence yet, so an existing score cannot be the reason the pass leaves it
    // out.
    const qint64 user = h.addEpisode("/tv/C/S01E01.mkv", "C", 1, 1, 30);
    await(h.database().execute(QStringLiteral("UPDATE library_episodes SET match_source = 'user' WHERE id = ?"),
                               {db::Value(user)}));
    db::LibraryMovie film = dbtest::libraryMovie("/m/F (2004).mkv");
    film.title = QStringLiteral("F");
    film.year = QStringLiteral("2004");
    film.tvdbId = 5;
    film.runtimeMinutes = 100;
    film.bitrateKbps = 1000;
    // 100 * 60 * 1,000,000 bits is 6,000,000,000, beyond a 32-bit int, hence the LL; divided by 8
    // it gives 750,000,000 bytes.
    film.fileSize = 100LL * 60 * 1000 * 1000 / 8;  // 100 min at 1000 kbps
    await(h.database().upsertLibraryMovie(film));
    db::LibraryMovie bare = dbtest::libraryMovie("/m/G.mkv");
    bare.tmdbId = 6;
    await(h.database().upsertLibraryMovie(bare));

    QStringList shown;
    MatchConfidence pass(h.database(), *h.preferences);
    // The callback hears of shows and not of films: one film is scored too, yet the list holds
    // just A and B. It is sorted before the comparison because the order is not part of the check.
    const ConfidencePassCounts c = await(pass.scoreLibrary([&](const QString& s) { shown << s; }));
    EXPECT_EQ(c.showsScored, 2);
    EXPECT_EQ(c.filmsScored, 1) << "a film without evidence and without a confidence is skipped";
    shown.sort();
    EXPECT_EQ(shown, QStringList({"A", "B"}));
    const auto rows = h.episodes();
    // Rows come in id order: 0 and 1 are A, 2 is B, 3 is C.
    EXPECT_GE(*rows[0].matchConfidence, 60);
    // The runner-up note caps B at 59, one below the 60 that counts as sure, and it survives at
    // the start of the new note.
    EXPECT_EQ(rows[2].matchConfidence, 59);
    EXPECT_TRUE(rows[2].matchNotes->startsWith("Unsure: another series fits almost as well"));
    EXPECT_FALSE(rows[3].matchConfidence) << "user rows are never selected";
    EXPECT_EQ(kShowScorerVersionKey.stored(*h.preferences), 2);
    EXPECT_EQ(kMovieScorerVersionKey.stored(*h.preferences), 2);

    // Version 2 stored: only rows without a confidence are scored again.
    const ConfidencePassCounts again = await(pass.scoreLibrary());
    EXPECT_EQ(again.showsScored, 0);
    EXPECT_EQ(again.filmsScored, 0);

    // A stop before the first show keeps the versions where they were.
    h.preferences->values.remove(kShowScorerVersionKey.name());
    h.preferences->values.remove(kMovieScorerVersionKey.name());
    // The stop test answers true the first time it is asked. Storing the versions here would make
    // the next pass skip rows whose older scores were not redone.
    const ConfidencePassCounts stopped = await(pass.scoreLibrary({}, [] { return true; }));
    EXPECT_EQ(stopped.showsScored, 0);
    EXPECT_FALSE(kShowScorerVersionKey.stored(*h.preferences));
    EXPECT_FALSE(kMovieScorerVersionKey.stored(*h.preferences));
}

TEST(ConfidencePass, BackfillFetchesMissingEpisodeListsOnceAndReportsTheSum)
{
    IdentifyHarness h;
    h.service.setSeries(7001, seriesRecord("Fetched", 1));
    h.service.setSeason(7001, 1, metatest::episodes({1, 2}));
    h.addEpisode("/tv/F/S01E01.mkv", "Fetched", 1, 1, 7001);
    LogCapture log;
    // The empty deleter lends the harness's database to the shared_ptr; a normal one would delete
    // it a second time when the harness goes.
    const MatchConfidenceServices services{
        std::shared_ptr<db::AppDatabase>(h.db.database.get(), [](db::AppDatabase*) {}), h.preferences, h.cache.get()};
    EXPECT_EQ(await(runMatchConfidenceBackfill(services)), 1);
    EXPECT_TRUE(db::fetchedSeriesIds().contains(7001));
    EXPECT_EQ(h.countActions("get_series"), 1);
    EXPECT_TRUE(log.contains("[MatchConfidence] scored 1 show(s), 0 film(s); fetched 1 episode list(s)"));
    EXPECT_FALSE(await(h.database().cachedEpisodesOfSeries(7001)).isEmpty());

    // A failure of the pass is logged and gives 0.
    h.db.database->close();
    EXPECT_EQ(await(runMatchConfidenceBackfill(services)), 0);
    EXPECT_TRUE(log.contains("[MatchConfidence] backfill failed: "));
}

// The pass weighs the year in the file's name against the film's year; a file that names the right year is sure.
TEST(ConfidencePass, FilmScoreCountsTheYearInTheFileName)
{
    struct Case {
        const char* path;
        const char* year;
        bool scored;
        bool sure;
    };
    const Case cases[] = {
        {"/m/Inception.2010.720p.mkv", "2010", true, true},   // exact title and year
        {"/m/Inception.720p.mkv", nullptr, false, false},     // title only: no evidence either way
        {"/m/Inception.2010.720p.mkv", "2014", true, false},  // the name's year disagrees with the film's
    };
    // A fresh database per case: the first and third share a path, and one row per run is what the
    // size check expects.
    for (const Case& c : cases) {
        IdentifyHarness h;
        db::LibraryMovie film = dbtest::libraryMovie(QString::fromUtf8(c.path));
        film.title = QStringLiteral("Inception");
        if (c.year)
            film.year = QString::fromUtf8(c.year);
        film.tmdbId = 27205;
        await(h.database().upsertLibraryMovie(film));
        MatchConfidence pass(h.database(), *h.preferences);
        await(pass.scoreLibrary());
        const auto rows = await(h.database().selectRecords<db::LibraryMovie>(QStringLiteral("ORDER BY id")));
        ASSERT_EQ(rows.size(), 1);
        // A std::string must not be built from a null pointer, so a missing year is replaced by
        // text.
        SCOPED_TRACE(std::string(c.path) + " / " + (c.year ? c.year : "no year"));
        EXPECT_EQ(rows[0].matchConfidence.has_value(), c.scored);
        if (c.scored) {
            // 60 is the dividing line: the matching year must reach it and the disagreeing one
            // stay below.
            EXPECT_EQ(*rows[0].matchConfidence >= 60, c.sure) << *rows[0].matchConfidence;
        }
        if (c.scored && !c.sure) {
            EXPECT_EQ(rows[0].matchNotes, QStringLiteral("Unsure: the file says 2010, the match is 2014"));
        }
    }
}
