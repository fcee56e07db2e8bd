// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/connect/ServerConnectSteps.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

TEST(SetupServerTest, MessagesOfTheSetupStepsConnectionTest)
{
    test::FakeMediaServer jelly(test::FakeMediaServer::Kind::jellyfin);
    jelly.token = "key";
    jelly.serverInfo = Json{{"ServerName", "Den"}, {"Version", "10.9.1"}};
    jelly.me = Json{{"Name", "ann"}, {"Policy", {{"IsAdministrator", false}}}};
    ServerTimeouts quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};

    SetupServerTest t = test::await(testSetupServerConnection("jellyfin", "127.0.0.2", jelly.baseUrl(), "key", quick));
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.message,
              "Connected to Den v10.9.1 (ann) — Not admin\nAdmin access is recommended for metadata "
              "corrections. Check your server account settings.");
    EXPECT_EQ(t.serverName, QStringLiteral("Den"));

    t = test::await(testSetupServerConnection("jellyfin", "127.0.0.2", jelly.baseUrl(), "wrong", quick));
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(t.message.startsWith("Connection failed — check host, port, and credentials.\n\nIf you are using"));

    struct Case {
        const char* type;
        const char* host;
        const char* token;
        const char* message;
    } cases[] = {
        {"plex", "", "t", "Enter server host and token first"},
        {"emby", "h", " ", "Enter server host and API key first"},
        {"tautulli", "127.0.0.2", "t", "Unknown server type"},
    };
    for (const Case& c : cases) {
        t = test::await(testSetupServerConnection(c.type, c.host, jelly.baseUrl(), c.token, quick));
        EXPECT_FALSE(t.ok) << c.type;
        EXPECT_EQ(t.message, c.message) << c.type;
    }
}

TEST(SetupDiscovery, NothingFoundAndFoundServersHaveTheirTexts)
{
    ServerDiscoveryService::Setup setup;
    setup.subnets = [](bool) { return QStringList(); };
    ServerDiscoveryService none(setup);
    QStringList told;
    SetupDiscovery d = test::await(discoverServersForSetup(none, [&told](QString m) { told << m; }));
    EXPECT_EQ(told.value(0), "Scanning local network...");
    EXPECT_EQ(d.message, "No servers found on the local network.");
    EXPECT_EQ(discoveredServerLabel({"10.0.0.4", 8920, "emby", "https://10.0.0.4:8920"}),
              "Emby — https://10.0.0.4:8920");
}

}  // namespace
}  // namespace pel::servers
