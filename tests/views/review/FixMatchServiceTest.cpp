// SPDX-License-Identifier: GPL-3.0-or-later
// The fix operations over a real library database.
#include "tests/views/review/ReviewWorld.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace pel;
using namespace pel::views;
using namespace pel::reviewtest;

// Checks the operations that correct a match: pointing a film, show or episode at another title,
// confirming a match, turning home videos into library rows, and sending a show's files back to
// the queue. A FixMatchChoice, read from a search record or filled in by hand, carries the new
// identity into the film, show and home-video fixes. The database tests seed a ReviewWorld with
// rows, attempts and cached series, await an operation, then read back the rows, the remaining
// attempt keys and the audit lines. Where a call finds nothing to change, they expect 0 and no
// further audit line.
TEST(FixMatchChoice, ASearchRecordReadsAsAChoiceOnlyWithAnId)
{
    struct Case {
        const char* name;
        // The id and the year may arrive as numbers or as text, and the year may have to be cut
        // out of a full date: "1999-03-31" gives 1999. The key that holds the id does not decide
        // the provider, since the record with `tvdb_id` still reads as tmdb, while the one flagged
        // `_tvdbOnly` reads as tvdb.
        Json record;
        // Empty means the record must give no choice at all. An id of 0 counts as missing, just
        // like an absent or non-numeric one.
        std::optional<qint64> id;
        const char* provider;
        std::optional<int> year;
    } cases[] = {
        {"a TheTVDB record", Json::parse(R"({"id":12,"name":" Show ","_tvdbOnly":true,"year":"2011"})"), 12, "tvdb",
         2011},
        {"an id as text", Json::parse(R"({"tvdb_id":"34","title":"Film","release_date":"1999-03-31"})"), 34, "tmdb",
         1999},
        {"id 0", Json::parse(R"({"id":0,"name":"Nothing"})"), std::nullopt, "", std::nullopt},
        {"no id", Json::parse(R"({"name":"Nothing"})"), std::nullopt, "", std::nullopt},
        {"unreadable id", Json::parse(R"({"id":"abc","name":"Nothing"})"), std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FixMatchChoice> choice = fixMatchChoiceOf(c.record);
        // Has to be an ASSERT: if a choice came back where none is expected, the code below would
        // dereference an empty `c.id`. A failure here ends the whole test, so later cases do not
        // run.
        ASSERT_EQ(choice.has_value(), c.id.has_value());
        if (!choice)
            continue;
        EXPECT_EQ(choice->providerId, *c.id);
        EXPECT_EQ(choice->provider, QString::fromLatin1(c.provider));
        EXPECT_EQ(choice->year, c.year);
    }
    // An unusable optional field costs only that field. The id and name are good here, so the
    // choice still exists while the ftp address and the blank overview are dropped.
    const std::optional<FixMatchChoice> art =
        fixMatchChoiceOf(Json::parse(R"({"id":5,"name":"A","image_url":" ftp://x/y.jpg ","overview":"  "})"));
    ASSERT_TRUE(art);
    EXPECT_FALSE(art->imageUrl) << "only http addresses are kept";
    EXPECT_FALSE(art->overview) << "an empty overview is none";
    EXPECT_EQ(art->name, QStringLiteral("A"));
}

TEST(FixMatchChoice, ShowNamesAreCollectedOnceWithoutBlankOnes)
{
    // The list's own order is kept and the second "A" is skipped. The separate name is already in
    // the list, so it adds nothing either.
    EXPECT_EQ(
        collectShowNames({QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("A (2010)"), QStringLiteral("A")},
                         QStringLiteral("A")),
        QStringList({QStringLiteral("A"), QStringLiteral("A (2010)")}));
    // The separate name goes through the same blank check as the list entries, so two spaces yield
    // an empty list rather than a list with a blank name.
    EXPECT_EQ(collectShowNames({}, QStringLiteral("  ")), QStringList());
    EXPECT_EQ(collectShowNames({QStringLiteral(" B ")}, QStringLiteral("C")),
              QStringList({QStringLiteral(" B "), QStringLiteral("C")}))
        << "kept entries are not trimmed";
}

// The film starts with TMDB id 77 and is fixed to a TheTVDB title, so the test can see both the
// new id being set and the old provider's id being removed. Leaving both would tie one row to two
// different titles.
TEST(FixMatchService, AFilmTakesTheUserDecisionAndOneProviderId)
{
    ReviewWorld w;
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/Wrong (2001)/wrong.mkv"), QStringLiteral("Wrong"),
                                             QStringLiteral("2001"), 77);
    // Film attempts are keyed by file path, not by title. The second one belongs to a file that
    // has no row here and must survive the fix, which shows that only the fixed film's attempt is
    // cleared.
    w.addAttempt(QStringLiteral("movie"), film.filePath);
    w.addAttempt(QStringLiteral("movie"), QStringLiteral("/films/other.mkv"));
    FixMatchChoice choice;
    choice.name = QStringLiteral("Right");
    choice.provider = QStringLiteral("tvdb");
    choice.providerId = 900;
    choice.year = 2003;
    choice.imageUrl = QStringLiteral("https://art.example/right.jpg");
    EXPECT_EQ(await(fixMatchMovie(w.services(), film.id, choice)), 1);
    const db::LibraryMovie after = w.movieRow(film.id);
    EXPECT_TRUE(carriesUserDecision(after));
    EXPECT_EQ(after.title, QStringLiteral("Right"));
    EXPECT_EQ(after.year, QStringLiteral("2003"));
    EXPECT_EQ(after.tvdbId, 900);
    EXPECT_FALSE(after.tmdbId) << "the other provider's id is cleared";
    EXPECT_EQ(after.posterUrl, QStringLiteral("https://art.example/right.jpg"));
    EXPECT_EQ(w.attemptKeys(), QStringList({QStringLiteral("movie:/films/other.mkv")}));
    ASSERT_EQ(w.audits.size(), 1);
    // An audit line is compared as operation, target and compact JSON joined by spaces. The
    // comparison is exact, so adding or reordering JSON keys in the service breaks it.
    EXPECT_EQ(w.audits[0], QStringLiteral("fix_match_movie /films/Wrong (2001)/wrong.mkv "
                                          "{\"title\":\"Right\",\"provider\":\"tvdb\",\"providerId\":900}"));
    EXPECT_EQ(w.refreshes, 1);

    // A film gone meanwhile: nothing written, no audit entry.
    EXPECT_EQ(await(fixMatchMovie(w.services(), film.id + 100, choice)), 0);
    EXPECT_EQ(w.audits.size(), 1);
}

// Rows "Show" and "Show (2010)" are one show to the user but two names in the database, with two
// series ids. One call has to move both, and must leave "Other" alone even though it shares series
// id 12 with the second row.
TEST(FixMatchService, AShowStoredUnderTwoNamesIsFixedWhole)
{
    ReviewWorld w;
    const db::LibraryEpisode a =
        w.addEpisode(QStringLiteral("/tv/Show/Season 1/a.mkv"), QStringLiteral("Show"), 1, 1, 11);
    const db::LibraryEpisode b =
        w.addEpisode(QStringLiteral("/tv/Show/Season 1/b.mkv"), QStringLiteral("Show (2010)"), 1, 2, 12);
    const db::LibraryEpisode other = w.addEpisode(QStringLiteral("/tv/Other/c.mkv"), QStringLiteral("Other"), 1, 1, 12);
    // Both old series ids get a cached series, so the clean-up after the fix can be seen to drop
    // one and keep the other.
    for (const qint64 id : {11, 12}) {
        db::CachedSeriesRow s;
        s.tvdbId = id;
        s.name = QStringLiteral("cached");
        await(w.database().upsertCachedSeries(s));
    }
    // The fix is expected to clear the attempts under both stored names and also under the name
    // the show is moving to. "Other" is the control that must remain.
    for (const char* key : {"Show", "Show (2010)", "New Show", "Other"})
        w.addAttempt(QStringLiteral("show"), QString::fromLatin1(key));

    FixMatchChoice choice;
    choice.name = QStringLiteral("New Show");
    choice.provider = QStringLiteral("tmdb");
    choice.providerId = 4242;
    choice.year = 2010;
    // `itemEpisodeShowNames` supplies the spellings stored on the two rows. Without them the call
    // would know only "Show", and the row stored as "Show (2010)" could be left behind.
    const int changed = await(fixMatchShow(w.services(), QStringLiteral("Show"), itemEpisodeShowNames({a, b}), choice));
    EXPECT_EQ(changed, 2);
    for (const qint64 id : {a.id, b.id}) {
        const db::LibraryEpisode row = w.episodeRow(id);
        EXPECT_EQ(row.showName, QStringLiteral("New Show"));
        EXPECT_EQ(row.seriesTmdbId, 4242);
        EXPECT_FALSE(row.seriesTvdbId);
        EXPECT_TRUE(carriesUserDecision(row));
    }
    EXPECT_EQ(w.episodeRow(other.id).showName, QStringLiteral("Other")) << "no row of another name";
    EXPECT_EQ(w.attemptKeys(), QStringList({QStringLiteral("show:Other")}));
    // 11 is gone with its last row; 12 stays because another show still carries it.
    EXPECT_FALSE(await(w.database().cachedSeriesByTvdbId(11)));
    EXPECT_TRUE(await(w.database().cachedSeriesByTvdbId(12)));
    // The fix also leaves one indexed series for the new id, built from the rows and the choice:
    // two episodes counted, 2010 from the choice, and a folder that is the show's and not the
    // season's, so /tv/Show/Season 1/a.mkv gives /tv/Show.
    const QList<db::IndexedSeriesRow> indexed =
        await(w.database().selectRecords<db::IndexedSeriesRow>(QStringLiteral("WHERE tmdb_id = 4242")));
    ASSERT_EQ(indexed.size(), 1);
    EXPECT_EQ(indexed[0].episodeCount, 2);
    EXPECT_EQ(indexed[0].year, QStringLiteral("2010"));
    EXPECT_EQ(indexed[0].folderPath, QStringLiteral("/tv/Show"));
    ASSERT_EQ(w.audits.size(), 1);
    // `from` is the name passed in, while `fromStored` lists the spellings actually used on the
    // rows, so the log still tells which names were replaced once the rows no longer hold them.
    EXPECT_EQ(w.audits[0], QStringLiteral("fix_match_show /tv/Show {\"from\":\"Show\",\"fromStored\":[\"Show\","
                                          "\"Show (2010)\"],\"to\":\"New Show\",\"provider\":\"tmdb\",\"providerId\":"
                                          "4242,\"episodes\":2}"));

    // No row under any name: nothing is written.
    EXPECT_EQ(await(fixMatchShow(w.services(), QStringLiteral("Nobody"), {}, choice)), 0);
    EXPECT_EQ(w.audits.size(), 1);
}

// Old and new series id are both 50 here. A clean-up that dropped every former id would delete the
// series the rows still point to; instead the cached entry must stay and take over the name and
// overview of the choice.
TEST(FixMatchService, AShowFixedToItsOwnTheTvdbIdKeepsItsCachedSeries)
{
    ReviewWorld w;
    const db::LibraryEpisode a = w.addEpisode(QStringLiteral("/tv/S/a.mkv"), QStringLiteral("S"), 1, 1, 50);
    db::CachedSeriesRow s;
    s.tvdbId = 50;
    s.name = QStringLiteral("old name");
    await(w.database().upsertCachedSeries(s));
    FixMatchChoice choice;
    choice.name = QStringLiteral("S");
    choice.provider = QStringLiteral("tvdb");
    choice.providerId = 50;
    choice.overview = QStringLiteral("About S.");
    EXPECT_EQ(await(fixMatchShow(w.services(), QStringLiteral("S"), itemEpisodeShowNames({a}), choice)), 1);
    const std::optional<db::CachedSeriesRow> kept = await(w.database().cachedSeriesByTvdbId(50));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, QStringLiteral("S"));
    EXPECT_EQ(kept->overview, QStringLiteral("About S."));
    EXPECT_EQ(w.episodeRow(a.id).seriesTvdbId, 50);
}

// An episode's title goes with its numbers: kept when they stay, else the one its show's cached episode list gives
// the new numbers, when it has one.
TEST(FixMatchService, AnEpisodeFixKeepsItsTitleOnlyWhenItsNumbersStay)
{
    struct Case {
        const char* name;
        qint64 season;
        qint64 episode;
        // Empty leaves the episode in its present show. A value moves it to that show, and
        // surrounding spaces are trimmed, so " Elsewhere " is stored as "Elsewhere".
        std::optional<QString> show;
        std::optional<QString> titleAfter;
        const char* showAfter;
        // Series id 7 stays as long as the show does. Moving to a show that no row has leaves the
        // id empty, because there is nothing to take a new one from and 7 would describe the old
        // show.
        std::optional<qint64> tvdbAfter;
        // The waiting "show:Elsewhere" attempt is cleared only by the case that moves the episode
        // into that show. Fixes that stay within "Show" leave it alone.
        QStringList attemptsLeft;
    } cases[] = {
        {"same numbers",
         1,
         2,
         std::nullopt,
         QStringLiteral("The Title"),
         "Show",
         7,
         {QStringLiteral("show:Elsewhere")}},
        {"other episode", 1, 3, std::nullopt, std::nullopt, "Show", 7, {QStringLiteral("show:Elsewhere")}},
        {"an episode the list names",
         1,
         4,
         std::nullopt,
         QStringLiteral("Cached Four"),
         "Show",
         7,
         {QStringLiteral("show:Elsewhere")}},
        {"to a show no row has", 2, 2, QStringLiteral(" Elsewhere "), std::nullopt, "Elsewhere", std::nullopt, {}},
    };
    // Each case gets a fresh world with the same start: S01E02 "The Title" in series 7, whose
    // cached list holds only S01E04. So 1x2 keeps its title, 1x3 finds no entry and loses it, and
    // 1x4 becomes "Cached Four".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewWorld w;
        db::LibraryEpisode e = w.addEpisode(QStringLiteral("/tv/Show/e.mkv"), QStringLiteral("Show"), 1, 2, 7);
        e.episodeTitle = QStringLiteral("The Title");
        // The title is not among the values given to `addEpisode`, so the row is written a second
        // time with it. Without a title at the start, the "same numbers" case could not show that
        // it is kept.
        await(w.database().upsertLibraryEpisode(e));
        w.addAttempt(QStringLiteral("show"), QStringLiteral("Elsewhere"));
        db::CachedEpisode four;
        four.seriesTvdbId = 7;
        four.season = 1;
        four.episode = 4;
        four.name = QStringLiteral("Cached Four");
        await(w.database().replaceCachedEpisodes(7, {four}));
        EXPECT_EQ(await(fixMatchEpisode(w.services(), e.id, c.season, c.episode, c.show, std::nullopt, std::nullopt)),
                  1);
        const db::LibraryEpisode after = w.episodeRow(e.id);
        EXPECT_TRUE(carriesUserDecision(after));
        EXPECT_EQ(after.season, c.season);
        EXPECT_EQ(after.episode, c.episode);
        EXPECT_EQ(after.episodeTitle, c.titleAfter);
        EXPECT_EQ(after.showName, QString::fromLatin1(c.showAfter));
        EXPECT_EQ(after.seriesTvdbId, c.tvdbAfter);
        EXPECT_EQ(w.attemptKeys(), c.attemptsLeft);
        ASSERT_EQ(w.audits.size(), 1);
        // Only the start of the line is compared: operation, file path and the show name after the
        // fix. The rest of the JSON is left open.
        EXPECT_TRUE(w.audits[0].startsWith(QStringLiteral("fix_match_episode /tv/Show/e.mkv {\"show\":\"") +
                                           QString::fromLatin1(c.showAfter)));
    }
    // An id without a row, in a new and empty world, so the empty audit list can only be the
    // result of this one call.
    ReviewWorld w;
    EXPECT_EQ(await(fixMatchEpisode(w.services(), 999, 1, 1, std::nullopt, std::nullopt, std::nullopt)), 0);
    EXPECT_TRUE(w.audits.isEmpty());
}

// Confirming accepts the present match, so the row gains the user decision while title, year and
// provider id stay as they were. The second film and show "C" are there to prove that the decision
// does not spread past the subject.
TEST(FixMatchService, ConfirmingChangesTheFourMatchValuesOfTheSubjectOnly)
{
    ReviewWorld w;
    const db::LibraryMovie film =
        w.addMovie(QStringLiteral("/films/f.mkv"), QStringLiteral("F"), QStringLiteral("1990"), 5);
    const db::LibraryMovie untouched = w.addMovie(QStringLiteral("/films/g.mkv"), QStringLiteral("G"), std::nullopt);
    await(confirmMatch(w.services(), std::nullopt, film.id, std::nullopt, {}));
    const db::LibraryMovie after = w.movieRow(film.id);
    EXPECT_TRUE(carriesUserDecision(after));
    EXPECT_EQ(after.title, QStringLiteral("F"));
    EXPECT_EQ(after.tmdbId, 5);
    EXPECT_EQ(after.year, QStringLiteral("1990"));
    EXPECT_FALSE(carriesUserDecision(w.movieRow(untouched.id)));
    ASSERT_EQ(w.audits.size(), 1);
    // The two spaces are intended: the audit target is empty for a confirmation, and the subject
    // is named in the JSON instead.
    EXPECT_EQ(w.audits[0], QStringLiteral("match_confirmed  {\"movieId\":%1}").arg(film.id));

    const db::LibraryEpisode a = w.addEpisode(QStringLiteral("/tv/A/1.mkv"), QStringLiteral("A"), 1, 1);
    const db::LibraryEpisode b = w.addEpisode(QStringLiteral("/tv/A/2.mkv"), QStringLiteral("A (2001)"), 1, 2);
    const db::LibraryEpisode c = w.addEpisode(QStringLiteral("/tv/C/1.mkv"), QStringLiteral("C"), 1, 1);
    // A show is confirmed by name, with the stored spellings alongside, so the "A (2001)" row is
    // marked together with the "A" row.
    await(confirmMatch(w.services(), std::nullopt, std::nullopt, QStringLiteral("A"), itemEpisodeShowNames({a, b})));
    EXPECT_TRUE(carriesUserDecision(w.episodeRow(a.id)));
    EXPECT_TRUE(carriesUserDecision(w.episodeRow(b.id)));
    EXPECT_FALSE(carriesUserDecision(w.episodeRow(c.id)));
    EXPECT_EQ(w.audits[1], QStringLiteral("match_confirmed  {\"show\":\"A\",\"storedNames\":[\"A\",\"A (2001)\"]}"));
}

TEST(FixMatchService, OutcomeSentences)
{
    EXPECT_EQ(filmFixedMessage(QStringLiteral("Heat")),
              QStringLiteral("Now matched to \"Heat\". Send the file to the Sortbay if its name should follow."));
    // The count picks the word: 1 gives "1 episode", while 0 takes the plural like larger numbers.
    EXPECT_EQ(showFixedMessage(QStringLiteral("Lost"), 1),
              QStringLiteral("Now matched to \"Lost\" — 1 episode updated. Send them to the Sortbay if their names "
                             "should follow."));
    EXPECT_EQ(showFixedMessage(QStringLiteral("Lost"), 0).contains(QStringLiteral("0 episodes updated")), true);
    // Season and episode are padded to at least two digits and never cut, so 1 and 2 read S01E02
    // while 10 and 112 read S10E112.
    EXPECT_EQ(episodeFixedMessage(1, 2, std::nullopt),
              QStringLiteral("Now S01E02. Send the file to the Sortbay if its name should follow."));
    EXPECT_EQ(episodeFixedMessage(10, 112, QStringLiteral("Other")),
              QStringLiteral("Now S10E112 of \"Other\". Send the file to the Sortbay if its name should follow."));
}

// Runs the same two files through both targets. One name carries season and episode numbers and
// the other only a year, so each branch shows what is read from the file name and what comes from
// the choice.
TEST(FixMatchService, HomeVideosBecomeEpisodesOrFilmsOfTheChosenTitle)
{
    struct Case {
        const char* name;
        bool asTv;
        const char* provider;
    } cases[] = {{"as episodes, a TheTVDB id", true, "tvdb"}, {"as films, a TMDB id", false, "tmdb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewWorld w;
        const db::LibraryMediaItem a = w.addHomeVideo(QStringLiteral("/home/trips/Trip.S02E05.mp4"));
        const db::LibraryMediaItem b = w.addHomeVideo(QStringLiteral("/home/trips/beach.1999.mp4"));
        // The attempt for the chosen title must go whichever kind the files become: the check
        // below expects only "show:Other" in the film case too.
        w.addAttempt(QStringLiteral("show"), QStringLiteral("Trips"));
        w.addAttempt(QStringLiteral("show"), QStringLiteral("Other"));
        FixMatchChoice choice;
        choice.name = QStringLiteral("Trips");
        choice.provider = QString::fromLatin1(c.provider);
        choice.providerId = 55;
        choice.imageUrl = QStringLiteral("https://art.example/trips.jpg");
        // The id 999 has no row. It is skipped without failing the call or adding to the count, so
        // three ids give 2.
        EXPECT_EQ(await(promoteHomeVideos(w.services(), {a.id, b.id, 999}, c.asTv, choice)), 2);
        EXPECT_EQ(w.homeMediaRows(), 0);
        EXPECT_EQ(w.attemptKeys(), QStringList({QStringLiteral("show:Other")}));
        if (c.asTv) {
            const QList<db::LibraryEpisode> rows = w.episodes();
            ASSERT_EQ(rows.size(), 2);
            EXPECT_TRUE(carriesUserDecision(rows[0]));
            EXPECT_EQ(rows[0].showName, QStringLiteral("Trips"));
            EXPECT_EQ(rows[0].season, 2);
            EXPECT_EQ(rows[0].episode, 5);
            EXPECT_EQ(rows[1].season, 1) << "no numbers in the name: 1 and 1";
            EXPECT_EQ(rows[1].episode, 1);
            EXPECT_EQ(rows[0].seriesTvdbId, 55);
            EXPECT_FALSE(rows[0].seriesTmdbId);
            EXPECT_EQ(rows[0].fileSize, 1000);
        } else {
            // Ordering by id fixes which film is which: the second row comes from beach.1999.mp4,
            // the file whose name supplies the year 1999.
            const QList<db::LibraryMovie> films =
                await(w.database().selectRecords<db::LibraryMovie>(QStringLiteral("ORDER BY id")));
            ASSERT_EQ(films.size(), 2);
            EXPECT_TRUE(carriesUserDecision(films[1]));
            EXPECT_EQ(films[1].title, QStringLiteral("Trips"));
            EXPECT_EQ(films[1].year, QStringLiteral("1999")) << "the parser's year when the choice has none";
            EXPECT_EQ(films[1].tmdbId, 55);
            EXPECT_FALSE(films[1].tvdbId);
            EXPECT_EQ(films[1].posterUrl, QStringLiteral("https://art.example/trips.jpg"));
        }
        ASSERT_EQ(w.audits.size(), 1);
        // The target is the folder the files share, not one of the files, and `kind` is the only
        // part that differs between the two cases.
        EXPECT_EQ(w.audits[0], QStringLiteral("promote_home_video /home/trips {\"files\":2,\"kind\":\"") +
                                   (c.asTv ? QStringLiteral("tv") : QStringLiteral("movie")) +
                                   QStringLiteral("\",\"name\":\"Trips\"}"));
        // None of the rows left: nothing written.
        EXPECT_EQ(await(promoteHomeVideos(w.services(), {a.id}, c.asTv, choice)), 0);
        EXPECT_EQ(w.audits.size(), 1);
    }
    EXPECT_EQ(homeVideosMovedMessage(1, false, QStringLiteral("Heat")),
              QStringLiteral("Moved 1 file to Movies as \"Heat\". Send them to the Sortbay if their names should "
                             "follow."));
    // The first 28 characters end right after "as", which is enough to check the plural and the
    // "TV Shows" wording.
    EXPECT_EQ(homeVideosMovedMessage(3, true, QStringLiteral("Lost")).left(28),
              QStringLiteral("Moved 3 files to TV Shows as"));
}

// Sending a show back moves its files from the library to the queue. The set-up mixes the awkward
// conditions: two spellings of the name, one file missing on disk, two files queued beforehand and
// a row of another show.
TEST(FixMatchService, AShowSentBackToTheSortbayQueuesItsFilesOnceAndKeepsTheMissingOnes)
{
    ReviewWorld w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString show = dir.path() + QStringLiteral("/Lost/Season 01/");
    ASSERT_TRUE(QDir().mkpath(show));
    QStringList paths;
    // Ten rows under two spellings of the name; the tenth file is missing on disk.
    for (int i = 1; i <= 10; ++i) {
        // Pads the number to two digits, so the files run from Lost.S01E01.mkv to Lost.S01E10.mkv.
        // `paths` counts from 0, which makes `paths[9]` the missing tenth file.
        const QString path = show + QStringLiteral("Lost.S01E%1.mkv").arg(i, 2, 10, QLatin1Char('0'));
        paths << path;
        if (i < 10) {
            // The files stay empty because only their presence on disk matters. Each QFile closes
            // itself at the end of this block, before the service is called.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        w.addEpisode(path, i % 2 ? QStringLiteral("Lost") : QStringLiteral("Lost (2004)"), 1, i, 42);
    }
    w.addEpisode(QStringLiteral("/elsewhere/Other.S01E01.mkv"), QStringLiteral("Other"), 1, 1, 7);
    db::CachedSeriesRow s;
    s.tvdbId = 42;
    s.name = QStringLiteral("Lost");
    await(w.database().upsertCachedSeries(s));
    w.addAttempt(QStringLiteral("show"), QStringLiteral("Lost"));
    // Two files already wait in the queue.
    for (int i : {0, 1}) {
        db::MediaItem queued;
        queued.originalPath = paths[i];
        queued.fileName = QFileInfo(paths[i]).fileName();
        queued.extension = QStringLiteral(".mkv");
        await(w.database().putMediaItem(queued));
    }

    const int sent = await(dissolveShowToSortbay(w.services(), QStringLiteral("Lost"),
                                                 {QStringLiteral("Lost"), QStringLiteral("Lost (2004)")}));
    // Counts the files that left the library, including the two that were already queued: ten rows
    // less the missing one.
    EXPECT_EQ(sent, 9);
    const QList<db::LibraryEpisode> left = w.episodes();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].filePath, paths[9]) << "the missing file keeps its row";
    EXPECT_EQ(left[1].showName, QStringLiteral("Other"));
    const QList<db::MediaItem> queue = await(w.database().selectRecords<db::MediaItem>(QStringLiteral("ORDER BY id")));
    ASSERT_EQ(queue.size(), 9) << "two were queued already, seven are new";
    QSet<QString> distinct;
    // A count of nine alone would not notice one file queued twice while another was lost, so the
    // distinct paths are counted as well.
    for (const db::MediaItem& item : queue)
        distinct.insert(item.originalPath);
    EXPECT_EQ(distinct.size(), 9);
    // Index 2 is the first entry the call itself added. Entries 0 and 1 are the ones queued above,
    // so the third episode is where the values set by the service can be checked.
    EXPECT_EQ(queue[2].status, QStringLiteral("Pending"));
    EXPECT_EQ(queue[2].type, QStringLiteral("TV"));
    EXPECT_EQ(queue[2].extension, QStringLiteral(".mkv"));
    EXPECT_EQ(queue[2].fileName, QStringLiteral("Lost.S01E03.mkv"));
    EXPECT_TRUE(await(w.database().cachedSeriesByTvdbId(42))) << "the missing file still carries the series";
    EXPECT_EQ(w.attemptKeys(), QStringList());
    ASSERT_EQ(w.audits.size(), 1);
    EXPECT_EQ(w.audits[0],
              QStringLiteral("dissolve_show ") + dir.path() + QStringLiteral("/Lost {\"show\":\"Lost\",\"files\":9}"));
    EXPECT_EQ(sentToSortbayMessage(9), QStringLiteral("Sent 9 files to the Sortbay to re-identify."));
    EXPECT_EQ(sentToSortbayMessage(1), QStringLiteral("Sent 1 file to the Sortbay to re-identify."));

    // Nothing on disk left to send: nothing written.
    EXPECT_EQ(await(dissolveShowToSortbay(w.services(), QStringLiteral("Lost"), {})), 0);
    EXPECT_EQ(w.audits.size(), 1);
    EXPECT_EQ(w.episodes().size(), 2);
}

// The counterpart to the missing-file case above: the show's single file exists, so its last row
// goes and cached series 43 has to go with it.
TEST(FixMatchService, ASeriesNoRowCarriesAnyMoreLeavesTheCache)
{
    ReviewWorld w;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Solo.S01E01.mkv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // `f` lives until the end of the test, so it is closed by hand to keep the file from being
    // open while the service handles it.
    f.close();
    w.addEpisode(path, QStringLiteral("Solo"), 1, 1, 43);
    db::CachedSeriesRow s;
    s.tvdbId = 43;
    s.name = QStringLiteral("Solo");
    await(w.database().upsertCachedSeries(s));
    EXPECT_EQ(await(dissolveShowToSortbay(w.services(), QStringLiteral("Solo"), {})), 1);
    EXPECT_FALSE(await(w.database().cachedSeriesByTvdbId(43)));
    EXPECT_TRUE(w.episodes().isEmpty());
}

TEST(FixMatchService, ARematchDropsTheChosenNameOfTheOldMatchInsideItsTransaction)
{
    ReviewWorld w;
    const db::LibraryEpisode a =
        w.addEpisode(QStringLiteral("/tv/Old/Season 1/a.mkv"), QStringLiteral("Old"), 1, 1, 11);
    // A name the user typed for series 11. It belongs to the old match, so a rematch to 22 must
    // remove it instead of letting it linger for a series the row has left.
    await(w.database().execute(
        QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, name, origin, service_name, updated_at) "
                       "VALUES ('show', 11, 'My Old', 'typed', 'Old', 0)")));
    QStringList inside;
    // Held as a local variable so that its hooks can be replaced. `inside` and `told` are captured
    // by reference and have to outlive the calls made with it.
    views::FixMatchServices services = w.services();
    // The lambda is a coroutine and reaches its captures through the lambda object, so that object
    // must stay alive until the task ends. Storing it in `services` ensures this.
    services.auditInTransaction = [&inside](db::AppDatabase&, QString operation, QString target,
                                            Json) -> QCoro::Task<> {
        inside << operation + u' ' + target;
        co_return;
    };
    QStringList told;
    services.onDropped = [&told](QStringList names) { told = names; };
    FixMatchChoice choice;
    choice.name = QStringLiteral("New");
    choice.provider = QStringLiteral("tvdb");
    choice.providerId = 22;
    EXPECT_EQ(await(fixMatchShow(services, QStringLiteral("Old"), {}, choice)), 1);
    // The hook receives the name the user had typed, "My Old", not the service's own name "Old".
    EXPECT_EQ(told, QStringList({QStringLiteral("My Old")}));
    EXPECT_EQ(inside, QStringList({QStringLiteral("title_override_dropped /tv/Old")}));
    EXPECT_TRUE(await(w.database().select(QStringLiteral("SELECT 1 FROM title_overrides"))).isEmpty());

    // A film fix whose audit entry cannot be written inside its transaction
    // changes nothing at all.
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/F/f.mkv"), QStringLiteral("F"), {}, 77);
    await(
        w.database().execute(QStringLiteral("INSERT INTO title_overrides (kind, tmdb_id, name, origin, updated_at) "
                                            "VALUES ('movie', 77, 'My F', 'typed', 0)")));
    // The `co_return` after the throw is never reached but is needed: it makes the lambda a
    // coroutine, so the error surfaces when the task is awaited, as a failed write would, and not
    // at the call.
    services.auditInTransaction = [](db::AppDatabase&, QString, QString, Json) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    };
    // Empties the names left by the show fix, so that an empty list afterwards proves the hook was
    // not called for the failed film fix.
    told.clear();
    choice.name = QStringLiteral("G");
    choice.provider = QStringLiteral("tmdb");
    // Differs from the film's present id 77, so this is a real rematch that has to drop "My F" and
    // therefore reaches the failing audit hook.
    choice.providerId = 78;
    EXPECT_THROW(await(fixMatchMovie(services, film.id, choice)), std::exception);
    // The names are reported only for a drop that took effect. Reporting before the transaction
    // had succeeded would announce a change that was then undone.
    EXPECT_TRUE(told.isEmpty());
    const QList<db::LibraryMovie> films = await(w.database().selectRecords<db::LibraryMovie>());
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0].tmdbId, 77);
    EXPECT_EQ(films[0].title, QStringLiteral("F"));
    // The typed name is back along with the old title and id, so the removal and the film's update
    // stand or fall together.
    EXPECT_FALSE(await(w.database().select(QStringLiteral("SELECT 1 FROM title_overrides"))).isEmpty());
    (void)a;
}
