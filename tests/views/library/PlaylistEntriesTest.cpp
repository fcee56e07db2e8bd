// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist row's items and server links read back leniently, and library
// items added to it over a real database.
#include "views/library/actions/PlaylistEntries.h"

#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace pel;

// Only the name and the two JSON columns are set. The rest keep the row type's defaults, so
// malformed text reaches the readers exactly as a stored row would hold it.
db::PlaylistRow playlist(const QString& items, const QString& links = QStringLiteral("[]"))
{
    db::PlaylistRow row;
    row.name = QStringLiteral("Evenings");
    row.itemsJson = items;
    row.serverLinksJson = links;
    return row;
}

// Flattens the list to key=title pairs joined by spaces, with a dash for an absent title, so one
// string comparison covers count, order and content. An empty list gives an empty string.
QString itemsText(const QList<PlaylistItem>& items)
{
    QStringList out;
    for (const PlaylistItem& i : items)
        out << i.key() + u'=' + i.title.value_or(QStringLiteral("-"));
    return out.join(u' ');
}

TEST(PlaylistEntries, ItemsAndLinksReadLeniently)
{
    // Text that is not a JSON array reads as no items. A non-object element such as 5 discards the
    // whole list, even the valid movie before it. Missing fields are milder: no type counts as
    // movie, no id as 0.
    struct Case {
        const char* stored;
        const char* read;
    } items[] = {
        {"", ""},
        {"not json", ""},
        {"{\"type\":\"movie\"}", ""},
        {"[{\"type\":\"movie\",\"id\":3,\"title\":\"A\"}, 5]", ""},
        {"[{\"type\":\"movie\",\"id\":3,\"title\":\"A\"},{\"id\":4},{\"type\":\"episode\"}]",
         "movie:3=A episode:4=- episode:0=-"},
    };
    for (const Case& c : items)
        EXPECT_EQ(itemsText(readPlaylistItems(playlist(QString::fromUtf8(c.stored)))), QString::fromUtf8(c.read))
            << c.stored;

    // Here a bad element costs only itself. Of five entries two survive: the one without an id,
    // the one with an empty type and the bare 4 are dropped. An unparsable connId such as "abc"
    // leaves the connection unset but keeps the link, and the numeric id 7 becomes text.
    const QList<PlaylistServerLink> links = readPlaylistServerLinks(playlist(
        QStringLiteral("[]"),
        QStringLiteral("[{\"connId\":\"12\",\"type\":\"plex\",\"id\":\"a\"},{\"connId\":\"abc\",\"type\":\"jellyfin\","
                       "\"id\":7},{\"connId\":3,\"type\":\"emby\"},{\"type\":\"\",\"id\":\"x\"},4]")));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].connectionId, 12);
    EXPECT_EQ(links[0].type, QStringLiteral("plex"));
    EXPECT_FALSE(links[1].connectionId);
    EXPECT_EQ(links[1].id, QStringLiteral("7"));
    EXPECT_TRUE(readPlaylistServerLinks(playlist(QStringLiteral("[]"), QStringLiteral("{}"))).isEmpty());
}

TEST(PlaylistEntries, AddingOneAppendsAndAddingSeveralSkipsWhatIsThere)
{
    dbtest::StartupDatabase database;
    // Starting from unreadable items shows that the first add treats them as an empty list and
    // replaces them.
    db::PlaylistRow row = playlist(QStringLiteral("not json"));
    const qint64 id = syncWait(database->upsertPlaylist(row));
    // A fixed clock is handed to the service so that lastModified can be compared exactly.
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5));
    PlaylistEntriesService service(*database.database, [at] { return at; });
    auto read = [&] {
        return syncWait(database->selectRecords<db::PlaylistRow>(QStringLiteral("WHERE id = ?"), {db::Value(id)}))
            .front();
    };
    const PlaylistItem film{QStringLiteral("movie"), 3, QStringLiteral("Film")};
    // Adding a single item does not look for duplicates, so the same film ends up in the list
    // twice.
    test::await(service.addItem(id, film));
    test::await(service.addItem(id, film));
    EXPECT_EQ(read().itemsJson, QStringLiteral("[{\"type\":\"movie\",\"id\":3,\"title\":\"Film\"},{\"type\":\"movie\","
                                               "\"id\":3,\"title\":\"Film\"}]"));
    EXPECT_EQ(read().itemCount, 2);
    EXPECT_EQ(read().lastModified, at);

    const PlaylistItem episode{QStringLiteral("episode"), 3, std::nullopt};
    // The film is already there and the second episode repeats the first within the call, so one
    // is added and the count goes from 2 to 3. Film and episode share id 3, so the type has to be
    // part of the match.
    EXPECT_EQ(test::await(service.addItems(id, {film, episode, episode})), 1);
    EXPECT_EQ(read().itemCount, 3);
    // All there already: the row is left as it was.
    PlaylistEntriesService later(*database.database, [at] { return at.addDays(1); });
    EXPECT_EQ(test::await(later.addItems(id, {film, episode})), 0);
    EXPECT_EQ(read().lastModified, at);
    // No playlist has this id: adding several reports 0, and adding one finishes quietly.
    EXPECT_EQ(test::await(service.addItems(999, {film})), 0);
    test::await(service.addItem(999, film));

    EXPECT_EQ(addedToPlaylistNotice(QStringLiteral("Evenings")), QStringLiteral("Added to \"Evenings\""));
    // The second number is how many were skipped; at zero the bracket is left out.
    EXPECT_EQ(addedSeveralToPlaylistNotice(2, 1, QStringLiteral("E")),
              QStringLiteral("Added 2 to \"E\" (1 already there)"));
    EXPECT_EQ(addedSeveralToPlaylistNotice(2, 0, QStringLiteral("E")), QStringLiteral("Added 2 to \"E\""));
    EXPECT_EQ(allAlreadyInPlaylistNotice(3, QStringLiteral("E")), QStringLiteral("All 3 already in \"E\""));
}

}  // namespace
