// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Playlists and their copies on media servers: the local edits of the
// Playlists tab, and the push of one playlist to one Plex, Jellyfin or Emby
// server, which finds each item's file there, creates the server playlist
// on the first push and refills it on every later one, and records on the
// playlist row which server playlist belongs to which saved connection.
// Runs on the interface thread; the requests of one push go one at a time.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::net {
class HttpClient;
}

namespace pel::servers {

class ServerConnectionService;

struct PushTarget {
    QString serverType;
    QString url;
    QString token;
    qint64 connId = 0;
    QString userId;  // Jellyfin and Emby: who owns the playlist; empty when none was found
    bool allowSelfSignedCert = false;
    std::optional<QString> pinnedCertSha256;
};

struct PlaylistPushResult {
    bool ok = false;
    std::optional<QString> message;
};

// The first administrator's "Id" of a "/Users" answer, else the first user's.
std::optional<QString> pickOwningUserId(const Json& users);
// Every byte but letters, digits and - _ . ! ~ * ' ( ) percent-encoded.
QString encodeUriComponent(const QString& text);
// "Plex" for "plex" and so on; any other text unchanged.
QString playlistServerLabel(const QString& serverType);

class PlaylistService {
public:
    // One element of `items_json`.
    struct Item {
        QString type = QStringLiteral("episode");  // "episode", "movie" or "media"
        qint64 id = 0;
        std::optional<QString> title;
        bool operator==(const Item&) const = default;
    };
    // One element of `server_links_json`.
    struct Link {
        std::optional<qint64> connId;
        QString type;
        QString id;
        bool operator==(const Link&) const = default;
    };

    PlaylistService(db::AppDatabase& database, ServerConnectionService& servers, std::function<bool()> onlineMode = {},
                    std::function<QDateTime()> now = {});

    const std::optional<QString>& lastError() const { return m_lastError; }

    // The reading and writing forms of the two JSON columns.
    static QList<Item> readItems(const QString& itemsJson);  // any bad element: none at all
    static QString itemsJson(const QList<Item>& items);
    static QList<Link> readLinks(const QString& linksJson);
    static QString linksJson(const QList<Link>& links);

    static std::optional<Link> findServerLink(const db::PlaylistRow& playlist, qint64 connId,
                                              const QString& serverType);
    static void recordServerLink(db::PlaylistRow& playlist, qint64 connId, const QString& serverPlaylistId,
                                 const QString& serverType);
    static QStringList syncedServerKinds(const db::PlaylistRow& playlist);
    static QString syncedToSuffix(const db::PlaylistRow& playlist, const QString& prefix);

    QCoro::Task<std::optional<QString>> localPathOf(Item item);
    QCoro::Task<QStringList> localPathsOf(QList<Item> items);
    QCoro::Task<std::function<QString(const QString&)>> pathMapperFor(qint64 connId);
    QCoro::Task<QList<PushTarget>> listPushTargets();

    QCoro::Task<bool> pushToServer(db::PlaylistRow playlist, PushTarget target);
    QCoro::Task<bool> pushToPlex(db::PlaylistRow playlist, PushTarget target);
    QCoro::Task<bool> pushToJellyfinOrEmby(db::PlaylistRow playlist, PushTarget target);

    // The local edits; the two item edits read the row again and do nothing when it is gone.
    QCoro::Task<db::PlaylistRow> createPlaylist(QString kind, QString name);
    QCoro::Task<> deletePlaylist(qint64 playlistId);
    QCoro::Task<> movePlaylistItem(qint64 playlistId, int oldIndex, int newIndex);
    QCoro::Task<> removePlaylistItem(qint64 playlistId, int index);
    QCoro::Task<std::optional<db::PlaylistRow>> playlistById(qint64 id);

    // A client as the media-server clients are built (headers, time-outs, certificate rules).
    struct PushClient;

private:
    QCoro::Task<> save(db::PlaylistRow row);
    QDateTime now() const;
    db::AppDatabase& m_database;
    ServerConnectionService& m_servers;
    std::function<bool()> m_onlineMode;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_lastError;
};

// The entry the Playlists tab calls: every failure of the checks and of the
// push is a result with a message for the user.
QCoro::Task<PlaylistPushResult> pushPlaylist(db::AppDatabase& database, ServerConnectionService& servers,
                                             std::function<bool()> onlineMode, qint64 playlistId, QString serverType,
                                             qint64 connectionId);

}  // namespace pel::servers
