// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/actions/PlaylistEntries.h"

#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"

#include <QSet>

namespace pel {

namespace playlist_entries {

// Turns a JSON scalar into text: 42 gives "42" and true gives "true". Null, arrays and objects
// give an empty string, which readPlaylistServerLinks takes as a missing field.
QString textOf(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Must come before the is_number() test, which holds for integers too. Printed as a double,
    // 1234567 would become "1.23457e+06", and very large ids would lose digits.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Accepts the id as a number or as text: 12 and " 12 " both give 12. Text that is not a whole
// number, such as "abc" or an empty string, gives no id.
std::optional<qint64> connectionIdOf(const Json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    bool ok = false;
    const qint64 n = textOf(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace playlist_entries

using namespace playlist_entries;

QList<PlaylistItem> readPlaylistItems(const db::PlaylistRow& row)
{
    const std::optional<Json> json = parseJson(row.itemsJson);
    if (!json || !json->is_array())
        return {};
    QList<PlaylistItem> out;
    for (const Json& e : *json) {
        // One entry that is not an object empties the whole result, whereas
        // readPlaylistServerLinks only skips such an entry.
        if (!e.is_object())
            return {};
        // A field that is missing or of the wrong type keeps its default (kind "episode", id 0, no
        // title), and the entry still counts as an item.
        PlaylistItem item;
        if (e.contains("type") && e["type"].is_string())
            item.kind = textOf(e["type"]);
        if (e.contains("id") && e["id"].is_number_integer())
            item.id = e["id"].get<qint64>();
        if (e.contains("title") && e["title"].is_string())
            item.title = textOf(e["title"]);
        out << item;
    }
    return out;
}

QList<PlaylistServerLink> readPlaylistServerLinks(const db::PlaylistRow& row)
{
    const std::optional<Json> json = parseJson(row.serverLinksJson);
    if (!json || !json->is_array())
        return {};
    QList<PlaylistServerLink> out;
    for (const Json& e : *json) {
        if (!e.is_object() || !e.contains("type") || !e.contains("id"))
            continue;
        PlaylistServerLink link;
        link.type = textOf(e["type"]);
        link.id = textOf(e["id"]);
        // A null, array or object in either field has become empty text by now, so the link is
        // dropped. Numbers are kept as their digits.
        if (link.type.isEmpty() || link.id.isEmpty())
            continue;
        // A link without a readable connection id is still kept, with connectionId unset.
        if (e.contains("connId"))
            link.connectionId = connectionIdOf(e["connId"]);
        out << link;
    }
    return out;
}

// Counterpart of readPlaylistItems. A field added to PlaylistItem needs a line in both, or it is
// lost the next time the playlist is saved.
QString playlistItemsJson(const QList<PlaylistItem>& items)
{
    Json list = Json::array();
    for (const PlaylistItem& item : items) {
        Json e = Json::object();
        e["type"] = toJsonString(item.kind);
        e["id"] = item.id;
        if (item.title)
            e["title"] = toJsonString(*item.title);
        list.push_back(e);
    }
    return QString::fromUtf8(dumpJson(list, -1));
}

QCoro::Task<std::optional<db::PlaylistRow>> PlaylistEntriesService::playlistById(qint64 id)
{
    const QList<db::PlaylistRow> rows = co_await db::playlistRowsById(m_database, id);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front();
}

// Sets the list, its count and the change time together, so the count matches the stored JSON. The
// time comes from the injected clock when there is one.
QCoro::Task<> PlaylistEntriesService::save(db::PlaylistRow row, QList<PlaylistItem> items)
{
    row.itemsJson = playlistItemsJson(items);
    row.itemCount = items.size();
    row.lastModified = m_now ? m_now() : QDateTime::currentDateTime();
    co_await m_database.upsertPlaylist(row);
}

QCoro::Task<> PlaylistEntriesService::addItem(qint64 playlistId, PlaylistItem item)
{
    const std::optional<db::PlaylistRow> row = co_await playlistById(playlistId);
    if (!row)
        co_return;
    QList<PlaylistItem> items = readPlaylistItems(*row);
    items << item;
    co_await save(*row, items);
}

QCoro::Task<int> PlaylistEntriesService::addItems(qint64 playlistId, QList<PlaylistItem> items)
{
    const std::optional<db::PlaylistRow> row = co_await playlistById(playlistId);
    if (!row)
        co_return 0;
    QList<PlaylistItem> all = readPlaylistItems(*row);
    QSet<QString> held;
    for (const PlaylistItem& i : std::as_const(all))
        held.insert(i.key());
    int added = 0;
    for (const PlaylistItem& i : std::as_const(items))
        if (!held.contains(i.key())) {
            // Recording the key here also catches repeats within `items`: adding movie:5 twice to
            // a playlist that holds only movie:3 appends it once and answers 1.
            held.insert(i.key());
            all << i;
            ++added;
        }
    // When everything was there already, nothing is written and lastModified stays as it was.
    if (added > 0)
        co_await save(*row, all);
    co_return added;
}

QString addedToPlaylistNotice(const QString& playlist)
{
    return QStringLiteral("Added to \"") + playlist + u'"';
}

QString addedSeveralToPlaylistNotice(int added, int already, const QString& playlist)
{
    // With 3 added and 2 present this reads: Added 3 to "Name" (2 already there). The bracket is
    // left out when `already` is 0.
    QString text = QStringLiteral("Added ") + QString::number(added) + QStringLiteral(" to \"") + playlist + u'"';
    if (already > 0)
        text += QStringLiteral(" (") + QString::number(already) + QStringLiteral(" already there)");
    return text;
}

QString allAlreadyInPlaylistNotice(int selected, const QString& playlist)
{
    return QStringLiteral("All ") + QString::number(selected) + QStringLiteral(" already in \"") + playlist + u'"';
}

}  // namespace pel
