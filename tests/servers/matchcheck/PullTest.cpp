// SPDX-License-Identifier: GPL-3.0-or-later
// Server corrections brought into the library: which rows take the server's
// ids and which stay as they are.

#include "database/access/AppDatabase.h"
#include "servers/matchcheck/ServerPull.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// Brings ids that a media server holds for a file into the library rows, and checks which rows
// accept them. Library rows are saved first, then the server's series and film items are applied
// together with a function that names a series id. A row changes when it can be paired with a
// server item and the names agree. The counts, the name lookups and the rows read back afterwards
// are checked against each other.
TEST(ServerPull, RowsTakeTheServersIdsOnlyWhileTheNamesAgree)
{
    dbtest::StartupDatabase db;
    QList<db::LibraryEpisode> episodes;
    const auto episode = [&](const char* path, const char* show, std::optional<qint64> tvdb) {
        db::LibraryEpisode row = dbtest::libraryEpisode(QString::fromUtf8(path));
        row.showName = QString::fromUtf8(show);
        row.seriesTvdbId = tvdb;
        row.season = 1;
        row.episode = 1;
        episodes << row;
    };
    episode("/tv/Doctor Who/Doctor.Who.S01E01.mkv", "Doctor Who", 76107);  // the server corrected it
    episode("/tv/Unmatched/Unmatched.S01E01.mkv", "Unmatched", std::nullopt);
    episode("/tv/Lost/Lost.S01E01.mkv", "Lost", 73739);  // the server's series has another name
    episode("/elsewhere/Doctor Who/Doctor.Who.S01E02.mkv", "Doctor Who", 76107);  // by folder and name
    test::await(db.database->saveLibraryEpisodes(episodes));
    QList<db::LibraryMovie> films;
    const auto film = [&](const char* path, const char* title, std::optional<qint64> tmdb) {
        db::LibraryMovie row = dbtest::libraryMovie(QString::fromUtf8(path));
        row.title = QString::fromUtf8(title);
        row.tmdbId = tmdb;
        films << row;
    };
    film("/films/Heat (1995).mkv", "Heat", 1);
    film("/films/Alien (1979).mkv", "Alien", 348);
    film("/films/Brazil (1985).mkv", "Brazil", 68);
    test::await(db.database->saveLibraryMovies(films));

    // The last item lies under /srv while its library row lies under /elsewhere; the shared folder
    // and file name, Doctor Who/Doctor.Who.S01E02.mkv, are what pair them.
    const QList<ServerSeriesItem> series{{78804, QStringLiteral("/tv/Doctor Who/Doctor.Who.S01E01.mkv")},
                                         {99, QStringLiteral("/tv/Unmatched/Unmatched.S01E01.mkv")},
                                         {12345, QStringLiteral("/tv/Lost/Lost.S01E01.mkv")},
                                         {78804, QStringLiteral("/srv/Doctor Who/Doctor.Who.S01E02.mkv")}};
    // One film per outcome: Heat has the same title and a new id, Alien has 0 where an id should
    // be, and Brazil's file carries another film's title on the server.
    const QList<ServerFilmItem> serverFilms{
        {QStringLiteral("/films/Heat (1995).mkv"), QStringLiteral("Heat"), 949, std::nullopt},
        {QStringLiteral("/films/Alien (1979).mkv"), QStringLiteral("Alien"), 0, std::nullopt},
        {QStringLiteral("/films/Brazil (1985).mkv"), QStringLiteral("Predator"), 106, std::nullopt}};
    QList<qint64> asked;
    const SeriesNameOf names = [&asked](qint64 id) -> QCoro::Task<std::optional<QString>> {
        asked << id;
        // The name has a year that the library's Doctor Who lacks, and must still count as
        // agreeing.
        if (id == 78804)
            co_return QStringLiteral("Doctor Who (2005)");
        co_return QStringLiteral("Something Else");
    };
    const PullCounts counts = test::await(applyServerMatchFacts(*db.database, series, serverFilms, names));
    // Both Doctor Who rows move from 76107 to 78804; of the films, Heat alone changes.
    EXPECT_EQ(counts.episodes, 2);
    EXPECT_EQ(counts.films, 1);
    // Two items share 78804, yet its name is asked for once. Id 99 is not asked for at all, since
    // its row has no series id to correct.
    EXPECT_EQ(asked, (QList<qint64>{78804, 12345}));  // once per id

    QHash<QString, db::LibraryEpisode> byPath;
    for (const db::LibraryEpisode& row : test::await(db.database->allLibraryEpisodes()))
        byPath.insert(row.filePath, row);
    EXPECT_EQ(byPath.value(QStringLiteral("/tv/Doctor Who/Doctor.Who.S01E01.mkv")).seriesTvdbId, 78804);
    EXPECT_EQ(byPath.value(QStringLiteral("/tv/Doctor Who/Doctor.Who.S01E01.mkv")).matchStatus,
              QStringLiteral("Matched"));
    EXPECT_EQ(byPath.value(QStringLiteral("/elsewhere/Doctor Who/Doctor.Who.S01E02.mkv")).seriesTvdbId, 78804);
    // A row that was never matched stays without an id; the pull corrects matches and does not
    // create them here.
    EXPECT_EQ(byPath.value(QStringLiteral("/tv/Unmatched/Unmatched.S01E01.mkv")).seriesTvdbId, std::nullopt);
    // Series 12345 is named Something Else, so Lost keeps 73739.
    EXPECT_EQ(byPath.value(QStringLiteral("/tv/Lost/Lost.S01E01.mkv")).seriesTvdbId, 73739);
    QHash<QString, db::LibraryMovie> filmsByPath;
    for (const db::LibraryMovie& row : test::await(db.database->allLibraryMovies()))
        filmsByPath.insert(row.filePath, row);
    EXPECT_EQ(filmsByPath.value(QStringLiteral("/films/Heat (1995).mkv")).tmdbId, 949);
    // An id of 0 means the server has nothing to offer and must not replace a real one.
    EXPECT_EQ(filmsByPath.value(QStringLiteral("/films/Alien (1979).mkv")).tmdbId, 348);
    EXPECT_EQ(filmsByPath.value(QStringLiteral("/films/Brazil (1985).mkv")).tmdbId, 68);

    // The notice adds episodes and films, so {2, 1} gives 3, and the singular form is used for
    // exactly 1.
    EXPECT_EQ(pullNotice({0, 0}), QStringLiteral("Your library already matches your servers"));
    EXPECT_EQ(pullNotice({0, 1}), QStringLiteral("Pulled 1 match change from your servers"));
    EXPECT_EQ(pullNotice({2, 1}), QStringLiteral("Pulled 3 match changes from your servers"));
}

}  // namespace
}  // namespace pel::matchcheck
