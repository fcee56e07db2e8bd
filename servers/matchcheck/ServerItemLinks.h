// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Addresses of one server item: its page in the server's web application
// and the direct stream of its own file (played without transcoding).

#include "servers/clients/MediaServerConnection.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel::matchcheck {

inline constexpr char kPlexWebApp[] = "https://app.plex.tv";

std::optional<QString> plexWebLink(const QString& machineIdentifier, const QString& itemId);
std::optional<QString> jellyfinWebLink(const QString& baseAddress, const QString& itemId);
QString jellyfinStreamUrl(const QString& baseAddress, const QString& token, const QString& itemId);
// The first media part's key of the item; none on any failure.
QCoro::Task<std::optional<QString>> plexStreamUrl(servers::PlexConnection& connection, QString token, QString itemId);
// "Watch in Plex", "View in Jellyfin", "View in Emby".
QString openOnServerLabel(const QString& serverType);

}  // namespace pel::matchcheck
