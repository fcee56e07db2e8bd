// SPDX-License-Identifier: GPL-3.0-or-later
// Films turned into episodes and back over a real library database.
#include "views/library/actions/Reclassify.h"

#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

// Adds row builders and recording services to the store fixture. The service callbacks capture
// this object, so it must outlive every ReclassifyServices it hands out.
struct KindsWorld : StoreFixture {
    // Fills both kinds of data a conversion treats differently: match results (tmdbId, genres,
    // status), which are dropped, and facts about the file (codec, size, integrity), which are
    // carried over. Returns the stored row's id.
    qint64 film(const QString& path, const QString& title = QStringLiteral("A Film"))
    {
        db::LibraryMovie f;
        f.filePath = path;
        f.fileName = path.section(u'/', -1);
        f.extension = QStringLiteral(".mkv");
        f.title = title;
        f.tmdbId = 77;
        f.matchStatus = QStringLiteral("Matched");
        f.genresJson = QStringLiteral("[\"Drama\"]");
        f.videoCodec = QStringLiteral("hevc");
        f.integrityStatus = QStringLiteral("OK");
        f.qualityVerdict = QStringLiteral("good");
        f.fileSize = 1234;
        return syncWait(database->upsertLibraryMovie(f));
    }
    // Uses other values than the film builder, such as a different integrity status and verdict,
    // so a test can tell which row a value came from.
    qint64 episode(const QString& path, const QString& show)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = show;
        e.seriesTvdbId = 12;
        e.season = 1;
        e.episode = 2;
        e.matchStatus = QStringLiteral("Matched");
        e.audioCodec = QStringLiteral("aac");
        e.integrityStatus = QStringLiteral("HashMismatch");
        e.qualityVerdict = QStringLiteral("poor");
        return syncWait(database->upsertLibraryEpisode(e));
    }
    // Both readers query the table afresh on each call, so a list taken before a conversion does
    // not show its effect.
    QList<db::LibraryMovie> films() { return syncWait(database->selectRecords<db::LibraryMovie>()); }
    QList<db::LibraryEpisode> episodes() { return syncWait(database->selectRecords<db::LibraryEpisode>()); }
    ReclassifyServices services()
    {
        ReclassifyServices s;
        s.database = database.database.get();
        // Each audit becomes one line of operation, target and compact JSON, with a dash when
        // there is no target. The co_return is what makes this lambda a coroutine and lets it
        // return a Task.
        s.audit = [this](QString operation, std::optional<QString> target, Json details) -> QCoro::Task<> {
            audits << operation + u' ' + target.value_or(QStringLiteral("-")) + u' ' +
                          QString::fromUtf8(dumpJson(details, -1));
            co_return;
        };
        s.refreshStatsCache = [this] { ++refreshed; };
        return s;
    }
    QStringList audits;
    int refreshed = 0;
};

TEST(Reclassify, AFilmBecomesAnEpisodeAndBackKeepingItsFileFacts)
{
    KindsWorld w;
    // The path alone supplies the episode's identity: S02E05 gives season 2 and episode 5, and the
    // show is "Show Name", not the stored title "A Film".
    const qint64 id = w.film(QStringLiteral("/m/Show Name/Season 2/Show.Name.S02E05.The.Title.mkv"));
    test::await(reclassifyToEpisode(w.services(), id));
    EXPECT_TRUE(w.films().isEmpty());
    ASSERT_EQ(w.episodes().size(), 1);
    // Copied by value because episodes() returns a temporary list; its id is also needed after the
    // row has been converted back.
    const db::LibraryEpisode e = w.episodes().front();
    EXPECT_EQ(e.showName, QStringLiteral("Show Name"));
    EXPECT_EQ(e.season, 2);
    EXPECT_EQ(e.episode, 5);
    // The old match described a film, so the status returns to Unknown and no series id is set,
    // while the codec, size and integrity status describe the unchanged file and stay.
    EXPECT_EQ(e.matchStatus, QStringLiteral("Unknown"));
    EXPECT_FALSE(e.seriesTvdbId);
    EXPECT_EQ(e.videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(e.fileSize, 1234);
    EXPECT_EQ(e.integrityStatus, QStringLiteral("OK"));
    EXPECT_EQ(
        w.audits,
        QStringList{QStringLiteral("reclassify_to_episode /m/Show Name/Season 2/Show.Name.S02E05.The.Title.mkv {}")});

    // Films and episodes are separate rows with their own ids, so the way back starts from the
    // episode's id, not the film's first one.
    test::await(reclassifyToMovie(w.services(), e.id));
    EXPECT_TRUE(w.episodes().isEmpty());
    ASSERT_EQ(w.films().size(), 1);
    const db::LibraryMovie f = w.films().front();
    EXPECT_EQ(f.matchStatus, QStringLiteral("Unknown"));
    EXPECT_FALSE(f.tmdbId);
    // Going back does not restore what the first conversion dropped: the tmdbId and genres stay
    // unset.
    EXPECT_FALSE(f.genresJson);
    EXPECT_EQ(f.videoCodec, QStringLiteral("hevc"));
    // Only the presence of a title is required, not its exact wording.
    EXPECT_FALSE(f.title.value_or(QString()).isEmpty());
    EXPECT_EQ(w.audits.size(), 2);
    // Each single conversion writes one audit and refreshes the stats cache once, hence 2 and 2.
    EXPECT_EQ(w.refreshed, 2);
}

TEST(Reclassify, RowConversionsFallBackToTheStoredNames)
{
    db::LibraryMovie film;
    // Neither folder nor file name has a season and episode pattern here. The check asks for some
    // show name rather than a particular one.
    film.filePath = QStringLiteral("/m/x/123.mkv");
    film.fileName = QStringLiteral("123.mkv");
    film.title = QStringLiteral("The Stored Title");
    const db::LibraryEpisode e = episodeRowFromMovie(film);
    EXPECT_FALSE(e.showName.value_or(QString()).isEmpty());

    db::LibraryEpisode ep;
    ep.filePath = QStringLiteral("/tv/Some Show/Season 1/Some.Show.S01E02.mkv");
    ep.fileName = QStringLiteral("Some.Show.S01E02.mkv");
    ep.showName = QStringLiteral("Some Show");
    ep.audioCodec = QStringLiteral("aac");
    ep.integrityStatus = QStringLiteral("HashMismatch");
    ep.seriesTvdbId = 4;
    const db::LibraryMovie m = movieRowFromEpisode(ep);
    EXPECT_EQ(m.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(m.integrityStatus, QStringLiteral("HashMismatch"));
    EXPECT_EQ(m.matchStatus, QStringLiteral("Unknown"));
    // The series id 4 names a show, so it must not turn up as the film's own tvdbId.
    EXPECT_FALSE(m.tvdbId);
    // The conversion only builds a row in memory, so it has no database id yet.
    EXPECT_EQ(m.id, 0);
}

TEST(Reclassify, ShowFoldersAndWhatLiesInThem)
{
    // A parent folder named as a season, specials, disc or volume is stepped over to reach the
    // show folder. The whole name has to fit, so "Season 3 Extras" is itself taken as the show
    // folder. Backslash paths keep their separators, and a bare file name gives an empty folder.
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/tv/Show/Season 01/a.mkv", "/tv/Show"},
        {"/tv/Show/S2/a.mkv", "/tv/Show"},
        {"/tv/Show/Specials/a.mkv", "/tv/Show"},
        {"/tv/Show/Disc 1/a.mkv", "/tv/Show"},
        {"/tv/Show/Vol. 3/a.mkv", "/tv/Show"},
        {"/tv/Show/Season 3 Extras/a.mkv", "/tv/Show/Season 3 Extras"},
        {"/tv/Show/a.mkv", "/tv/Show"},
        {"C:\\tv\\Show\\Season 1\\a.mkv", "C:\\tv\\Show"},
        {"a.mkv", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showFolderForPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.folder)) << c.path;
    EXPECT_TRUE(pathIsInsideFolder(QStringLiteral("/tv/Show/Season 2/b.mkv"), QStringLiteral("/tv/Show")));
    // A trailing slash on the folder makes no difference.
    EXPECT_TRUE(pathIsInsideFolder(QStringLiteral("/tv/Show/b.mkv"), QStringLiteral("/tv/Show/")));
    // A shared text prefix is not enough: the match has to end at a path separator, or "Show Two"
    // would count as part of "Show". The folder is not inside itself either.
    EXPECT_FALSE(pathIsInsideFolder(QStringLiteral("/tv/Show Two/b.mkv"), QStringLiteral("/tv/Show")));
    EXPECT_FALSE(pathIsInsideFolder(QStringLiteral("/tv/Show"), QStringLiteral("/tv/Show")));
}

TEST(Reclassify, AWholeShowFolderTakesItsSeasonsButNotASiblingWithTheSamePrefix)
{
    KindsWorld w;
    // Three films lie under /m/Show, in two season folders and directly in it; the fourth is in a
    // sibling folder whose name merely starts the same way.
    const qint64 clicked = w.film(QStringLiteral("/m/Show/Season 01/Show.S01E01.mkv"));
    w.film(QStringLiteral("/m/Show/Season 02/Show.S02E01.mkv"));
    w.film(QStringLiteral("/m/Show/Show.S00E01.mkv"));
    const qint64 sibling = w.film(QStringLiteral("/m/Show Two/Show.Two.S01E01.mkv"));
    const FilmsOfShowFolder found = test::await(filmsOfShowFolder(*w.database, clicked));
    EXPECT_EQ(found.folder, QStringLiteral("/m/Show"));
    ASSERT_EQ(found.films.size(), 3);
    EXPECT_EQ(found.films.front().id, clicked);
    // With a limit of 2, two of the three films move. The two film rows left are the third one and
    // the sibling.
    EXPECT_EQ(test::await(reclassifyShowFolder(w.services(), clicked, 2)), 2) << "the limit holds";
    EXPECT_EQ(w.episodes().size(), 2);
    EXPECT_EQ(w.films().size(), 2);
    // The batch audit has no single target, so a dash stands there, and the count is the number
    // moved, not the three found.
    EXPECT_EQ(w.audits.last(),
              QStringLiteral("reclassify_show_to_episodes - {\"showFolder\":\"/m/Show\",\"count\":2}"));
    EXPECT_EQ(test::await(reclassifyShowFolder(w.services(), sibling, 10)), 1) << "a film alone in its folder";
    EXPECT_EQ(test::await(reclassifyShowFolder(w.services(), 999, 10)), 0) << "a film that is gone";
    EXPECT_EQ(movedToEpisodesNotice(1), QStringLiteral("Moved 1 item to TV episodes"));
    EXPECT_EQ(movedToEpisodesNotice(3), QStringLiteral("Moved 3 items to TV episodes"));
}

TEST(Reclassify, AFileThatAlreadyHasARowOfTheOtherKindKeepsThatRow)
{
    KindsWorld w;
    // Film and episode rows share this path, so the conversion meets an episode row that already
    // exists.
    const QString path = QStringLiteral("/tv/S/Season 1/S.S01E02.mkv");
    const qint64 film = w.film(path);
    const qint64 episode = w.episode(path, QStringLiteral("Kept Show"));
    test::await(reclassifyToEpisode(w.services(), film));
    EXPECT_TRUE(w.films().isEmpty());
    ASSERT_EQ(w.episodes().size(), 1);
    // The film row goes, but the existing episode keeps its id and its show name; the name
    // derivable from the path does not overwrite it.
    EXPECT_EQ(w.episodes().front().id, episode);
    EXPECT_EQ(w.episodes().front().showName, QStringLiteral("Kept Show"));
}

TEST(Reclassify, ManyFilmsGoInChunksInOneTransaction)
{
    KindsWorld w;
    QList<db::LibraryMovie> films;
    // Numbers are padded to four digits, from S01E0001 to S01E1203, so every film has a path of
    // its own. The total is no round number, so chunks of 500, for instance, would end with a
    // partial one of 203.
    for (int i = 0; i < 1203; ++i)
        w.film(QStringLiteral("/m/Show/Season 1/Show.S01E%1.mkv").arg(i + 1, 4, 10, QLatin1Char('0')));
    // This call takes the database and the rows directly, without the services, so no audit or
    // refresh callback is involved.
    test::await(convertMoviesToEpisodes(*w.database, w.films()));
    EXPECT_TRUE(w.films().isEmpty());
    // The exact count shows that no row is lost or doubled where one chunk ends and the next
    // begins.
    EXPECT_EQ(w.episodes().size(), 1203);
}

}  // namespace
