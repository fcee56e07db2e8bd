// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Servers page, the Playlists tab and the Server Integrations
// page to PNG for a person to look at (PEL_SHOTS_DIR); compares nothing.

#include "database/access/AppDatabase.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/playlists/ui/PlaylistsTab.h"
#include "servers/reconcile/ui/ServerSyncPage.h"
#include "servers/ui/ServerIntegrationsPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// Builds one Jellyfin fake, a library of 30 films, a saved connection and two playlists, then
// draws the pages from that shared data once per shot frame. The data is written before the first
// frame, so the frames differ in size and settings but not in content. Within a frame the order
// matters: the sync page is shot before a run and again after one, then the playlists tab and the
// integrations page follow. The connection row and the service are what tie the three pages
// together.
TEST(RenderShots, ServersPlaylistsAndIntegrations)
{
    // Comes first so that a run without a shots folder skips before any database or fake server is
    // set up.
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    // The service keeps working on the database and the store, so both are declared above it and
    // are destroyed after it.
    ServerConnectionService service{*db, store};
    MediaServerHealth health{service};
    test::TempDir data;
    test::FakeMediaServer jelly(test::FakeMediaServer::Kind::jellyfin);
    jelly.serverInfo = Json{{"ServerName", "Den"}, {"Version", "10.9.2"}, {"OperatingSystem", "Linux"}};
    jelly.me = Json{{"Name", "ann"}, {"Policy", {{"IsAdministrator", true}}}};
    jelly.users = Json::array({Json{{"Id", "u1"}, {"Policy", {{"IsAdministrator", true}}}}});
    jelly.libraries = Json::array({Json{{"ItemId", "lib"}, {"Name", "Films"}, {"CollectionType", "movies"}}});
    Json films = Json::array();
    for (int i = 0; i < 30; ++i) {
        const std::string n = "Harbour Lights Part " + std::to_string(i);
        films.push_back(Json{{"Id", "f" + std::to_string(i)},
                             {"Name", n},
                             {"Type", "Movie"},
                             {"Path", "/srv/films/" + n + ".mkv"},
                             {"ProviderIds", {{"Tmdb", std::to_string(600 + i)}}}});
        // The local copy has the same file name as the server's film but lies under /lib/films
        // instead of /srv/films, so the two can be paired by name and not by path.
        db::LibraryMovie m = dbtest::libraryMovie(QStringLiteral("/lib/films/%1.mkv").arg(QString::fromStdString(n)));
        m.title = QString::fromStdString(i % 3 == 0 ? "A different title" : n);
        // Even films agree with the server's TMDB id and odd ones do not: film 2 has 602 on both
        // sides, film 3 has 603 on the server and 903 here. The results shot therefore has both
        // kinds of pair.
        m.tmdbId = i % 2 == 0 ? 600 + i : 900 + i;
        test::await(db->upsertLibraryMovie(m));
    }
    jelly.libraryItems["lib"] = films;
    db::ServerConnectionRow row;
    row.serverType = QStringLiteral("jellyfin");
    row.name = QStringLiteral("Den");
    row.url = jelly.baseUrl();
    row.tokenKey = QStringLiteral("vtb_server_1");
    // A pending certificate on the saved row gives the integrations page a certificate state to
    // draw.
    row.pendingCertSha256 = QString(64, u'b');
    test::await(store.write(*row.tokenKey, "k"));
    test::await(db->upsertServerConnection(row));
    PlaylistService playlists(*db, service);
    db::PlaylistRow p = test::await(playlists.createPlaylist(QStringLiteral("Movie"), QStringLiteral("Friday night")));
    p.itemsJson = PlaylistService::itemsJson({{"movie", 1, QStringLiteral("Harbour Lights")},
                                              {"episode", 42, {}},
                                              {"movie", 2, QStringLiteral("A film with a rather long title")}});
    // The count is stored beside the items and is set by hand here, so it has to equal the three
    // entries above.
    p.itemCount = 3;
    test::await(db->upsertPlaylist(p));
    test::await(playlists.createPlaylist(QStringLiteral("TV"), QStringLiteral("Pilots")));

    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Results live in memory shared by the whole process. Without this reset the intro shot of
        // the second frame would find the results of the first.
        reconcileMemory() = ReconcileMemory();
        ServerSyncLinks sync;
        sync.servers = &service;
        sync.appDataFolder = data.path();
        // Keeps the page from starting a run by itself, so the intro is drawn before any
        // comparison and the run below is the one that is awaited.
        sync.runWhenDue = false;
        auto* intro = new ServerSyncPage(sync);
        {
            std::unique_ptr<QWidget> window(test::showInShotWindow(intro, frame.size));
            test::saveShot(intro, QStringLiteral("servers-intro"), frame);
        }
        auto* page = new ServerSyncPage(sync);
        // The intro window is already destroyed here, at the end of its block, so the two sync
        // pages are never on screen together.
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        test::await(page->reconcileServers());
        test::saveShot(page, QStringLiteral("servers-results"), frame);

        PlaylistsTabLinks tabLinks;
        tabLinks.database = db.database.get();
        tabLinks.servers = &service;
        auto* tab = new PlaylistsTab(tabLinks);
        std::unique_ptr<QWidget> tabWindow(test::showInShotWindow(tab, frame.size));
        tab->setPlaylists(test::await(db->selectRecords<db::PlaylistRow>()));
        tab->setServers({row});
        // Selecting needs the playlists set two lines above; the id is that of the playlist with
        // three items, not the empty one.
        tab->select(p.id);
        test::saveShot(tab, QStringLiteral("playlists"), frame);

        ServerIntegrationsLinks integrations;
        integrations.servers = &service;
        integrations.health = &health;
        auto* settings = new ServerIntegrationsPage(integrations);
        std::unique_ptr<QWidget> settingsWindow(test::showInShotWindow(settings, frame.size));
        settings->setConnections({row});
        test::saveShot(settings, QStringLiteral("server-integrations"), frame);
    });
}

}  // namespace
}  // namespace pel::servers
