// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/HomeVideoRouting.h"
#include "tests/library/identify/IdentifyHarness.h"

using namespace pel;
using namespace pel::identtest;

namespace {

// Checks which unmatched files are moved to the home videos and what a move leaves behind. A table
// drives routeUnmatchedToHomeVideos over folder layouts, where names, neighbours and the number of
// files decide whether a clip stays. Later tests look at the media items a move creates, at the
// hooks it calls, and at moveToHomeVideos when an item exists already or an insert fails. Library
// rows and media items are both read back, since a moved file leaves the first and appears in the
// second.
struct RoutingCase {
    const char* label;
    QStringList unmatched;  // paths of the show "Clips" without a series
    QStringList matched;    // paths of other rows with a series
    int moved;
};

// Hooks that tell nobody, for cases about which rows move.
HomeVideoHooks quietHooks()
{
    return HomeVideoHooks([](const QString&, const std::optional<QString>&, const Json&) {}, [] {});
}

}  // namespace

TEST(HomeVideoRouting, FolderTestTable)
{
    // Two of the cases fix the size limit from both sides: four files in a folder still move,
    // while a fifth keeps all of them.
    const QList<RoutingCase> cases = {
        {"a plain clip alone in its folder moves", {"/v/Holiday/beach day.mp4"}, {}, 1},
        {"a season folder of a matched show folder stays",
         {"/tv/Show/Season 1/clip.mkv"},
         {"/tv/Show/Season 2/other.mkv"},
         0},
        {"an episode marker keeps the whole folder", {"/v/X/clip.mkv", "/v/X/Show S01E02.mkv"}, {}, 0},
        {"a release tag keeps the file", {"/v/Y/party 1080p.mkv"}, {}, 0},
        {"dotted words count as a release name", {"/v/Z/my.summer.trip.mkv"}, {}, 0},
        {"five files in one folder stay",
         {"/v/F/a.mkv", "/v/F/b.mkv", "/v/F/c.mkv", "/v/F/d.mkv", "/v/F/e.mkv"},
         {},
         0},
        {"four files in one folder move", {"/v/G/a.mkv", "/v/G/b.mkv", "/v/G/c.mkv", "/v/G/d.mkv"}, {}, 4},
        {"a matched file beside it keeps it", {"/v/H/clip.mkv"}, {"/v/H/film.mkv"}, 0},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.label);
        IdentifyHarness h;
        for (const QString& p : c.unmatched)
            h.addEpisode(p, "Clips", std::nullopt, std::nullopt);
        // These rows carry series 42 under another show name, so they can affect the result just
        // through the folder they share or sit near.
        for (const QString& p : c.matched)
            h.addEpisode(p, "Show", 2, 1, 42);
        const int moved = await(routeUnmatchedToHomeVideos(h.database(), quietHooks(), {"Clips"}, {}));
        EXPECT_EQ(moved, c.moved);
        const auto items = await(h.database().selectRecords<db::LibraryMediaItem>());
        EXPECT_EQ(items.size(), c.moved);
    }
}

TEST(HomeVideoRouting, MovedRowsBecomeHomeVideosWithReasonTitleAlbumAndDate)
{
    IdentifyHarness h;
    h.addEpisode("/v/Trips/VID_20230704_101500.mp4", "Trips", std::nullopt, std::nullopt);
    const qint64 film = h.addMovie("/v/Other/some_clip.mov", QString());
    // With a null title the reason text has to name the film by its file.
    await(
        h.database().execute(QStringLiteral("UPDATE library_movies SET title = NULL WHERE id = ?"), {db::Value(film)}));
    // Both rows qualify, yet empty lists of shows and films move nothing: the caller chooses the
    // candidates.
    EXPECT_EQ(await(routeUnmatchedToHomeVideos(h.database(), quietHooks(), {}, {})), 0);

    int audits = 0;
    Json lastDetails;
    int refreshed = 0;
    const HomeVideoHooks hooks(
        [&](const QString& op, const std::optional<QString>& target, const Json& details) {
            EXPECT_EQ(op, "move_to_home_videos");
            EXPECT_TRUE(target);
            lastDetails = details;
            ++audits;
        },
        [&] { ++refreshed; });
    // One show and one film make two moves, and each brings its own audit and refresh.
    EXPECT_EQ(await(routeUnmatchedToHomeVideos(h.database(), hooks, {"Trips"}, {film})), 2);
    EXPECT_EQ(audits, 2);
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(lastDetails["files"], 1);
    EXPECT_TRUE(h.episodes().isEmpty());
    EXPECT_TRUE(h.movies().isEmpty());
    const auto items = await(h.database().selectRecords<db::LibraryMediaItem>(QStringLiteral("ORDER BY id")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].mediaType, "HomeVideo");
    // Underscores become spaces in the title, while the digits 20230704 in the same name also give
    // the date taken, 2023-07-04.
    EXPECT_EQ(items[0].title, "VID 20230704 101500");
    EXPECT_EQ(items[0].album, "Trips");
    EXPECT_EQ(items[0].description, "Nothing matched \"Trips\" and nothing else in its folder matched.");
    ASSERT_TRUE(items[0].dateTaken);
    EXPECT_EQ(items[0].dateTaken->date(), QDate(2023, 7, 4));
    EXPECT_EQ(items[1].description, "Nothing matched \"some_clip.mov\" and nothing else in its folder matched.")
        << "a film without a title is named by its file";
    EXPECT_EQ(items[1].title, "some clip");
}

TEST(HomeVideoRouting, ExistingMediaItemIsKeptAndAFailedMoveChangesNothing)
{
    IdentifyHarness h;
    const qint64 ep = h.addEpisode("/v/A/clip.mkv", "A", std::nullopt, std::nullopt);
    db::LibraryMediaItem existing;
    existing.filePath = QStringLiteral("/v/A/clip.mkv");
    existing.fileName = QStringLiteral("clip.mkv");
    existing.extension = QStringLiteral("mkv");
    existing.mediaType = QStringLiteral("HomeVideo");
    existing.title = QStringLiteral("Kept");
    await(h.database().upsertLibraryMediaItem(existing));
    // The path already has a media item, so the move still counts as 1 and removes the episode
    // row, but the item's own title stays.
    EXPECT_EQ(await(moveToHomeVideos(h.database(), quietHooks(), "why", {ep}, {})), 1);
    const auto items = await(h.database().selectRecords<db::LibraryMediaItem>());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, "Kept");
    EXPECT_TRUE(h.episodes().isEmpty());

    // A failure inside the transaction leaves every row where it was.
    const qint64 a = h.addEpisode("/v/B/one.mkv", "B", std::nullopt, std::nullopt);
    const qint64 b = h.addEpisode("/v/B/two.mkv", "B", std::nullopt, std::nullopt);
    // The trigger lets one.mkv in and refuses two.mkv, so a move that gets partway has something
    // to undo.
    await(h.database().execute(
        QStringLiteral("CREATE TRIGGER refuse_two BEFORE INSERT ON library_media_items WHEN NEW.file_name = 'two.mkv' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    EXPECT_ANY_THROW(await(moveToHomeVideos(h.database(), quietHooks(), "why", {a, b}, {})));
    EXPECT_EQ(h.episodes().size(), 2);
    // The one item left is "Kept" from the first half; one.mkv has not stayed behind.
    EXPECT_EQ(await(h.database().selectRecords<db::LibraryMediaItem>()).size(), 1);
}
