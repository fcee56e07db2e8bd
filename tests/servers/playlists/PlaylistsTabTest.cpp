// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/playlists/ui/PlaylistsTab.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// Sets only what labels and ordering need. A test that pushes adds the address and token key
// itself.
db::ServerConnectionRow conn(const char* type, const char* name, qint64 id = 0)
{
    db::ServerConnectionRow r;
    r.id = id;
    r.serverType = QString::fromLatin1(type);
    r.name = QString::fromLatin1(name);
    return r;
}

TEST(PlaylistsTabLabels, OfferedServersAndTheirLabels)
{
    // Tautulli is left out because playlists cannot be pushed to it. The rest are ordered Plex,
    // Jellyfin, Emby, and then by name, so Den comes before Office. The name appears in a label
    // only where a type occurs twice.
    const QList<db::ServerConnectionRow> offered = offeredPushServers(
        {conn("emby", "E"), conn("tautulli", "T"), conn("plex", "Office"), conn("jellyfin", "J"), conn("plex", "Den")});
    QStringList labels;
    for (const db::ServerConnectionRow& r : offered)
        labels << pushTargetLabel(r, offered);
    EXPECT_EQ(labels, (QStringList{"Plex (Den)", "Plex (Office)", "Jellyfin", "Emby"}));
}

// The overlay is installed on the same widget that the tabs get as parent, which is how a test
// finds the notices a push raises. The host must be declared before the overlay, which takes its
// address.
struct TabFixture : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    ServerConnectionService service{*db, store};
    QWidget host;
    NoticeOverlay* overlay = NoticeOverlay::install(&host);

    // Leaves ask unset; a test that opens the create dialog supplies its own before building the
    // tab.
    PlaylistsTabLinks links()
    {
        PlaylistsTabLinks l;
        l.database = db.database.get();
        l.servers = &service;
        return l;
    }

    // Returns every row of the list, headings and hint lines included, so expected lists have to
    // name those as well.
    QStringList listTexts(PlaylistsTab& tab) const
    {
        QStringList out;
        for (int i = 0; i < tab.listModel()->rowCount(); ++i)
            out << tab.listModel()->item(i)->text();
        return out;
    }
};

TEST_F(TabFixture, CreateSelectPushAndDelete)
{
    // The tab has a parent but lives on the stack. It is destroyed at the end of the test, before
    // the fixture's host, and detaches itself, so the host does not delete it again.
    PlaylistsTab tab(links(), &host);
    // Watches the model through all later changes and aborts the test as soon as the model breaks
    // the rules of Qt's item models.
    QAbstractItemModelTester tester(tab.listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.setPlaylists({});
    EXPECT_EQ(listTexts(tab), QStringList{"No playlists yet"});

    // The create dialog: blanks keep Create disabled; a name is stored trimmed.
    PlaylistsTabLinks l = links();
    QStringList typed{"   ", "  Friday  "};
    // Takes the place of showing the dialog: it types the next name and answers as if Create had
    // been clicked, which counts only if the button is enabled. Each call uses up one name, so two
    // openings yield one stored playlist.
    l.ask = [&typed](ContentDialog* dialog) -> QCoro::Task<bool> {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("playlistName"));
        name->setText(typed.takeFirst());
        co_return dialog->primaryButton()->isEnabled();
    };
    // The links are handed over on construction, so the version with ask needs a tab of its own.
    PlaylistsTab creating(l, &host);
    test::await(creating.openCreateDialog());
    test::await(creating.openCreateDialog());
    const QList<db::PlaylistRow> rows = test::await(db->selectRecords<db::PlaylistRow>());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Friday");
    EXPECT_EQ(rows[0].mediaType, "Mixed");

    tab.setPlaylists(rows);
    EXPECT_EQ(listTexts(tab), (QStringList{"LOCAL PLAYLISTS  (1)", "Friday\n0 items", "SERVER PLAYLISTS  (0)",
                                           "None yet — push a playlist to a server",
                                           "Or turn on automatic sync in Settings → Server Integrations."}));
    EXPECT_EQ(tab.emptyDetailText()->text(), "Select a playlist");
    tab.select(rows[0].id);
    ASSERT_TRUE(tab.detail());
    tab.setServers({});
    EXPECT_FALSE(tab.detail()->pushButton()->isEnabled());
    EXPECT_EQ(tab.detail()->pushButton()->toolTip(),
              "No server to push to. Add a server in Settings → Server Integrations.");

    test::FakeMediaServer plex(test::FakeMediaServer::Kind::plex);
    plex.libraryItems["1"] =
        Json::array({Json{{"ratingKey", "5"}, {"type", "movie"}, {"Media", {{{"Part", {{{"file", "/lib/F.mkv"}}}}}}}}});
    db::LibraryMovie film = dbtest::libraryMovie("/lib/F.mkv");
    test::await(db->upsertLibraryMovie(film));
    db::PlaylistRow withItem = rows[0];
    withItem.itemsJson = PlaylistService::itemsJson({{"movie", film.id, QStringLiteral("F")}});
    withItem.itemCount = 1;
    test::await(db->upsertPlaylist(withItem));
    db::ServerConnectionRow saved = conn("plex", "Den");
    saved.url = plex.baseUrl();
    saved.tokenKey = QStringLiteral("vtb_server_1");
    test::await(store.write(*saved.tokenKey, "t"));
    test::await(db->upsertServerConnection(saved));
    // The row keeps its id, so the selection made earlier survives the new list and the open
    // detail shows the added item.
    tab.setPlaylists({withItem});
    tab.setServers({saved});
    EXPECT_EQ(tab.detail()->pushButton()->toolTip(), "Push to Plex");
    EXPECT_EQ(tab.detail()->itemsModel()->item(0)->text(), "1.  F");
    {
        PlaylistItemsView* items = tab.detail()->itemsView();
        // The view is never shown, so it needs an explicit size before visualRect gives usable
        // positions.
        items->resize(400, 200);
        const QRect first = items->visualRect(tab.detail()->itemsModel()->index(0, 0));
        // A point 10 pixels inside the right edge falls on the remove control, while one 40 pixels
        // from the left falls on the title.
        EXPECT_EQ(items->toolTipAt(QPoint(first.right() - 10, first.center().y())), "Remove from playlist");
        EXPECT_EQ(items->toolTipAt(QPoint(first.left() + 40, first.center().y())), "F");
    }
    // pushing() must be false again once the push has ended, or the tab would still count it as
    // running.
    test::await(tab.detail()->pushTo(saved));
    EXPECT_FALSE(tab.detail()->pushing());
    bool pushed = false;
    for (NoticeBar* bar : overlay->bars())
        pushed = pushed || bar->title() == "Pushed 'Friday' to Plex";
    EXPECT_TRUE(pushed);
    EXPECT_EQ(plex.playlists.size(), 1);

    tab.setPlaylists({});  // the playlist went
    // The selection is not expected to clear within the call itself, so the test keeps the event
    // loop turning for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.selected(); }, 2000));
}

TEST_F(TabFixture, AFailedLoadSaysSoInsteadOfLoading)
{
    PlaylistsTab tab(links(), &host);
    // The tab's own first load ends before the failure is laid over it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listTexts(tab) == QStringList{"No playlists yet"}; }, 5000));
    // The failure text takes the place of the rows, and the next list that arrives, even an empty
    // one, must replace it.
    tab.setLoadFailure(QStringLiteral("database is locked"));
    EXPECT_EQ(listTexts(tab), QStringList{"Could not load your playlists: database is locked"});
    tab.setPlaylists({});
    EXPECT_EQ(listTexts(tab), QStringList{"No playlists yet"});
}

}  // namespace
}  // namespace pel::servers
