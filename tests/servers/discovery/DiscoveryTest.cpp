// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "servers/discovery/ServerDiscoveryService.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

DiscoveryInterface iface(const char* name, std::initializer_list<const char*> ips)
{
    DiscoveryInterface d{QString::fromLatin1(name), {}};
    for (const char* ip : ips) {
        const QString text = QString::fromLatin1(ip);
        d.addresses.append({text, text.startsWith("127."), text.startsWith("169.254.")});
    }
    return d;
}

TEST(LocalSubnets, InterfaceRules)
{
    struct Case {
        QList<DiscoveryInterface> interfaces;
        bool scanAll;
        QStringList expected;
    };
    const Case cases[] = {
        {{iface("eth0", {"192.168.1.20"}), iface("wlan0", {"10.0.0.5"})}, false, {"192.168.1"}},
        {{iface("eth0", {"192.168.1.20"}), iface("wlan0", {"10.0.0.5"})}, true, {"192.168.1", "10.0.0"}},
        {{iface("docker0", {"172.17.0.1"}), iface("br-1a2b", {"172.18.0.1"}), iface("wg0", {"10.8.0.1"}),
          iface("VETHERNET (WSL)", {"172.20.0.1"}), iface("eth1", {"172.31.255.1"})},
         false,
         {"172.31.255"}},
        {{iface("lo", {"127.0.0.1"}), iface("eth0", {"172.15.0.3", "169.254.3.4", "8.8.8.8", "10.1.2"})}, true, {}},
        {{iface("lo", {"127.0.0.1"}), iface("eth0", {"192.168.0.2", "192.168.0.3", "10.0.0.9"})},
         false,
         {"192.168.0", "10.0.0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localSubnets(c.interfaces, c.scanAll), c.expected);
}

TEST(Discovery, OfflineOpensNoSocketAndSubnetsAreCapped)
{
    MemoryPreferences prefs;
    prefs.values.insert("use_online_mode", false);
    ServerDiscoveryService::Setup setup;
    setup.preferences = &prefs;
    setup.interfaces = [] { return QList<DiscoveryInterface>{iface("eth0", {"192.168.1.2"})}; };
    ServerDiscoveryService offline(setup);
    LogCapture log;
    EXPECT_TRUE(test::await(offline.discover({})).isEmpty());
    EXPECT_EQ(offline.probesStarted(), 0);
    EXPECT_TRUE(log.contains("ServerDiscoveryService: skipped — offline mode"));

    prefs.values.insert("use_online_mode", true);
    setup.interfaces = [] { return QList<DiscoveryInterface>{iface("eth0", {"172.16.0.2"})}; };
    setup.subnets = [](bool) { return QStringList{"127.0.80", "127.0.81", "127.0.82", "127.0.83", "127.0.84"}; };
    setup.probeTimeout = std::chrono::milliseconds(100);
    ServerDiscoveryService capped(setup);
    int last = 0;
    test::await(capped.discover([&](int done, int total) {
        EXPECT_EQ(total, 4 * 762);
        last = done;
    }));
    EXPECT_EQ(last, 4 * 762);
    EXPECT_TRUE(log.contains("capping subnet list from 5 to 4"));
}

TEST(Discovery, LoopbackScanFindsListenersWithProgressPerBatch)
{
    const QString host = QStringLiteral("127.0.77.9");
    QList<std::shared_ptr<QTcpServer>> listeners;
    for (int port : {32400, 8096, 8920}) {
        auto server = std::make_shared<QTcpServer>();
        if (!server->listen(QHostAddress(host), quint16(port)))
            GTEST_SKIP() << "port " << port << " is taken";
        listeners.append(server);
    }
    ServerDiscoveryService::Setup setup;
    setup.subnets = [](bool) { return QStringList{"127.0.77"}; };
    setup.probeTimeout = std::chrono::milliseconds(200);
    QStringList asked;
    setup.jellyfinPortType = [&asked](QString h) -> QCoro::Task<QString> {
        asked << h;
        co_return QStringLiteral("emby");
    };
    ServerDiscoveryService service(setup);
    QList<std::pair<int, int>> progress;
    const QList<DiscoveredServer> found = test::await(service.discover([&](int done, int total) {
        progress.append({done, total});
    }));
    ASSERT_EQ(progress.size(), 13);
    EXPECT_EQ(progress.first(), std::make_pair(60, 762));
    EXPECT_EQ(progress.last(), std::make_pair(762, 762));
    EXPECT_EQ(asked, QStringList{host});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], (DiscoveredServer{host, 8920, "emby", "https://127.0.77.9:8920"}));
    EXPECT_EQ(found[1], (DiscoveredServer{host, 32400, "plex", "http://127.0.77.9:32400"}));
}

TEST(Discovery, SameHostCollapse)
{
    ServerDiscoveryService::Setup setup;
    setup.jellyfinPortType = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("jellyfin"); };
    ServerDiscoveryService service(setup);
    const DiscoveredServer plex{"10.0.0.2", 32400, "plex", "http://10.0.0.2:32400"};
    const DiscoveredServer jf{"10.0.0.2", 8096, "jellyfin", "http://10.0.0.2:8096"};
    const DiscoveredServer emby{"10.0.0.2", 8920, "emby", "https://10.0.0.2:8920"};
    const DiscoveredServer other{"10.0.0.3", 8096, "jellyfin", "http://10.0.0.3:8096"};
    EXPECT_EQ(test::await(service.collapseSameHostServers({plex, jf, emby, other})),
              (QList<DiscoveredServer>{jf, plex, other}));
    EXPECT_EQ(test::await(service.collapseSameHostServers({plex, jf})), (QList<DiscoveredServer>{plex, jf}));
}

}  // namespace
}  // namespace pel::servers
