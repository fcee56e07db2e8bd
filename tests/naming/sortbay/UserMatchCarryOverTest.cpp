// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "database/access/AppDatabase.h"
#include "naming/sortbay/UserMatchCarryOver.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/naming/NamingTestPrint.h"

using namespace pel;

namespace user_match_carry_test {

// Checks how matches a user made in the library are carried over to fresh queue items for the same
// files. The helpers write film and episode rows straight into a test database and build queue
// items by path. The path string is the link between the two, so a row and its item must use the
// same text. One test runs carryUserMatches, which changes the given list in place, and compares
// each item with a table. The other calls readUserMatches directly with a long path list. Rows
// have to be stored before either call, which syncWait ensures by blocking until each write is
// done.
void addFilm(db::AppDatabase& database, const QString& path, const QString& source, std::optional<qint64> tvdb,
             std::optional<QString> title, std::optional<QString> year)
{
    db::LibraryMovie m;
    m.filePath = path;
    m.fileName = path.section(u'/', -1);
    m.extension = QStringLiteral(".mkv");
    m.matchSource = source;
    m.tvdbId = tvdb;
    m.title = title;
    m.year = year;
    syncWait(database.upsertLibraryMovie(m));
}

// The show name is fixed because the expected candidate JSON repeats it. Season and episode are
// passed separately from the path, so a row can agree with its file name, contradict it or lack a
// number.
void addEpisode(db::AppDatabase& database, const QString& path, const QString& source, std::optional<qint64> series,
                std::optional<qint64> season, std::optional<qint64> episode)
{
    db::LibraryEpisode e;
    e.filePath = path;
    e.fileName = path.section(u'/', -1);
    e.extension = QStringLiteral(".mkv");
    e.matchSource = source;
    e.seriesTvdbId = series;
    e.showName = QStringLiteral("The Harbour");
    e.season = season;
    e.episode = episode;
    syncWait(database.upsertLibraryEpisode(e));
}

// Starts each item in a state that a carried match has to change: an id of 603, no override and
// type Movie even for episode paths. An item left alone can then be told from a marked one.
db::MediaItem queued(const QString& path)
{
    db::MediaItem item;
    item.originalPath = path;
    item.fileName = path.section(u'/', -1);
    item.type = QStringLiteral("Movie");
    item.tmdbId = 603;
    item.manualOverride = false;
    return item;
}

}  // namespace user_match_carry_test

using namespace user_match_carry_test;

TEST(UserMatchCarryOver, UserMatchedRowsMarkTheirNewQueueItems)
{
    dbtest::StartupDatabase database;
    addFilm(*database, QStringLiteral("/films/picked.mkv"), QStringLiteral("user"), 77, QStringLiteral("Picked Film"),
            QStringLiteral("1999"));
    // A user match without title or year still counts; both end up as empty strings in the JSON.
    addFilm(*database, QStringLiteral("/films/untitled.mkv"), QStringLiteral("user"), 78, std::nullopt, std::nullopt);
    // A complete row whose source is not "user" must leave its queue item alone.
    addFilm(*database, QStringLiteral("/films/service.mkv"), QStringLiteral("tvdb"), 79, QStringLiteral("Other"),
            QStringLiteral("2001"));
    // An id of 0 is treated as no match, although the source is "user".
    addFilm(*database, QStringLiteral("/films/zero.mkv"), QStringLiteral("user"), 0, QStringLiteral("Zero"),
            QStringLiteral("2001"));
    addEpisode(*database, QStringLiteral("/tv/The.Harbour.S02E05.mkv"), QStringLiteral("user"), 500, 2, 5);
    // The file name says episode 6 but the row says 5, so here the row's numbers must reach the
    // item.
    addEpisode(*database, QStringLiteral("/tv/The.Harbour.S02E06.mkv"), QStringLiteral("user"), 500, 2, 5);
    // Without a season the episode number is not carried on its own, yet the item is still marked
    // with the series.
    addEpisode(*database, QStringLiteral("/tv/harbour.extra.mkv"), QStringLiteral("user"), 500, std::nullopt, 5);

    // Season and episode are what the queue item should hold afterwards, not what the row holds.
    // No value means the carry-over wrote nothing there, as queued sets neither.
    struct Case {
        QString path;
        bool marked;
        QString type;
        QString candidates;
        std::optional<qint64> season;
        std::optional<qint64> episode;
    };
    // Candidates are compared as plain text, so key order and spacing count. Films use title and
    // release_date, with the year as a string; episodes use name.
    const QList<Case> cases = {
        {QStringLiteral("/films/picked.mkv"), true, QStringLiteral("Movie"),
         QStringLiteral(
             R"([{"id":77,"title":"Picked Film","release_date":"1999","_tvdbOnly":true,"_userMatch":true}])"),
         std::nullopt, std::nullopt},
        {QStringLiteral("/films/untitled.mkv"), true, QStringLiteral("Movie"),
         QStringLiteral(R"([{"id":78,"title":"","release_date":"","_tvdbOnly":true,"_userMatch":true}])"), std::nullopt,
         std::nullopt},
        {QStringLiteral("/films/service.mkv"), false, {}, {}, std::nullopt, std::nullopt},
        {QStringLiteral("/films/zero.mkv"), false, {}, {}, std::nullopt, std::nullopt},
        {QStringLiteral("/films/not-in-library.mkv"), false, {}, {}, std::nullopt, std::nullopt},
        // The name already says S02E05: the parsed numbers stay.
        {QStringLiteral("/tv/The.Harbour.S02E05.mkv"), true, QStringLiteral("TV"),
         QStringLiteral(R"([{"id":500,"name":"The Harbour","_tvdbOnly":true,"_userMatch":true}])"), std::nullopt,
         std::nullopt},
        {QStringLiteral("/tv/The.Harbour.S02E06.mkv"), true, QStringLiteral("TV"),
         QStringLiteral(R"([{"id":500,"name":"The Harbour","_tvdbOnly":true,"_userMatch":true}])"), 2, 5},
        {QStringLiteral("/tv/harbour.extra.mkv"), true, QStringLiteral("TV"),
         QStringLiteral(R"([{"id":500,"name":"The Harbour","_tvdbOnly":true,"_userMatch":true}])"), std::nullopt,
         std::nullopt},
    };
    // Items are added in table order because the check loop pairs them with their cases by index.
    QList<db::MediaItem> items;
    for (const Case& c : cases)
        items << queued(c.path);
    syncWait(carryUserMatches(*database, items));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const db::MediaItem& item = items[i];
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(item.manualOverride, c.marked);
        // Unmarked cases leave the other columns empty, so the loop must skip the checks below:
        // the item's type is still Movie.
        if (!c.marked) {
            EXPECT_EQ(item.tmdbId, 603);
            EXPECT_FALSE(item.candidatesJson);
            continue;
        }
        EXPECT_EQ(item.type, c.type);
        // The old id 603 must be gone, since the user's choice is a TVDB id and lives in the
        // candidates.
        EXPECT_FALSE(item.tmdbId);
        EXPECT_EQ(item.candidatesJson, c.candidates);
        EXPECT_EQ(item.season, c.season);
        EXPECT_EQ(item.episode, c.episode);
    }
}

// With 1200 paths and rows at indexes 3 and 1100, a read that stopped after an early chunk would
// lose the later row, and one that kept just the last chunk would lose the earlier.
TEST(UserMatchCarryOver, PathsAreReadInChunks)
{
    dbtest::StartupDatabase database;
    QStringList paths;
    for (int i = 0; i < 1200; ++i)
        paths << QStringLiteral("/films/f%1.mkv").arg(i);
    addFilm(*database, paths[3], QStringLiteral("user"), 3, QStringLiteral("Three"), QStringLiteral("2003"));
    addFilm(*database, paths[1100], QStringLiteral("user"), 1100, QStringLiteral("Late"), QStringLiteral("2010"));
    const QHash<QString, UserMatchCarry> found = syncWait(readUserMatches(*database, paths));
    // Paths without a library row get no entry at all, so 1200 paths give 2 results.
    EXPECT_EQ(found.size(), 2);
    // value() returns a default entry for an absent key, so a lost row shows up as a failed
    // comparison.
    EXPECT_EQ(found.value(paths[1100]).tvdbId, 1100);
    EXPECT_EQ(found.value(paths[3]).title, QStringLiteral("Three"));
}
