// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/health/SavedServerMatches.h"

#include "database/access/AppDatabase.h"
#include "servers/health/ServerConnectionService.h"

namespace pel::servers {

QCoro::Task<std::map<QString, std::unique_ptr<MediaServerConnection>>> connectionsByServerType(
    ServerConnectionService& service)
{
    std::map<QString, std::unique_ptr<MediaServerConnection>> out;
    const QList<db::ServerConnectionRow> rows = co_await service.database().allServerConnections();
    for (const db::ServerConnectionRow& row : rows) {
        if (row.serverType != QStringLiteral("plex") && row.serverType != QStringLiteral("jellyfin") &&
            row.serverType != QStringLiteral("emby"))
            continue;
        std::unique_ptr<MediaServerConnection> client = co_await service.createServerConnection(row);
        if (client)
            out[row.serverType] = std::move(client);
    }
    co_return out;
}

QCoro::Task<std::optional<bool>> SavedServerMatchClients::fixMatch(QString serverType, QString itemId,
                                                                   QString mediaType, QString title,
                                                                   std::optional<qint64> tmdbId,
                                                                   std::optional<qint64> tvdbId)
{
    std::map<QString, std::unique_ptr<MediaServerConnection>> clients = co_await connectionsByServerType(m_service);
    const auto it = clients.find(serverType);
    if (it == clients.end())
        co_return std::nullopt;
    const bool accepted = co_await it->second->fixMatch(itemId, mediaType, title, tmdbId, tvdbId);
    co_return accepted;
}

}  // namespace pel::servers
