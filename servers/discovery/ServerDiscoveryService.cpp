// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/discovery/ServerDiscoveryService.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "servers/discovery/DiscoverySettings.h"

#include <QCoro/QCoroAbstractSocket>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <QTcpSocket>

namespace pel::servers {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace server_discovery_service_detail {
// Finds media servers on the local network by trying TCP connections to three ports on hosts 1 to
// 254 of each chosen subnet. discover is the way in: it honours offline mode, gathers the subnets,
// probes in batches and passes what answered to collapseSameHostServers. The kind of server is
// taken from the port number; only a host that answers on both 8096 and 8920 is asked over HTTP.
// Hooks in m_setup can replace the interface list, the subnets and that HTTP question.
const QString kLog = QStringLiteral("ServerDiscoveryService");

struct PortKind {
    int port;
    const char* type;
};
// discover counts its total with a factor of 3, so the length of this table and that factor have
// to change together.
constexpr PortKind kPorts[] = {{32400, "plex"}, {8096, "jellyfin"}, {8920, "emby"}};

// Compared with the start of the interface name, in any letter case. That is why "utun" needs its
// own entry beside "tun", and why "br-" does not catch a name such as "bridge0".
const QStringList& virtualPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("docker"),    QStringLiteral("br-"),     QStringLiteral("veth"),      QStringLiteral("virbr"),
        QStringLiteral("vmnet"),     QStringLiteral("vboxnet"), QStringLiteral("tun"),       QStringLiteral("tap"),
        QStringLiteral("tailscale"), QStringLiteral("zt"),      QStringLiteral("vEthernet"), QStringLiteral("wg"),
        QStringLiteral("utun")};
    return prefixes;
}

int partOf(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // -1 lies outside all the private ranges, so localSubnets drops an address with an unreadable
    // first number.
    return ok ? v : -1;
}
// Whether one of the host's servers answers on the port.
bool answersOn(const QList<DiscoveredServer>& group, int port)
{
    for (const DiscoveredServer& s : group)
        if (s.port == port)
            return true;
    return false;
}

}  // namespace server_discovery_service_detail

using namespace server_discovery_service_detail;

QList<DiscoveryInterface> systemInterfaces()
{
    QList<DiscoveryInterface> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        DiscoveryInterface d;
        d.name = iface.name();
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // The scan counts through the last number of a dotted address, so IPv6 is of no use to
            // it. An interface without IPv4 is still returned, with no addresses.
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            d.addresses.append({ip.toString(), ip.isLoopback(), ip.isLinkLocal()});
        }
        out.append(d);
    }
    return out;
}

QStringList localSubnets(const QList<DiscoveryInterface>& interfaces, bool scanAll)
{
    QStringList out;
    for (const DiscoveryInterface& iface : interfaces) {
        const QString lower = iface.name.toLower();
        bool isVirtual = false;
        for (const QString& prefix : virtualPrefixes())
            isVirtual = isVirtual || lower.startsWith(prefix.toLower());
        if (isVirtual) {
            logLine(kLog, QStringLiteral("skipping virtual iface \"") + iface.name + u'"');
            continue;
        }
        for (const DiscoveryAddress& address : iface.addresses) {
            if (address.loopback || address.linkLocal)
                continue;
            const QStringList parts = address.ip.split(u'.');
            if (parts.size() != 4)
                continue;
            const int a = partOf(parts[0]);
            const int b = partOf(parts[1]);
            // The three private IPv4 ranges: 172.16 to 172.31 pass, while 172.32 is treated as
            // public and skipped.
            const bool isPrivate = a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
            if (!isPrivate)
                continue;
            const QString subnet = parts.mid(0, 3).join(u'.');
            if (!out.contains(subnet))
                out.append(subnet);
        }
        // Checked after all addresses of an interface, so one with two private subnets contributes
        // both. Without scanAll the first interface that yields a subnet wins, which makes the
        // order of the list matter.
        if (!scanAll && !out.isEmpty())
            break;
    }
    return out;
}

ServerDiscoveryService::ServerDiscoveryService(Setup setup) : m_setup(std::move(setup))
{
    // Filled in here so that both hooks can be called without a check; the subnets and preferences
    // may stay unset, and discover tests for them.
    if (!m_setup.interfaces)
        m_setup.interfaces = systemInterfaces;
    if (!m_setup.jellyfinPortType)
        m_setup.jellyfinPortType = [](QString host) { return serverTypeOfJellyfinPort(std::move(host)); };
}

QCoro::Task<std::optional<DiscoveredServer>> ServerDiscoveryService::probeServerPort(QString host, int port,
                                                                                     QString serverType,
                                                                                     std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    // Only the connection is tried and nothing is sent, so whatever listens on the port is
    // reported as the given type.
    const bool connected = co_await qCoro(socket).waitForConnected(timeout);
    // Closes at once and also drops an attempt that is still pending after the timeout.
    socket.abort();
    if (!connected)
        co_return std::nullopt;
    DiscoveredServer found;
    found.host = host;
    found.port = port;
    found.serverType = serverType;
    found.baseUrl =
        port == 8920 ? QStringLiteral("https://%1:8920").arg(host) : QStringLiteral("http://%1:%2").arg(host).arg(port);
    co_return found;
}

QCoro::Task<QString> ServerDiscoveryService::serverTypeOfJellyfinPort(QString host)
{
    try {
        // The host may be anything that listens on this port, so short timeouts, no redirects and
        // a cap of 65536 bytes keep it from holding up the search.
        net::HttpClientOptions options;
        options.timeouts.connect = std::chrono::seconds(2);
        options.timeouts.receive = std::chrono::seconds(3);
        options.maxRedirects = 0;
        net::HttpClient client(std::move(options));
        net::HttpRequest request;
        request.url = QUrl(QStringLiteral("http://%1:8096/System/Info/Public").arg(host));
        request.maxBodyBytes = 64 * 1024;
        const net::HttpResponse response = co_await client.send(std::move(request));
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString body = decoder.decode(response.body);
        // Jellyfin is the fallback for text that is not UTF-8, for a failed request and for a body
        // without "Emby"; only that word, in this spelling, gives the other answer.
        if (decoder.hasError())
            co_return QStringLiteral("jellyfin");
        if (body.contains(QLatin1String("Emby")))
            co_return QStringLiteral("emby");
    } catch (...) {
    }
    co_return QStringLiteral("jellyfin");
}

QCoro::Task<QList<DiscoveredServer>> ServerDiscoveryService::collapseSameHostServers(QList<DiscoveredServer> servers)
{
    // Keeps the hosts in the order they were found, which the hash does not.
    QStringList hosts;
    QHash<QString, QList<DiscoveredServer>> groups;
    for (const DiscoveredServer& s : servers) {
        if (!groups.contains(s.host))
            hosts.append(s.host);
        groups[s.host].append(s);
    }
    QList<DiscoveredServer> out;
    for (const QString& host : hosts) {
        const QList<DiscoveredServer> group = groups.value(host);
        // Both ports open are taken as one server that would otherwise be listed twice. A host
        // with 32400, 8096 and 8920 that is judged to be Jellyfin gives the 8096 entry and then
        // the 32400 one. The entry kept already carries the right type, as the probe took it from
        // the port.
        if (group.size() > 1 && answersOn(group, 8096) && answersOn(group, 8920)) {
            const QString type = co_await m_setup.jellyfinPortType(host);
            const int kept = type == QLatin1String("emby") ? 8920 : 8096;
            for (const DiscoveredServer& s : group)
                if (s.port == kept)
                    out.append(s);
            for (const DiscoveredServer& s : group)
                if (s.port != 8096 && s.port != 8920)
                    out.append(s);
        } else {
            out.append(group);
        }
    }
    co_return out;
}

QCoro::Task<QList<DiscoveredServer>> ServerDiscoveryService::discover(std::function<void(int done, int total)> progress)
{
    if (m_setup.preferences) {
        const std::optional<bool> online = storedOnlineMode(*m_setup.preferences);
        // Only a stored "off" stops the search; a setting that was never stored lets it run.
        if (online && !*online) {
            logLine(kLog, QStringLiteral("skipped — offline mode"));
            co_return QList<DiscoveredServer>();
        }
    }
    const bool scanAll = m_setup.preferences ? DiscoverySettings::scanAllInterfaces.read(*m_setup.preferences) : false;
    // A subnets hook is final: even an empty answer from it does not fall back to the interfaces.
    QStringList subnets = m_setup.subnets ? m_setup.subnets(scanAll) : QStringList();
    if (!m_setup.subnets) {
        try {
            subnets = localSubnets(m_setup.interfaces(), scanAll);
        } catch (...) {
            // The list stays empty after a failure, so the search ends at the next check instead
            // of throwing.
            logLine(kLog, QStringLiteral("interface detection failed: ") + errorText(std::current_exception()));
        }
    }
    if (subnets.isEmpty()) {
        logLine(kLog, QStringLiteral("no local subnets detected"));
        co_return QList<DiscoveredServer>();
    }
    if (subnets.size() > 4) {
        logLine(kLog, QStringLiteral("capping subnet list from %1 to 4 to bound the scan. Pass a specific subnet to "
                                     "override.")
                          .arg(subnets.size()));
        subnets = subnets.mid(0, 4);
    }
    // One subnet makes 762 probes, and the cap of four keeps the total at 3048 or less.
    const int total = int(subnets.size()) * 254 * 3;
    int done = 0;
    QList<DiscoveredServer> found;
    for (const QString& subnet : std::as_const(subnets)) {
        // Twenty hosts at a time means at most 60 open sockets. The thirteenth and last batch
        // starts at 241 and covers 14 hosts, or 42 probes.
        for (int first = 1; first <= 254; first += 20) {
            const int last = std::min(254, first + 19);
            std::vector<QCoro::Task<std::optional<DiscoveredServer>>> probes;
            for (int host = first; host <= last; ++host)
                for (const PortKind& p : kPorts) {
                    ++m_probes;
                    // A QCoro task starts running when it is created, so the probes of a batch
                    // overlap and the batch takes about as long as its slowest probe.
                    probes.push_back(probeServerPort(subnet + u'.' + QString::number(host), p.port,
                                                     QString::fromLatin1(p.type), m_setup.probeTimeout));
                }
            // Awaiting in the order of creation keeps the results sorted by host and then by port,
            // whichever probe finishes first.
            for (auto& probe : probes) {
                const std::optional<DiscoveredServer> server = co_await std::move(probe);
                if (server)
                    found.append(*server);
            }
            // Counts probes that failed as well, so done reaches total after the last batch.
            done += int(probes.size());
            if (progress)
                progress(done, total);
        }
    }
    QList<DiscoveredServer> servers = co_await collapseSameHostServers(found);
    logLine(kLog, QStringLiteral("found %1 server(s)").arg(servers.size()));
    co_return servers;
}

}  // namespace pel::servers
