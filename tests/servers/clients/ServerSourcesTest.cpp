// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/ServerSources.h"
#include "tests/servers/clients/ServerClientHarness.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::servers;
using namespace pel::servers::testing;

// Identification reads a Plex section through the source: the series id of an
// episode, not the episode's own, is what it matches shows by.
TEST(ServerSources, PlexItemsKeepTheirSeriesIdAndOtherTypesGetNone)
{
    FakeMediaServer fake(Kind::plex);
    fake.token = QStringLiteral("plex-token");
    fake.libraries = Json::array({Json{{"key", "1"}, {"title", "Films"}, {"type", "movie"}}});
    fake.libraryItems["1"] =
        Json::array({Json{{"type", "episode"},
                          {"ratingKey", "7"},
                          {"title", "Pilot"},
                          {"grandparentGuid", "tvdb://121"},
                          {"Guid", Json::array({Json{{"id", "tvdb://9001"}}})},
                          {"Media", Json::array({Json{{"Part", Json::array({Json{{"file", "/tv/a.mkv"}}})}}})}}});
    ServerConnectionSpec spec;
    spec.type = QStringLiteral("plex");
    spec.url = fake.baseUrl();
    spec.token = fake.token;
    const std::unique_ptr<MediaServerSource> source = serverSourceFor(spec);
    ASSERT_TRUE(source);
    const QList<ServerLibraryInfo> libraries = run(source->getLibraries());
    ASSERT_EQ(libraries.size(), 1);
    EXPECT_EQ(libraries[0].id, QStringLiteral("1"));
    const QList<ServerItemInfo> items = run(source->getLibraryItems(QStringLiteral("1")));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].filePath, QStringLiteral("/tv/a.mkv"));
    EXPECT_EQ(items[0].title, QStringLiteral("Pilot"));
    EXPECT_EQ(items[0].tvdbId, 9001);
    EXPECT_EQ(items[0].showTvdbId, 121);

    for (const char* type : {"tautulli", "kodi", ""}) {
        spec.type = QString::fromLatin1(type);
        EXPECT_FALSE(serverSourceFor(spec)) << type;
    }
}

// A saved connection to a server with an untrusted certificate reads through
// the source only with its saved choice: allowed and pinned to that
// certificate, or allowed with no pin yet; a pin of another certificate or no
// permission is refused.
TEST(ServerSources, TheSavedCertificateSettingsReachTheClient)
{
    const test::TestTls& tls = test::sharedTestTls();
    test::FakeHttpServer::Listen listen = FakeMediaServer::defaultListen();
    listen.tls = &tls;
    FakeMediaServer fake(Kind::jellyfin, listen);
    fake.token = QStringLiteral("jf-token");
    fake.libraries = Json::array({Json{{"ItemId", "lib1"}, {"Name", "Films"}, {"CollectionType", "movies"}}});
    QString otherPin = certificateFingerprint(tls.certificate);
    otherPin[0] = otherPin[0] == u'0' ? u'1' : u'0';

    struct Case {
        const char* what;
        bool allow;
        std::optional<QString> pin;
        bool reads;
    };
    const Case cases[] = {
        {"pinned", true, certificateFingerprint(tls.certificate), true},
        {"allowed, not yet pinned", true, std::nullopt, true},
        {"pinned to another certificate", true, otherPin, false},
        {"not allowed", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConnectionSpec spec;
        spec.type = QStringLiteral("jellyfin");
        spec.url = fake.baseUrl();
        spec.token = fake.token;
        spec.allowSelfSigned = c.allow;
        spec.pinnedSha256 = c.pin;
        const std::unique_ptr<MediaServerSource> source = serverSourceFor(spec);
        ASSERT_TRUE(source);
        if (c.reads) {
            const QList<ServerLibraryInfo> libraries = run(source->getLibraries());
            ASSERT_EQ(libraries.size(), 1);
            EXPECT_EQ(libraries[0].id, QStringLiteral("lib1"));
        } else {
            EXPECT_TRUE(thrownText(source->getLibraries()).contains(QStringLiteral("certificate was rejected")));
        }
    }
}
