// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The films and episodes a playlist row holds (its items_json) and its links
// to copies on media servers (server_links_json), read leniently and written
// in their fixed key order; adding library items to a playlist.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct PlaylistItem {
    QString kind = QStringLiteral("episode");  // "movie" or "episode"
    qint64 id = 0;
    std::optional<QString> title;
    // An item's identity within a playlist: kind + ":" + id.
    QString key() const { return kind + u':' + QString::number(id); }
};

struct PlaylistServerLink {
    std::optional<qint64> connectionId;
    QString type;
    QString id;
};

// Anything but a list of objects reads as no items.
QList<PlaylistItem> readPlaylistItems(const db::PlaylistRow& row);
QList<PlaylistServerLink> readPlaylistServerLinks(const db::PlaylistRow& row);
QString playlistItemsJson(const QList<PlaylistItem>& items);

class PlaylistEntriesService {
public:
    explicit PlaylistEntriesService(db::AppDatabase& database, std::function<QDateTime()> now = {})
        : m_database(database), m_now(std::move(now))
    {}
    // Appends the item (also when it is there already); nothing when the
    // playlist is gone.
    QCoro::Task<> addItem(qint64 playlistId, PlaylistItem item);
    // Appends the items the playlist does not hold yet; answers how many.
    QCoro::Task<int> addItems(qint64 playlistId, QList<PlaylistItem> items);

private:
    QCoro::Task<std::optional<db::PlaylistRow>> playlistById(qint64 id);
    QCoro::Task<> save(db::PlaylistRow row, QList<PlaylistItem> items);

    db::AppDatabase& m_database;
    std::function<QDateTime()> m_now;
};

// The notices of adding to a playlist.
QString addedToPlaylistNotice(const QString& playlist);
QString addedSeveralToPlaylistNotice(int added, int already, const QString& playlist);
QString allAlreadyInPlaylistNotice(int selected, const QString& playlist);

}  // namespace pel
