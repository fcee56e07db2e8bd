// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/connect/ServerConnectSteps.h"

#include "core/net/HttpTransportError.h"
#include "core/types/PelError.h"

namespace pel::servers {

namespace {
// Supplies the texts and steps for first connecting a media server. A fixed table describes each
// server kind, and both the lookup by id and the label of a found server read from it. The
// connection test builds a temporary client, checks that it gets through and then asks for the
// server's details; the network search drives the discovery service. Both catch what is thrown
// while they work and return a struct whose message can be shown as it is.
const QString kSetupTunnelAdvice = QStringLiteral(
    "\n\nIf you are using a VPN, Tailscale, or other network tunnel, try disabling it temporarily to ensure proper "
    "local routing.");
}

const QList<ServerTypeChoice>& serverTypeChoices()
{
    // Built on the first call and kept, unchanged, until the program ends, which is why
    // serverTypeChoice may hand out pointers into it.
    static const QList<ServerTypeChoice> choices{
        {QStringLiteral("plex"), QStringLiteral("Plex"), QStringLiteral("X-Plex-Token"),
         QStringLiteral("http://192.168.1.10:32400"),
         QStringLiteral("In Plex Web: any media item → ⋯ → Get Info → View XML → the URL's `?X-Plex-Token=...` "
                        "query string is the token.")},
        {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin"), QStringLiteral("API key"),
         QStringLiteral("http://192.168.1.10:8096"),
         QStringLiteral("Jellyfin web → Dashboard → API Keys → \"+\" → name it \"PEL\" → copy the generated key.")},
        {QStringLiteral("emby"), QStringLiteral("Emby"), QStringLiteral("API key"),
         QStringLiteral("http://192.168.1.10:8096"),
         QStringLiteral("Emby web → Settings → Advanced → API Keys → \"New API Key\" → name it \"PEL\" → copy the "
                        "generated key.")},
        {QStringLiteral("tautulli"), QStringLiteral("Tautulli"), QStringLiteral("API key"),
         QStringLiteral("http://192.168.1.10:8181"),
         QStringLiteral("Tautulli web → Settings → Web Interface → API → reveal and copy the API key. Tautulli "
                        "watches your Plex server, so you usually want both connected.")},
    };
    return choices;
}

const ServerTypeChoice* serverTypeChoice(const QString& id)
{
    for (const ServerTypeChoice& c : serverTypeChoices())
        if (c.id == id)
            return &c;
    return nullptr;
}

QCoro::Task<SetupServerTest> testSetupServerConnection(QString serverType, QString host, QString address, QString token,
                                                       ServerTimeouts timeouts)
{
    SetupServerTest out;
    // Trimmed before anything else, as the empty check, the client and the masking in the catch
    // block must all see the same text.
    token = token.trimmed();
    if (host.trimmed().isEmpty() || token.isEmpty()) {
        out.message = QStringLiteral("Enter server host and ") +
                      (serverType == QLatin1String("plex") ? QStringLiteral("token") : QStringLiteral("API key")) +
                      QStringLiteral(" first");
        co_return out;
    }
    try {
        ServerConnectionSettings settings;
        settings.timeouts = timeouts;
        std::unique_ptr<MediaServerConnection> client;
        // Tautulli is in the table of choices but is not built here, so it gets the same answer as
        // an unknown type.
        if (serverType == QLatin1String("plex") || serverType == QLatin1String("jellyfin") ||
            serverType == QLatin1String("emby"))
            client = makeServerConnection(serverType, address, token, settings);
        if (!client) {
            out.message = QStringLiteral("Unknown server type");
            co_return out;
        }
        const bool reached = co_await client->testConnection();
        if (!reached) {
            out.message = QStringLiteral("Connection failed — check host, port, and credentials.") + kSetupTunnelAdvice;
            co_return out;
        }
        const std::optional<MediaServerInfo> info = co_await client->getServerInfo();
        // Getting through counts as success even if the server tells nothing about itself;
        // serverName then stays unset.
        out.ok = true;
        if (!info) {
            out.message = QStringLiteral("Connected, but could not read server info");
            co_return out;
        }
        // With every detail present the text reads "Connected to Attic v2.1 (viewer) — Admin"; an
        // absent or empty version or user name is left out together with its punctuation.
        QString message = QStringLiteral("Connected to ") + info->serverName;
        if (info->version && !info->version->isEmpty())
            message += QStringLiteral(" v") + *info->version;
        if (info->userName && !info->userName->isEmpty())
            message += QStringLiteral(" (") + *info->userName + u')';
        message += QStringLiteral(" — ") + (info->isAdmin ? QStringLiteral("Admin") : QStringLiteral("Not admin"));
        if (!info->isAdmin)
            message += QStringLiteral(
                "\nAdmin access is recommended for metadata corrections. Check your server account settings.");
        out.message = message;
        out.serverName = info->serverName;
    } catch (...) {
        QString error = net::redactUrlsInText(errorText(std::current_exception()));
        // Masks the token wherever it stands outside an address. It cannot be empty here, as the
        // check at the top has returned by then; replacing an empty string would put the mask
        // between all the characters.
        error.replace(token, QStringLiteral("***"));
        // ok is set before the message is put together, so it is taken back here lest a late
        // exception show as a success.
        out.ok = false;
        out.serverName.reset();
        out.message = QStringLiteral("Connection error: ") + error + kSetupTunnelAdvice;
    }
    co_return out;
}

QCoro::Task<SetupDiscovery> discoverServersForSetup(ServerDiscoveryService& discovery,
                                                    std::function<void(QString message)> message)
{
    SetupDiscovery out;
    // Captures by reference, which holds because both objects live in this coroutine's frame for
    // as long as the search runs. The text is stored before it is moved into the callback, and an
    // empty callback is skipped.
    const std::function<void(QString)> tell = [&message, &out](QString text) {
        out.message = text;
        if (message)
            message(std::move(text));
    };
    tell(QStringLiteral("Scanning local network..."));
    try {
        const std::function<void(int, int)> progress = [tell](int done, int total) {
            tell(QStringLiteral("Scanning... (%1/%2)").arg(done).arg(total));
        };
        out.servers = co_await discovery.discover(progress);
        // The closing text goes into the result alone and not through the callback, so the caller
        // has to show it from there.
        out.message = out.servers.isEmpty() ? QStringLiteral("No servers found on the local network.")
                                            : QStringLiteral("Found %1 server(s):").arg(out.servers.size());
    } catch (...) {
        out.servers.clear();
        out.message = QStringLiteral("Discovery failed: ") + errorText(std::current_exception());
    }
    co_return out;
}

QString discoveredServerLabel(const DiscoveredServer& server)
{
    const ServerTypeChoice* choice = serverTypeChoice(server.serverType);
    // A type that is not in the table is shown by its raw id instead of a label.
    return (choice ? choice->label : server.serverType) + QStringLiteral(" — ") + server.baseUrl;
}

}  // namespace pel::servers
