// SPDX-License-Identifier: GPL-3.0-or-later
// The narrow film rows the Movies tab lists, read from a real library
// database: each listed column as stored, each row member holding the column
// of its name (episodes too), the track-list flag as the item
// actions decide it, shared texts held once, whole records read back by id,
// and the tab's actions and details taking whole records.

#include "database/queries/LibraryListRows.h"
#include "library/probe/ProbeOutput.h"
#include "views/library/LibraryItemActions.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/LibrarySlotRecorder.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <type_traits>

namespace pel::views {
namespace {

QString textColumn(const std::optional<QString>& v)
{
    return v ? QStringLiteral("'%1'").arg(*v) : QStringLiteral("none");
}
QString numberColumn(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}

// Every listed column of a row, as text, so two rows compare field by field.
// Read by name from a row or from a whole record alike, so that each row
// member is held against the record's field of its name.
template <class Film>
QStringList listedColumns(const Film& f)
{
    const auto opt = textColumn;
    const auto num = numberColumn;
    QString name;
    if constexpr (std::is_same_v<Film, db::FilmListRow>)
        name = f.fileName();
    else
        name = f.fileName;
    return {QString::number(f.id),
            f.filePath,
            opt(f.displayPath),
            name,
            num(f.tmdbId),
            num(f.tvdbId),
            opt(f.title),
            opt(f.year),
            opt(f.genresJson),
            opt(f.resolution),
            num(f.fileSize),
            num(f.linkCount),
            num(f.matchConfidence),
            opt(f.posterUrl),
            opt(f.subtitlePath),
            opt(f.matchNotes),
            opt(f.subtitleLanguage),
            opt(f.matchSource),
            opt(f.videoCodec),
            opt(f.audioCodec),
            opt(f.hdrFormat),
            f.matchStatus,
            f.integrityStatus,
            f.qualityVerdict,
            QString::number(f.hasSubtitle),
            QString::number(f.isHdr),
            QString::number(f.isMissing)};
}

db::LibraryMovie storedFilm(db::AppDatabase& database, const QString& path)
{
    db::LibraryMovie f = dbtest::libraryMovie(path);
    f.id = 0;
    syncWait(database.upsertLibraryMovie(f));
    return f;
}

// A film with every listed column set, each to a value of its own.
db::LibraryMovie filmWithEveryColumn()
{
    db::LibraryMovie full = dbtest::libraryMovie(QStringLiteral("/lib/Movies/Heat (1995)/Heat.mkv"));
    full.id = 0;
    full.displayPath = QStringLiteral("Movies/Heat (1995)/Heat.mkv");
    full.tmdbId = 949;
    full.tvdbId = 12;
    full.title = QStringLiteral("Heat");
    full.year = QStringLiteral("1995");
    full.genresJson = QStringLiteral("[\"Crime\",\"Drama\"]");
    full.resolution = QStringLiteral("1080p");
    full.fileSize = 4'000'000'000;
    full.linkCount = 2;
    full.matchConfidence = 71;
    full.posterUrl = QStringLiteral("https://posters.example/heat.jpg");
    full.subtitlePath = QStringLiteral("/lib/Movies/Heat (1995)/Heat.en.srt");
    full.matchNotes = QStringLiteral("Unsure: the year differs");
    full.subtitleLanguage = QStringLiteral("en");
    full.matchSource = QStringLiteral("user");
    full.videoCodec = QStringLiteral("hevc");
    full.audioCodec = QStringLiteral("dts");
    full.hdrFormat = QStringLiteral("hdr10");
    full.matchStatus = QStringLiteral("Matched");
    full.integrityStatus = QStringLiteral("OK");
    full.qualityVerdict = QStringLiteral("good");
    full.hasSubtitle = true;
    full.isHdr = true;
    full.isMissing = true;
    full.overview = QStringLiteral("Not listed");
    return full;
}

TEST(FilmListRows, ReadEveryListedColumnAsStored)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie full = filmWithEveryColumn();
    syncWait(database->upsertLibraryMovie(full));
    // Every nullable column left empty.
    const db::LibraryMovie bare = storedFilm(*database, QStringLiteral("/lib/Movies/bare.mkv"));

    const QList<db::FilmListRow> rows = syncWait(db::libraryFilmListRows(*database));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(listedColumns(rows[0]), listedColumns(db::FilmListRow(full)));
    EXPECT_EQ(listedColumns(rows[1]), listedColumns(db::FilmListRow(bare)));
    EXPECT_EQ(rows[1].year, std::nullopt);
    EXPECT_FALSE(rows[1].videoCodec);
    // A row laid over a whole record keeps the record's other columns.
    db::LibraryMovie earlier = full;
    earlier.title = QStringLiteral("Old title");
    const db::LibraryMovie now = rows[0].over(earlier);
    EXPECT_EQ(now.title, QStringLiteral("Heat"));
    EXPECT_EQ(now.overview, QStringLiteral("Not listed"));
}

// The flag the list keeps instead of the track list must say what the item
// actions say of the stored text.
TEST(FilmListRows, TheTrackFlagAgreesWithTheStoredList)
{
    TrackInventory one;
    MediaTrack audio;
    audio.index = 1;
    audio.kind = QStringLiteral("audio");
    audio.codec = QStringLiteral("aac");
    one.tracks << audio;
    const QList<std::optional<QString>> stored = {
        std::nullopt,
        QString(),
        one.toJson(),
        TrackInventory().toJson(),
        QStringLiteral("not json"),
        QStringLiteral("[1, 2]"),
        QStringLiteral("{\"schema\":\"other\",\"version\":1,\"tracks\":[{\"i\":1,\"k\":\"audio\"}]}"),
        QStringLiteral("{\"schema\":\"pel-track-inventory\",\"version\":2,\"tracks\":[{\"i\":1,\"k\":\"audio\"}]}"),
        QStringLiteral("{\"schema\":\"pel-track-inventory\",\"version\":1,\"tracks\":{}}"),
        QStringLiteral("{\"schema\":\"pel-track-inventory\",\"version\":1,\"tracks\":[1, \"a\"]}"),
        QStringLiteral("{\"schema\":\"pel-track-inventory\",\"version\":\"1\",\"tracks\":[{\"i\":1,\"k\":\"audio\"}]}"),
    };
    dbtest::StartupDatabase database;
    for (int i = 0; i < stored.size(); ++i) {
        db::LibraryMovie f = dbtest::libraryMovie(QStringLiteral("/lib/Movies/%1.mkv").arg(i));
        f.id = 0;
        f.tracksJson = stored[i];
        syncWait(database->upsertLibraryMovie(f));
    }
    const QList<db::FilmListRow> rows = syncWait(db::libraryFilmListRows(*database));
    ASSERT_EQ(rows.size(), stored.size());
    EXPECT_TRUE(rows[2].hasTracks);
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(rows[i].hasTracks, library_view::hasTrackList(stored[i])) << stored[i].value_or("none").toStdString();
}

TEST(FilmListRows, EqualTextsShareOneCopy)
{
    dbtest::StartupDatabase database;
    const QStringList codecs = {"hevc", "h264", "hevc"};
    for (int i = 0; i < codecs.size(); ++i) {
        db::LibraryMovie f = dbtest::libraryMovie(QStringLiteral("/lib/Movies/%1.mkv").arg(i));
        f.id = 0;
        // Texts of their own, equal but apart, as each row's read gives them.
        f.videoCodec = QString(codecs[i].constData(), codecs[i].size());
        syncWait(database->upsertLibraryMovie(f));
    }
    const QList<db::FilmListRow> rows = syncWait(db::libraryFilmListRows(*database));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].videoCodec->constData(), rows[2].videoCodec->constData());
    EXPECT_NE(rows[0].videoCodec->constData(), rows[1].videoCodec->constData());
    EXPECT_EQ(*rows[1].videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(rows[0].matchStatus.text().constData(), rows[1].matchStatus.text().constData());
}

// A stored empty text is a value, not none: "Title ()" shows as it did.
TEST(FilmListRows, EmptyTextsStayPresent)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie f = dbtest::libraryMovie(QStringLiteral("/lib/Movies/x.mkv"));
    f.id = 0;
    f.title = QString();
    f.displayPath = QStringLiteral("");
    f.year = QStringLiteral("");
    f.tmdbId = 0;
    syncWait(database->upsertLibraryMovie(f));
    const QList<db::FilmListRow> rows = syncWait(db::libraryFilmListRows(*database));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].title.has_value());
    EXPECT_TRUE(rows[0].title->isEmpty());
    EXPECT_TRUE(rows[0].displayPath.has_value());
    EXPECT_TRUE(rows[0].year.has_value());
    EXPECT_TRUE(rows[0].tmdbId.has_value());
    EXPECT_EQ(*rows[0].tmdbId, 0);
    EXPECT_FALSE(rows[0].tvdbId.has_value());
    EXPECT_EQ(listedColumns(rows[0]), listedColumns(db::FilmListRow(f)));
    // The name is the path's last part unless the stored one differs.
    EXPECT_EQ(rows[0].fileName(), QStringLiteral("x.mkv"));
    EXPECT_FALSE(rows[0].ownFileName);
    db::LibraryMovie renamed = dbtest::libraryMovie(QStringLiteral("/lib/Movies/y.mkv"));
    renamed.id = 0;
    renamed.fileName = QStringLiteral("Old name.mkv");
    syncWait(database->upsertLibraryMovie(renamed));
    EXPECT_EQ(syncWait(db::libraryFilmListRows(*database)).value(1).fileName(), QStringLiteral("Old name.mkv"));
    db::FilmListRow unnamed = db::FilmListRow(f);
    unnamed.setFileName(QString());
    EXPECT_EQ(unnamed.fileName(), QString()) << "an empty stored name stays empty";
}

TEST(FilmListRows, WholeRecordsAreReadByIdInTheOrderAsked)
{
    dbtest::StartupDatabase database;
    QList<qint64> ids;
    for (int i = 0; i < 1200; ++i) {
        db::LibraryMovie f = storedFilm(*database, QStringLiteral("/lib/Movies/%1.mkv").arg(i));
        ids << f.id;
    }
    std::reverse(ids.begin(), ids.end());
    ids.insert(1, 999'999);  // no such film
    const QList<db::LibraryMovie> read = syncWait(db::libraryMoviesByIds(*database, ids));
    ASSERT_EQ(read.size(), 1200);
    EXPECT_EQ(read.first().id, ids.first());
    EXPECT_EQ(read[1].id, ids[2]);
    EXPECT_EQ(read.last().filePath, QStringLiteral("/lib/Movies/0.mkv"));
    EXPECT_TRUE(syncWait(db::libraryMoviesByIds(*database, {})).isEmpty());
}

// Over the live list the tab holds only the listed columns: its actions and
// its details read the whole record, with what the list leaves out.
TEST(FilmListRows, TheLiveTabsActionsAndDetailsTakeWholeRecords)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie f = dbtest::libraryMovie(QStringLiteral("/lib/Movies/Heat.mkv"));
    f.id = 0;
    f.title = QStringLiteral("Heat");
    f.year = QStringLiteral("1995");
    f.matchStatus = QStringLiteral("Matched");
    f.tmdbId = 949;
    f.overview = QStringLiteral("A thief and a detective.");
    f.fileHash = QStringLiteral("abc123");
    syncWait(database->upsertLibraryMovie(f));

    test::LibrarySlotRecorder recorder;
    LibraryTabLinks links = recorder.tabLinks();
    QList<db::LibraryMovie> fixed;
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return movies.films().size() == 1; }, 5000));

    movies.withWholeFilms(movies.films(), [&fixed](QList<db::LibraryMovie> films) { fixed << films; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixed.size() == 1; }, 5000));
    EXPECT_EQ(fixed.first().overview, f.overview);
    EXPECT_EQ(fixed.first().fileHash, f.fileHash);

    movies.openFilm(f.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return movies.currentPage() == movies.detailsPane(); }, 5000));
    EXPECT_EQ(movies.detailsPane()->titleLabel()->text(), QStringLiteral("Heat (1995)"));
    bool described = false;
    for (const QLabel* label : movies.detailsPane()->findChildren<QLabel*>())
        described = described || label->text().contains(QStringLiteral("A thief and a detective."));
    EXPECT_TRUE(described);

    // A film gone from the library gives an action nothing to run over.
    const QList<db::FilmListRow> listed = movies.films();
    syncWait(database->deleteAllLibraryMovies());
    bool ran = false;
    QList<db::LibraryMovie> given{f};
    movies.withWholeFilms(listed, [&](QList<db::LibraryMovie> films) {
        ran = true;
        given = films;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    EXPECT_TRUE(given.isEmpty());
}

// An episode with every listed column set, each to a value of its own.
db::LibraryEpisode episodeWithEveryColumn()
{
    db::LibraryEpisode full = dbtest::libraryEpisode(QStringLiteral("/lib/TV/Lost/Season 1/Lost.S01E02.mkv"));
    full.id = 0;
    full.displayPath = QStringLiteral("TV/Lost/Season 1/Lost.S01E02.mkv");
    full.seriesTmdbId = 4607;
    full.seriesTvdbId = 73739;
    full.showName = QStringLiteral("Lost");
    full.season = 1;
    full.episode = 2;
    full.episodeTitle = QStringLiteral("Pilot (Part 2)");
    full.resolution = QStringLiteral("720p");
    full.fileSize = 700'000'000;
    full.linkCount = 3;
    full.matchConfidence = 88;
    full.subtitlePath = QStringLiteral("/lib/TV/Lost/Season 1/Lost.S01E02.en.srt");
    full.matchNotes = QStringLiteral("Unsure: two shows share the name");
    full.subtitleLanguage = QStringLiteral("en");
    full.matchSource = QStringLiteral("auto");
    full.videoCodec = QStringLiteral("h264");
    full.audioCodec = QStringLiteral("ac3");
    full.hdrFormat = QStringLiteral("hlg");
    full.matchStatus = QStringLiteral("Suspect");
    full.integrityStatus = QStringLiteral("Corrupt");
    full.qualityVerdict = QStringLiteral("low");
    full.hasSubtitle = true;
    full.isHdr = true;
    full.isMissing = true;
    return full;
}

// Every listed column of an episode row or record, read by name as for films.
template <class Episode>
QStringList listedEpisodeColumns(const Episode& r)
{
    return {QString::number(r.id),
            r.filePath,
            textColumn(r.displayPath),
            r.fileName,
            numberColumn(r.seriesTmdbId),
            numberColumn(r.seriesTvdbId),
            textColumn(r.showName),
            numberColumn(r.season),
            numberColumn(r.episode),
            textColumn(r.episodeTitle),
            textColumn(r.resolution),
            numberColumn(r.fileSize),
            numberColumn(r.linkCount),
            numberColumn(r.matchConfidence),
            textColumn(r.subtitlePath),
            textColumn(r.matchNotes),
            textColumn(r.subtitleLanguage),
            textColumn(r.matchSource),
            textColumn(r.videoCodec),
            textColumn(r.audioCodec),
            textColumn(r.hdrFormat),
            r.matchStatus,
            r.integrityStatus,
            r.qualityVerdict,
            QString::number(r.hasSubtitle),
            QString::number(r.isHdr),
            QString::number(r.isMissing)};
}

TEST(EpisodeListRows, ReadEveryListedColumnAsStored)
{
    dbtest::StartupDatabase database;
    db::LibraryEpisode full = episodeWithEveryColumn();
    syncWait(database->upsertLibraryEpisode(full));
    db::LibraryEpisode bare = dbtest::libraryEpisode(QStringLiteral("/lib/TV/bare.mkv"));
    bare.id = 0;
    syncWait(database->upsertLibraryEpisode(bare));

    const QList<db::EpisodeListRow> rows = syncWait(db::libraryEpisodeListRows(*database));
    ASSERT_EQ(rows.size(), 2);
    // Laid over an empty record, each row gives back the listed columns of the record stored.
    const auto listed = [](const db::LibraryEpisode& r) {
        return db::EpisodeListRow(r).over(db::LibraryEpisode{}).toCompanion().toString();
    };
    EXPECT_EQ(listed(rows[0].over(db::LibraryEpisode{})), listed(full));
    EXPECT_EQ(listed(rows[1].over(db::LibraryEpisode{})), listed(bare));
    EXPECT_EQ(*rows[0].showName, QStringLiteral("Lost"));
    EXPECT_EQ(rows[0].season, 1);
    EXPECT_FALSE(rows[1].showName);
    const QList<db::LibraryEpisode> whole = syncWait(db::libraryEpisodesByIds(*database, {rows[1].id, rows[0].id}));
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[0].filePath, bare.filePath);
    EXPECT_EQ(whole[1].episodeTitle, full.episodeTitle);
}

// Each member of a row holds the column of its own name: read from the
// table, taken from a whole record and written back over one alike. The
// flags take two patterns, so that no two of them hold the same in both.
TEST(LibraryListRows, EachMemberHoldsTheColumnOfItsName)
{
    struct Flags {
        bool subtitle, hdr, missing;
    };
    const Flags patterns[] = {{true, false, false}, {false, true, false}};
    dbtest::StartupDatabase database;
    QList<db::LibraryMovie> films;
    QList<db::LibraryEpisode> episodes;
    for (const Flags& flags : patterns) {
        db::LibraryMovie film = filmWithEveryColumn();
        db::LibraryEpisode episode = episodeWithEveryColumn();
        film.filePath += QString::number(films.size());
        episode.filePath += QString::number(episodes.size());
        film.hasSubtitle = episode.hasSubtitle = flags.subtitle;
        film.isHdr = episode.isHdr = flags.hdr;
        film.isMissing = episode.isMissing = flags.missing;
        syncWait(database->upsertLibraryMovie(film));
        syncWait(database->upsertLibraryEpisode(episode));
        films << film;
        episodes << episode;
    }
    const QList<db::FilmListRow> filmRows = syncWait(db::libraryFilmListRows(*database));
    const QList<db::EpisodeListRow> episodeRows = syncWait(db::libraryEpisodeListRows(*database));
    ASSERT_EQ(filmRows.size(), films.size());
    ASSERT_EQ(episodeRows.size(), episodes.size());
    for (qsizetype i = 0; i < films.size(); ++i) {
        EXPECT_EQ(listedColumns(filmRows[i]), listedColumns(films[i]));
        EXPECT_EQ(listedColumns(db::FilmListRow(films[i])), listedColumns(films[i]));
        EXPECT_EQ(listedColumns(filmRows[i].over(db::LibraryMovie{})), listedColumns(films[i]));
        EXPECT_EQ(listedEpisodeColumns(episodeRows[i]), listedEpisodeColumns(episodes[i]));
        EXPECT_EQ(listedEpisodeColumns(db::EpisodeListRow(episodes[i])), listedEpisodeColumns(episodes[i]));
        EXPECT_EQ(listedEpisodeColumns(episodeRows[i].over(db::LibraryEpisode{})), listedEpisodeColumns(episodes[i]));
    }
}

// As on the Movies tab: the live TV Shows tab's actions and an episode's
// details take the whole record, with the track list the rows leave out.
TEST(EpisodeListRows, TheLiveTabsActionsAndDetailsTakeWholeRecords)
{
    TrackInventory tracks;
    MediaTrack audio;
    audio.index = 1;
    audio.kind = QStringLiteral("audio");
    audio.codec = QStringLiteral("aac");
    tracks.tracks << audio;
    dbtest::StartupDatabase database;
    db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/lib/TV/Lost/Season 1/Lost.S01E01.mkv"));
    e.id = 0;
    e.showName = QStringLiteral("Lost");
    e.season = 1;
    e.episode = 1;
    e.tracksJson = tracks.toJson();
    e.fileHash = QStringLiteral("feed");
    syncWait(database->upsertLibraryEpisode(e));

    test::LibrarySlotRecorder recorder;
    LibraryTabLinks links = recorder.tabLinks();
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    TvShowsTab shows(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows.episodes().size() == 1; }, 5000));
    EXPECT_TRUE(shows.episodes().first().hasTracks);

    QList<db::LibraryEpisode> given;
    shows.withWholeEpisodes(shows.episodes(), [&given](QList<db::LibraryEpisode> rows) { given = rows; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return given.size() == 1; }, 5000));
    EXPECT_EQ(given.first().tracksJson, e.tracksJson);
    EXPECT_EQ(given.first().fileHash, e.fileHash);

    shows.openShow(QStringLiteral("Lost"));
    shows.openEpisode(shows.episodes().first().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows.currentPage() == shows.detailsPane(); }, 5000));
    EXPECT_EQ(shows.detailsPane()->details().tracks, std::optional<TrackInventory>(tracks));
}

}  // namespace
}  // namespace pel::views
