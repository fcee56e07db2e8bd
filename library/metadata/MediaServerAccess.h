// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The narrow view of a saved media-server connection that identification and
// poster art need. The server clients plug in through a ConnectionFactory.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

struct ServerLibraryInfo {
    QString id;
    QString name;
    QString type;
};

struct ServerItemInfo {
    QString filePath;
    std::optional<QString> title;
    QString type;  // "TV" for shows, seasons and episodes; "Movie" otherwise
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;      // the item's own id (an episode's own for episodes)
    std::optional<qint64> showTvdbId;  // the series' id, for "TV" items
};

class MediaServerSource {
public:
    virtual ~MediaServerSource() = default;
    virtual QCoro::Task<QList<ServerLibraryInfo>> getLibraries() = 0;
    virtual QCoro::Task<QList<ServerItemInfo>> getLibraryItems(QString libraryId) = 0;
    // The bytes, or nothing on any failure; an address not starting with
    // "http" is relative to the server's base address.
    virtual QCoro::Task<std::optional<QByteArray>> downloadBytes(QString address) = 0;
};

// What a saved connection row gives a client.
struct ServerConnectionSpec {
    qint64 rowId = 0;
    QString type;  // "plex", "jellyfin", "emby", "tautulli"
    QString url;
    QString token;
    bool allowSelfSigned = false;
    std::optional<QString> pinnedSha256;
};

// A connection for the saved server's details; none for a type without a client.
using ConnectionFactory = std::function<std::unique_ptr<MediaServerSource>(const ServerConnectionSpec& spec)>;

}  // namespace pel
