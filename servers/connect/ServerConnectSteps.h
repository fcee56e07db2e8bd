// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a user meets when first connecting a media server: the four server
// kinds with their texts, what a connect form hands on, and the setup
// wizard's connection test and network search with their messages. Nothing
// here stores anything; the callers save through ServerConnectionService.

#include "servers/clients/MediaServerConnection.h"
#include "servers/discovery/ServerDiscoveryService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel::servers {

struct ServerTypeChoice {
    QString id;  // "plex", "jellyfin", "emby", "tautulli"
    QString label;
    QString tokenLabel;
    QString addressPlaceholder;
    QString helpText;
};

// Plex, Jellyfin, Emby, Tautulli, in that order.
const QList<ServerTypeChoice>& serverTypeChoices();
// The choice of that id; none for any other text.
const ServerTypeChoice* serverTypeChoice(const QString& id);

// What the connect form hands to its submit callback (all trimmed; the label
// is the kind's own when the field was left empty).
struct ServerConnectEntry {
    QString typeId;
    QString label;
    QString url;
    QString token;
};

struct SetupServerTest {
    bool ok = false;
    QString message;
    // The server's own name when it told it (for an empty name field).
    std::optional<QString> serverName;
};

// The setup step's "Test connection": `host` is the step's tidied host
// field, `address` the URL built from its fields. Clients are built from the
// address and token alone, with the system's certificate check.
QCoro::Task<SetupServerTest> testSetupServerConnection(QString serverType, QString host, QString address, QString token,
                                                       ServerTimeouts timeouts = {});

struct SetupDiscovery {
    QList<DiscoveredServer> servers;
    QString message;
};

// The setup step's network search; `message` gets each interim text
// ("Scanning local network...", "Scanning... (<done>/<total>)") and the
// result carries the last one.
QCoro::Task<SetupDiscovery> discoverServersForSetup(ServerDiscoveryService& discovery,
                                                    std::function<void(QString message)> message);
// "<kind label> — <base address>", as the step lists a found server.
QString discoveredServerLabel(const DiscoveredServer& server);

}  // namespace pel::servers
