// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/ui/ServerIntegrationsPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// Drives the Server Integrations page as a user would, by filling its fields and calling its
// actions, and checks the saved rows, the secret store and the notices. The fixture hands the page
// a real connection service on a test database, with a Jellyfin fake to answer the check made on
// adding. Two hooks replace what lies outside the page: one answers its questions from a flag, the
// other records which connection was to be removed. Most outcomes show as notices, read back from
// the overlay on the host widget.
struct IntegrationsFixture : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    ServerConnectionService service{*db, store};
    MediaServerHealth health{service};
    test::FakeMediaServer jelly{test::FakeMediaServer::Kind::jellyfin};
    QWidget host;
    NoticeOverlay* overlay = NoticeOverlay::install(&host);
    QList<qint64> removed;
    bool answer = true;

    ServerIntegrationsLinks links()
    {
        ServerIntegrationsLinks l;
        l.servers = &service;
        l.health = &health;
        // Notes the id and deletes nothing, so a test sees that the page asked for the removal
        // while the row stays in the database.
        l.removeConnection = [this](qint64 id) -> QCoro::Task<> {
            removed << id;
            co_return;
        };
        // The flag is read when the page asks, so a test can change the answer between two calls
        // on the same page.
        l.ask = [this](ContentDialog*) -> QCoro::Task<bool> { co_return answer; };
        return l;
    }

    // Repeated notices stay in the list, which is why later checks look at the last title.
    QStringList barTitles() const
    {
        QStringList out;
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
        return out;
    }
};

// Uses one page for the whole life of a connection: a refused form, a save, a refused duplicate,
// then a removal that is first declined and then confirmed. Each step builds on the row saved
// before it.
TEST_F(IntegrationsFixture, AddFlowNamesChecksAndRefuses)
{
    jelly.token = "jf";
    jelly.serverInfo = Json{{"ServerName", "Den"}};
    ServerIntegrationsPage page(links(), &host);
    page.urlField()->setText(jelly.baseUrl());
    // Blanks alone count as no token, so the add is refused although the URL is filled in.
    page.tokenField()->setText("   ");
    test::await(page.saveNewServerConnection());
    EXPECT_EQ(barTitles(), QStringList{"URL and token are required"});

    page.typeBox()->choose(1);  // as the user picks Jellyfin
    EXPECT_EQ(page.typeBox()->currentText(), "Jellyfin");
    EXPECT_EQ(page.nameField()->placeholderText(), "Optional — defaults to \"JELLYFIN Server\"");
    page.tokenField()->setText("jf");
    // The spaces around the prefix are to be dropped on saving.
    page.prefixField()->setText("  /media/tv ");
    test::await(page.saveNewServerConnection());
    const QList<db::ServerConnectionRow> rows = test::await(db->allServerConnections());
    ASSERT_EQ(rows.size(), 1);
    // The name field was left empty, so the saved name is the default that the placeholder
    // announced.
    EXPECT_EQ(rows[0].name, "JELLYFIN Server");
    EXPECT_EQ(rows[0].mediaPathPrefix, QStringLiteral("/media/tv"));
    // The token goes to the secret store; the row holds just the key to look it up by.
    EXPECT_EQ(store.entries().value(*rows[0].tokenKey), "jf");
    EXPECT_TRUE(page.urlField()->text().isEmpty());
    EXPECT_EQ(page.typeBox()->currentText(), "Jellyfin") << "the type stays after a save";
    EXPECT_EQ(barTitles().last(),
              "Server saved. To see its content in the dashboard, add a library root in Settings → Library and "
              "scan the same media folder.")
        << "no library root yet";

    // The same server with a path added must still be recognised as a duplicate. The form has to
    // be filled in again because the successful save emptied it.
    page.urlField()->setText(jelly.baseUrl() + "/web");
    page.tokenField()->setText("jf");
    page.nameField()->setText(QString(300, u'n'));
    test::await(page.saveNewServerConnection());
    EXPECT_EQ(barTitles().last(),
              "A server with this URL is already configured (\"JELLYFIN Server\"). Remove it "
              "first or edit the existing entry.");
    EXPECT_FALSE(page.urlField()->text().isEmpty()) << "a refused add keeps the form";

    page.setConnections(rows);
    // Stands for the Keep button: the removal hook must not be called at all.
    answer = false;
    test::await(page.removeMediaServerConnection(rows[0]));
    EXPECT_TRUE(removed.isEmpty()) << "Keep leaves the connection";
    answer = true;
    test::await(page.removeMediaServerConnection(rows[0]));
    // One id in the list shows that the confirmed call alone reached the hook.
    EXPECT_EQ(removed, QList<qint64>{rows[0].id});
    EXPECT_EQ(barTitles().last(), "Server removed");
}

// With a library root already there, the notice does not ask for one.
TEST_F(IntegrationsFixture, SavedWithALibraryRootAsksForNone)
{
    // The longer notice with its advice depends on there being no library root, so one is saved
    // before the page is used.
    db::LibraryRoot root;
    root.path = QStringLiteral("/media/films");
    root.type = QStringLiteral("Movies");
    test::await(db->upsertLibraryRoot(root));
    jelly.token = "jf";
    ServerIntegrationsPage page(links(), &host);
    page.typeBox()->choose(1);
    page.urlField()->setText(jelly.baseUrl());
    page.tokenField()->setText("jf");
    test::await(page.saveNewServerConnection());
    EXPECT_EQ(barTitles(), QStringList{"Server saved."});
}

// The fixed-width choice boxes line up, with their labels, with the other rows.
TEST_F(IntegrationsFixture, TheTypeRowLinesUpWithTheOtherRows)
{
    // The host is the parent and deletes the page, so no smart pointer is needed.
    auto* page = new ServerIntegrationsPage(links(), &host);
    host.resize(1280, 720);
    page->resize(1280, 720);
    host.show();
    // Positions are valid once the layout has run, which takes a shown window and one pass of the
    // event loop.
    QApplication::processEvents();
    // Finds a label by its exact text and gives null when there is none, so a changed caption
    // stops the test at the check below instead of crashing it.
    auto label = [page](const QString& text) -> QLabel* {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    };
    QLabel* type = label(QStringLiteral("Type"));
    QLabel* name = label(QStringLiteral("Name"));
    QLabel* interval = label(QStringLiteral("Sync interval:"));
    ASSERT_TRUE(type && name && interval);
    // Positions are taken relative to the page because the widgets sit in different cards, where
    // their own x values could not be compared.
    const auto leftOf = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).x(); };
    EXPECT_EQ(leftOf(type), leftOf(name));
    EXPECT_EQ(leftOf(page->typeBox()), leftOf(page->nameField()));
    // The auto-sync card's interval box is laid out by the same rows.
    ChoiceBox* intervalBox = nullptr;
    // Takes the last choice box that is not the type box, so a further choice box on the page
    // could change which one is measured.
    for (ChoiceBox* box : page->findChildren<ChoiceBox*>())
        if (box != page->typeBox())
            intervalBox = box;
    ASSERT_NE(intervalBox, nullptr);
    EXPECT_EQ(leftOf(interval), leftOf(name));
    EXPECT_EQ(leftOf(intervalBox), leftOf(page->nameField()));
    EXPECT_GT(page->nameField()->width(), page->typeBox()->width()) << "the text fields still take the row";
}

// The row starts with one certificate pinned and a different one pending, which is the state that
// calls for a warning. Keep blocking is tried first, then trust.
TEST_F(IntegrationsFixture, CertificateWarningsTrustAndKeepBlocking)
{
    db::ServerConnectionRow row;
    row.serverType = QStringLiteral("plex");
    row.name = QStringLiteral("Den");
    row.url = QStringLiteral("https://127.0.0.2:1");
    // A SHA-256 digest is 64 hex digits long; the repeated letters make the two easy to tell apart
    // in a failure message.
    row.pinnedCertSha256 = QString(64, u'a');
    row.pendingCertSha256 = QString(64, u'b');
    test::await(db->upsertServerConnection(row));
    ServerIntegrationsPage page(links(), &host);
    page.setConnections({row});
    bool warned = false;
    // The warning is found by its full text, which begins with the connection's name.
    for (QLabel* l : page.connectionsArea()->findChildren<QLabel*>())
        warned = warned || l->text() == "Den: certificate changed";
    EXPECT_TRUE(warned);
    // Declining the new certificate clears the pending one and must leave the pinned one as it
    // was.
    test::await(page.keepBlockingServerCertificate(row.id));
    std::optional<db::ServerConnectionRow> after = test::await(db->serverConnectionById(row.id));
    EXPECT_FALSE(after->pendingCertSha256);
    EXPECT_EQ(after->pinnedCertSha256, QString(64, u'a'));
    // The test does not hand the page a fresh list between the two answers, and it checks this one
    // by its notice alone.
    test::await(page.trustPendingServerCertificate(row.id));
    EXPECT_EQ(barTitles().last(), "Now trusting the server's new certificate.");
}

}  // namespace
}  // namespace pel::servers
