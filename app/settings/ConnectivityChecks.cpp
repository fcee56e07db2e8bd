// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ConnectivityChecks.h"

#include "core/secure/SecureStore.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataProxyClient.h"
#include "servers/clients/MediaServerConnection.h"

namespace pel {

// Builds the list of connectivity checks and supplies the probes they run. buildSelfTestChecks
// awaits the saved connections, wraps each in a closure over probeMediaServer and, when online,
// adds one over probeOnlineLookup; no probe runs until its closure is called. A probe answers
// false for a missing token, client or result. The secure store travels as a raw pointer, so it
// must outlive the checks.
QCoro::Task<bool> probeMediaServer(db::ServerConnectionRow connection, SecureStore* secureStore)
{
    const QString tokenKey = connection.tokenKey.value_or(QString());
    if (tokenKey.isEmpty() || !secureStore)
        co_return false;
    const SecureResult token = co_await secureStore->read(tokenKey);
    if (!token.ok() || token.value.isEmpty())
        co_return false;
    const QString& type = connection.serverType;
    // The self-test speaks for the three media servers only.
    if (type != QLatin1String("plex") && type != QLatin1String("jellyfin") && type != QLatin1String("emby"))
        co_return false;
    servers::ServerConnectionSettings settings;
    settings.allowSelfSignedCert = connection.allowSelfSignedCert;
    settings.pinnedCertSha256 = connection.pinnedCertSha256;
    const std::unique_ptr<servers::MediaServerConnection> client =
        servers::makeServerConnection(type, connection.url, token.value, settings);
    if (!client)
        co_return false;
    const bool reachable = co_await client->testConnection();
    co_return reachable;
}

QCoro::Task<bool> probeOnlineLookup(MetadataProxyClient* client)
{
    if (!client)
        co_return false;
    // An empty answer counts as failure, even if the service itself responded.
    const JsonList found = co_await client->searchSeries(QStringLiteral("world"));
    co_return !found.isEmpty();
}

QCoro::Task<SelfTestChecks> buildSelfTestChecks(SelfTestSources sources)
{
    SelfTestChecks checks;
    // Without an onlineMode function the program counts as online, so the lookup check is added.
    checks.online = sources.onlineMode ? sources.onlineMode() : true;
    if (!sources.database)
        throw PelError(QStringLiteral("the library database is not open"));
    const QList<db::ServerConnectionRow> saved = co_await sources.database->allServerConnections();
    SecureStore* store = sources.secureStore;
    // Each closure holds its own copy of the row, because `saved` is gone when the check runs.
    // probeMediaServer takes the row by value, so the coroutine keeps it across its awaits too.
    for (const db::ServerConnectionRow& row : saved)
        checks.servers.append(SelfTestCheck{selfTestServerLabel(row.serverType, row.name),
                                            [row, store] { return probeMediaServer(row, store); }});
    if (checks.online) {
        const std::function<MetadataProxyClient*()> pick = sources.metadataClient;
        // Finding no client throws inside the probe, which counts as unreachable.
        checks.lookup = SelfTestCheck{QStringLiteral("Online lookup"),
                                      [pick] { return probeOnlineLookup(pick ? pick() : nullptr); }};
    }
    co_return checks;
}

}  // namespace pel
