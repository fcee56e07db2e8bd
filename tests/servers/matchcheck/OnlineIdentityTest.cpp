// SPDX-License-Identifier: GPL-3.0-or-later
// The audit's online identification of a server file through the metadata
// client and its fake service.

#include "servers/matchcheck/OnlineIdentity.h"
#include "tests/library/metadata/MetadataHarness.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// Looks up server items from their file path alone, with a fake metadata service supplying the
// answers. The helper fills in a path and sets no title or id, so the expected names and ids must
// come from the path and the prepared answers. Searches and film records are registered on the
// service first, then each lookup is awaited as a coroutine.
servers::MediaServerItem fileItem(const QString& path)
{
    servers::MediaServerItem item;
    item.filePath = path;
    return item;
}

TEST(OnlineIdentity, ShowsAndFilmsWithTheFilmsTmdbId)
{
    metatest::Harness h;
    h.setToken(QStringLiteral("tvdb-token-1"));
    h.service.setSearch(QStringLiteral("Example Show"),
                        Json::array({Json{{"tvdb_id", "81189"}, {"name", "Example Show"}}}));
    h.service.setSearch(QStringLiteral("The Matrix"),
                        Json::array({Json{{"tvdb_id", "1"}, {"name", "The Matrix"}, {"year", "1999"}}}));
    // The film search answer holds no TMDB id. The expected 603 comes from this second record for
    // id 1, whose remote ids also list an IMDB entry.
    h.service.setMovie(1, Json{{"name", "The Matrix"},
                               {"remoteIds", Json::array({Json{{"id", "tt0133093"}, {"sourceName", "IMDB"}},
                                                          Json{{"id", "603"}, {"sourceName", "TheMovieDB.com"}}})}});

    const std::optional<FileNameIdentity> show = test::await(
        identifyFileNameOnline(*h.client, fileItem(QStringLiteral("/tv/Example Show/Example.Show.S01E01.mkv"))));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->kind, u"TV");
    EXPECT_EQ(show->name, u"Example Show");
    EXPECT_EQ(show->tvdbId, 81189);
    EXPECT_FALSE(show->tmdbId);
    EXPECT_GE(show->score, 90);

    const std::optional<FileNameIdentity> film =
        test::await(identifyFileNameOnline(*h.client, fileItem(QStringLiteral("/films/The Matrix (1999).mkv"))));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->kind, u"Movie");
    EXPECT_EQ(film->tvdbId, 1);
    EXPECT_EQ(film->tmdbId, 603);

    // An empty path and a title without a prepared search answer both end in an empty optional,
    // not an exception.
    EXPECT_FALSE(test::await(identifyFileNameOnline(*h.client, fileItem(QString()))));
    EXPECT_FALSE(test::await(identifyFileNameOnline(*h.client, fileItem(QStringLiteral("/films/Nothing Known.mkv")))));
}

}  // namespace
}  // namespace pel::matchcheck
