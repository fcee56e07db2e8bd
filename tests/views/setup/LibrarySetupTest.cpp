// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/LibrarySetup.h"

#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "servers/health/ServerConnectionService.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"
#include "views/setup/ui/VestibraSetupScreen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(LibrarySetupForm, HostFieldIsCleanedAndMayFillThePort)
{
    struct Case {
        const char* host;
        const char* port;
        const char* wantHost;
        const char* wantPort;
    };
    const Case cases[] = {
        {"https://192.168.1.10:32400/web", "", "192.168.1.10", "32400"},
        {"https://192.168.1.10:32400/web", "443", "192.168.1.10", "443"},
        {"HTTP://192.168.1.10", "", "HTTP:", ""},
        {"...", "", "...", ""},
        {"  \xF0\x9F\x98\x80 ", "", "", ""},
        {"fd00::1", "", "fd00:", "1"},
        {"[fd00::1]:8096", "", "[fd00::1]", "8096"},
        {" nas.local ", "", "nas.local", ""},
        {"my\xE2\x80\x8Bserver", "", "myserver", ""},
    };
    for (const Case& c : cases) {
        SetupServerFields f;
        f.host = QString::fromUtf8(c.host);
        f.port = QString::fromUtf8(c.port);
        normalizeServerHostField(f);
        EXPECT_EQ(f.host, QString::fromUtf8(c.wantHost)) << c.host;
        EXPECT_EQ(f.port, QString::fromUtf8(c.wantPort)) << c.host;
    }
    EXPECT_EQ(sanitizeServerHost(QStringLiteral("..")), std::nullopt);
    EXPECT_EQ(sanitizeServerHost(QStringLiteral("a b")), QStringLiteral("ab"));
    EXPECT_EQ(sanitizeServerHost(QString(256, u'a')), std::nullopt);
}

TEST(LibrarySetupForm, AddressesEditsAndPrivateRanges)
{
    SetupServerFields f;
    f.host = QStringLiteral("nas");
    f.ssl = true;
    f.port = QStringLiteral("8920");
    EXPECT_EQ(serverUrlFromFields(f), QStringLiteral("https://nas:8920"));
    f.port.clear();
    EXPECT_EQ(serverUrlFromFields(f), QStringLiteral("https://nas"));
    f.host = QStringLiteral("  ");
    EXPECT_EQ(serverUrlFromFields(f), QString());

    f.verified = true;
    f.testMessage = QStringLiteral("Connected");
    editServerField(f, [](SetupServerFields& x) { x.token = QStringLiteral("t"); });
    EXPECT_FALSE(f.verified);
    EXPECT_FALSE(f.testMessage);
    chooseServerKind(f, QStringLiteral("jellyfin"));
    EXPECT_EQ(f.port, QStringLiteral("8096"));
    f.port = QStringLiteral("1234");
    chooseServerKind(f, QStringLiteral("plex"));
    EXPECT_EQ(f.port, QStringLiteral("1234"));

    applyDiscoveredServer(f, servers::DiscoveredServer{QStringLiteral("10.0.0.5"), 8920, QStringLiteral("emby"),
                                                       QStringLiteral("https://10.0.0.5:8920")});
    EXPECT_TRUE(f.ssl);
    EXPECT_EQ(f.kind, QStringLiteral("emby"));
    applyDiscoveredServer(f, servers::DiscoveredServer{QStringLiteral("10.0.0.5"), 8096, QStringLiteral("jellyfin"),
                                                       QStringLiteral("http://10.0.0.5:8096")});
    EXPECT_FALSE(f.ssl);

    for (const char* yes : {"10.0.0.1", "172.16.5.4", "172.31.0.1", "192.168.1.10"})
        EXPECT_TRUE(isPrivateLanPrefix(QString::fromLatin1(yes).split(u'.'))) << yes;
    for (const char* no : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "8.8.8.8", "x.y"})
        EXPECT_FALSE(isPrivateLanPrefix(QString::fromLatin1(no).split(u'.'))) << no;
    EXPECT_EQ(setupSavedServersLine(1), QStringLiteral("You already have 1 server configured"));
    EXPECT_EQ(setupSavedServersLine(2), QStringLiteral("You already have 2 servers configured"));
}

TEST(LibrarySetupForm, OnlyATestedFormIsSavedUnderItsCleanedName)
{
    SetupServerFields f;
    f.host = QStringLiteral("nas");
    f.token = QStringLiteral("tok");
    f.kind = QStringLiteral("jellyfin");
    EXPECT_FALSE(setupServerToSave(f));
    f.verified = true;
    const auto form = setupServerToSave(f);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->name, QStringLiteral("JELLYFIN Server"));
    EXPECT_EQ(form->url, QStringLiteral("http://nas"));
    EXPECT_FALSE(form->mediaPathPrefix);
    f.serverName = QStringLiteral("Den\tbox");
    f.pathPrefix = QStringLiteral(" /mnt/media ");
    EXPECT_EQ(setupServerToSave(f)->name, QStringLiteral("Den box"));
    EXPECT_EQ(setupServerToSave(f)->mediaPathPrefix, QStringLiteral("/mnt/media"));
    EXPECT_EQ(setupServerMissingInput(SetupServerFields{}), QStringLiteral("Enter server host and token first"));
    SetupServerFields emby;
    emby.kind = QStringLiteral("emby");
    EXPECT_EQ(setupServerMissingInput(emby), QStringLiteral("Enter server host and API key first"));
}

TEST(LibrarySetupScreen, TheTestVerifiesTheFormUntilHostPortTokenSslOrKindChange)
{
    test::FakeMediaServer plex(test::FakeMediaServer::Kind::plex);
    plex.token = QStringLiteral("secret");
    plex.serverInfo = {{"friendlyName", "Attic"}, {"version", "1.40"}, {"myPlexSigninState", "ok"}, {"claimed", "1"}};
    MemoryPreferences prefs;
    VestibraSetupScreen screen(VestibraSetupLinks{}, prefs, VestibraSetupPeers{});
    auto* host = screen.findChild<QLineEdit*>(QStringLiteral("librarySetupServerHost"));
    auto* token = screen.findChild<QLineEdit*>(QStringLiteral("librarySetupServerToken"));
    ASSERT_TRUE(host && token);
    test::await(screen.testServer());
    EXPECT_EQ(screen.state().server.testMessage, QStringLiteral("Enter server host and token first"));
    EXPECT_FALSE(screen.state().server.verified);

    QTest::keyClicks(host, QStringLiteral("http://") + plex.baseUrl().mid(7) + QStringLiteral("/web"));
    QTest::keyClicks(token, QStringLiteral("secret"));
    test::await(screen.testServer());
    EXPECT_EQ(host->text(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(screen.state().server.verified);
    EXPECT_EQ(screen.state().server.testMessage, QStringLiteral("Connected to Attic v1.40 — Admin"));
    EXPECT_EQ(screen.state().server.serverName, QStringLiteral("Attic"));
    ASSERT_TRUE(setupServerToSave(screen.state().server));
    QString base = plex.baseUrl();
    if (base.endsWith(u'/'))
        base.chop(1);
    EXPECT_EQ(setupServerToSave(screen.state().server)->url, base);

    QTest::keyClicks(token, QStringLiteral("x"));
    EXPECT_FALSE(screen.state().server.verified);
    EXPECT_FALSE(screen.state().server.testMessage);
    EXPECT_FALSE(setupServerToSave(screen.state().server));
    test::await(screen.testServer());
    EXPECT_FALSE(screen.state().server.verified);
    EXPECT_TRUE(screen.state().server.testMessage->startsWith(QStringLiteral("Connection failed")));
}

TEST(LibrarySetupSettings, LoadFillsStoredValuesAndDefaults)
{
    struct Case {
        std::optional<bool> enabled;
        std::optional<qint64> hours;
        std::optional<int> want;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 168}, {true, 0, 168}, {true, 24, 24}, {false, 24, std::nullopt}, {true, {}, 168}};
    for (const Case& c : cases) {
        MemoryPreferences prefs;
        if (c.enabled)
            prefs.values.insert(QStringLiteral("backup_schedule_enabled"), *c.enabled);
        if (c.hours)
            prefs.values.insert(QStringLiteral("backup_schedule_interval_hours"), *c.hours);
        LibrarySetupState s;
        loadLibrarySetupSettings(s, prefs, QStringLiteral("/data"));
        EXPECT_EQ(s.backupIntervalHours, c.want);
        EXPECT_EQ(s.backupFolder, QStringLiteral("/data/backup"));
        EXPECT_EQ(s.subtitleLanguage, QStringLiteral("en"));
        EXPECT_EQ(s.namingTarget, QStringLiteral("plex"));
    }
    MemoryPreferences stored;
    stored.values.insert(QStringLiteral("vtb_backup_folder"), QStringLiteral("/b"));
    stored.values.insert(QStringLiteral("vtb_subtitle_language"), QStringLiteral("xx"));
    LibrarySetupState s;
    loadLibrarySetupSettings(s, stored, QString());
    EXPECT_EQ(s.backupFolder, QStringLiteral("/b"));
    EXPECT_EQ(s.subtitleLanguage, QStringLiteral("xx"));
    LibrarySetupState noFolder;
    loadLibrarySetupSettings(noFolder, MemoryPreferences(), QString());
    EXPECT_TRUE(noFolder.backupFolder.isEmpty());
}

struct FinishRecord {
    QStringList added;
    QStringList refusals;
    QList<servers::ServerConnectionForm> servers;
    QList<std::optional<int>> schedules;
};

LibrarySetupFinishLinks finishLinks(FinishRecord& rec, MemoryPreferences& prefs, QStringList refused = {},
                                    bool serverFails = false)
{
    LibrarySetupFinishLinks links;
    links.addLibraryRoot = [&rec, refused](QString path, QString) -> QCoro::Task<std::optional<QString>> {
        if (refused.contains(path))
            co_return QStringLiteral("already a library root");
        rec.added.append(path);
        co_return std::nullopt;
    };
    links.addServer = [&rec, serverFails](servers::ServerConnectionForm form) -> QCoro::Task<> {
        if (serverFails)
            throw PelError(QStringLiteral("already configured"));
        rec.servers.append(form);
        co_return;
    };
    links.preferences = &prefs;
    links.saveBackupSchedule = [&rec](std::optional<int> hours) -> QCoro::Task<> {
        rec.schedules.append(hours);
        co_return;
    };
    links.reportRefusals = [&rec](QStringList lines) { rec.refusals = lines; };
    return links;
}

TEST(LibrarySetupFinish, FoldersThenServerThenSettings)
{
    LibrarySetupState s;
    s.folders = {{QStringLiteral("/a"), QStringLiteral("TV")},
                 {QStringLiteral("/b"), QStringLiteral("Movie")},
                 {QStringLiteral("/c"), QStringLiteral("Home")}};
    s.server.host = QStringLiteral("nas");
    s.server.token = QStringLiteral("t");
    s.server.verified = true;
    s.backupIntervalHours = std::nullopt;
    s.backupFolder.clear();
    FinishRecord rec;
    MemoryPreferences prefs;
    test::await(finishLibrarySetup(s, finishLinks(rec, prefs, {QStringLiteral("/a"), QStringLiteral("/c")})));
    EXPECT_EQ(rec.added, QStringList{QStringLiteral("/b")});
    EXPECT_EQ(rec.refusals, (QStringList{QStringLiteral("/a — already a library root"),
                                         QStringLiteral("/c — already a library root")}));
    EXPECT_EQ(setupRefusedTitle(2), QStringLiteral("2 folders were not added"));
    EXPECT_EQ(setupRefusedTitle(1), QStringLiteral("One folder was not added"));
    ASSERT_EQ(rec.servers.size(), 1);
    EXPECT_EQ(rec.servers[0].name, QStringLiteral("PLEX Server"));
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), QString());
    EXPECT_EQ(TextPreference("vtb_subtitle_language").stored(prefs), QStringLiteral("en"));
    EXPECT_EQ(rec.schedules, (QList<std::optional<int>>{std::nullopt}));

    // A server that cannot be saved stops Finish before the settings.
    FinishRecord failed;
    MemoryPreferences untouched;
    EXPECT_THROW(test::await(finishLibrarySetup(s, finishLinks(failed, untouched, {}, true))), PelError);
    EXPECT_EQ(failed.added.size(), 3);
    EXPECT_FALSE(untouched.values.contains(QStringLiteral("vtb_target_server")));
    EXPECT_TRUE(failed.schedules.isEmpty());
}

TEST(LibrarySetupScreen, FoldersAreAddedOnceAndFinishStoresTheSteps)
{
    MemoryPreferences prefs;
    QStringList chosen{QStringLiteral("/media/tv"), QStringLiteral("/media/tv"), QStringLiteral("/media/films")};
    int kindAsks = 0;
    VestibraSetupLinks links;
    links.appDataFolder = QStringLiteral("/data");
    links.chooseFolder = [&chosen](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
        const QString next = chosen.takeFirst();
        co_return next;
    };
    links.pickKind = [&kindAsks](QWidget*, QString path) -> QCoro::Task<std::optional<QString>> {
        ++kindAsks;
        if (path.endsWith(QLatin1String("films")))
            co_return std::nullopt;
        co_return QStringLiteral("TV");
    };
    VestibraSetupScreen screen(links, prefs, VestibraSetupPeers{});
    test::await(screen.addFolder());
    test::await(screen.addFolder());
    test::await(screen.addFolder());
    EXPECT_EQ(kindAsks, 2);
    ASSERT_EQ(screen.state().folders.size(), 1);
    EXPECT_EQ(screen.state().folders[0], (SetupFolderEntry{QStringLiteral("/media/tv"), QStringLiteral("TV")}));
    EXPECT_EQ(screen.state().backupFolder, QStringLiteral("/data/backup"));

    auto* frequency = screen.findChild<QComboBox*>(QStringLiteral("librarySetupFrequency"));
    ASSERT_TRUE(frequency);
    EXPECT_EQ(frequency->currentText(), QStringLiteral("Weekly (7 days)"));
    for (int i = 0; i < 3; ++i)
        screen.goNext();
    EXPECT_EQ(screen.state().step, 3);
    // No library is open here, so the one folder is refused; the settings are still stored.
    test::await(screen.finish());
    EXPECT_FALSE(screen.isBusy());
    EXPECT_EQ(screen.state().step, 3);
    EXPECT_EQ(TextPreference("vtb_backup_folder").stored(prefs), QStringLiteral("/data/backup"));
    EXPECT_EQ(BoolPreference("backup_schedule_enabled").stored(prefs), true);
    EXPECT_EQ(IntPreference("backup_schedule_interval_hours").stored(prefs), 168);
}

TEST(LibrarySetupScreen, DiscoveryFillsTheListAndAChosenServerTheForm)
{
    MemoryPreferences prefs;
    VestibraSetupLinks links;
    VestibraSetupPeers peers;
    QStringList statuses;
    peers.discover = [&statuses](std::function<void(QString)> status) -> QCoro::Task<servers::SetupDiscovery> {
        status(QStringLiteral("Scanning... (60/762)"));
        statuses.append(QStringLiteral("asked"));
        servers::SetupDiscovery out;
        out.servers = {
            {QStringLiteral("127.0.0.2"), 8920, QStringLiteral("emby"), QStringLiteral("https://127.0.0.2:8920")}};
        out.message = QStringLiteral("Found 1 server(s):");
        co_return out;
    };
    VestibraSetupScreen screen(links, prefs, peers);
    test::await(screen.discoverServers());
    EXPECT_EQ(statuses.size(), 1);
    EXPECT_EQ(screen.discoveryStatus(), QStringLiteral("Found 1 server(s):"));
    ASSERT_EQ(screen.discovered().size(), 1);
    auto* listed = screen.findChild<QPushButton*>(QStringLiteral("librarySetupDiscovered"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->text(), QStringLiteral("EMBY — https://127.0.0.2:8920"));
    screen.useDiscoveredServer(screen.discovered()[0]);
    EXPECT_EQ(screen.state().server.host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(screen.state().server.port, QStringLiteral("8920"));
    EXPECT_TRUE(screen.state().server.ssl);
    EXPECT_FALSE(screen.isDiscovering());
}

}  // namespace
}  // namespace pel
