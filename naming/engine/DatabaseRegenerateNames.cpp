// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/DatabaseRegenerateNames.h"

#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/engine/DatabaseChosenNames.h"

#include <functional>

namespace pel {
namespace db_regenerate_detail {

// Carries rename-queue rows from the database to the naming planner and back. loadQueueItems turns
// each stored row into a plain item through fromRecord, the planner works on those items in
// memory, and putMediaItem lays a changed item over its stored row with applyItem. Folder, marker
// and name decisions are forwarded unchanged, so no naming rule lives here. The database, the
// chosen names and the planner are held as references and must outlive this object and its running
// coroutines.
std::optional<int> toInt(const std::optional<qint64>& v)
{
    if (!v)
        return std::nullopt;
    // The cast narrows 64 bits to int, so stored season, episode and part numbers have to fit an
    // int.
    return int(*v);
}

// A missing number becomes an explicit null slot, not an untouched one: clearing an item's season
// is meant to clear the column too.
db::ColumnSlot<qint64> toSlot(const std::optional<int>& v)
{
    if (!v)
        return db::ColumnSlot<qint64>::null();
    return db::ColumnSlot<qint64>(qint64(*v));
}

}  // namespace db_regenerate_detail

// A NULL in either JSON column turns into an empty string here, so the item can no longer tell
// NULL from "". Both write paths make up for this by skipping empty texts. Columns not copied here
// are unknown to the item, so an item alone can't rebuild a full row.
QueueNamingItem DatabaseRegenerateNamesServices::fromRecord(const db::MediaItem& r)
{
    using namespace db_regenerate_detail;
    QueueNamingItem item;
    item.id = r.id;
    item.originalPath = r.originalPath;
    item.fileName = r.fileName;
    item.extension = r.extension;
    item.type = r.type;
    item.status = r.status;
    item.newName = r.newName;
    item.destinationPath = r.destinationPath;
    item.season = toInt(r.season);
    item.episode = toInt(r.episode);
    item.episodeEnd = toInt(r.episodeEnd);
    item.part = toInt(r.part);
    item.episodeTitle = r.episodeTitle;
    item.candidatesJson = r.candidatesJson.value_or(QString());
    item.customNameApplied = r.customNameApplied;
    item.namePartsJson = r.namePartsJson.value_or(QString());
    item.tmdbId = r.tmdbId;
    item.tvdbId = r.tvdbId;
    return item;
}

// The row's id is not part of the result, so the caller has to say which row it is for. tmdbId and
// tvdbId are left out as well: they travel from row to item but not back. An item without an
// episode writes NULL to that column.
db::MediaItemsCompanion DatabaseRegenerateNamesServices::toCompanion(const QueueNamingItem& item)
{
    using namespace db_regenerate_detail;
    db::MediaItemsCompanion c;
    c.originalPath = item.originalPath;
    c.fileName = item.fileName;
    c.extension = item.extension;
    c.type = item.type;
    c.status = item.status;
    c.newName = item.newName;
    c.destinationPath = item.destinationPath;
    c.season = toSlot(item.season);
    c.episode = toSlot(item.episode);
    c.episodeEnd = toSlot(item.episodeEnd);
    c.part = toSlot(item.part);
    c.episodeTitle = item.episodeTitle;
    c.customNameApplied = item.customNameApplied;
    // The item holds these two as plain texts; an empty one leaves the stored
    // value (or the column's default) alone rather than turning NULL into "".
    if (!item.candidatesJson.isEmpty())
        c.candidatesJson = item.candidatesJson;
    if (!item.namePartsJson.isEmpty())
        c.namePartsJson = item.namePartsJson;
    return c;
}

// Items keep the order the query returns, and an empty queue gives an empty list.
QCoro::Task<QList<QueueNamingItem>> DatabaseRegenerateNamesServices::loadQueueItems()
{
    const QList<db::MediaItem> records = co_await db::renameQueueInOrder(m_database);
    QList<QueueNamingItem> items;
    items.reserve(records.size());
    for (const db::MediaItem& r : records)
        items.append(fromRecord(r));
    co_return items;
}

// The label is taken by value because a coroutine may resume after the caller's string is gone. An
// empty optional is passed on as it is, leaving the caller to choose the fallback.
QCoro::Task<std::optional<ChosenNames>> DatabaseRegenerateNamesServices::readChosenNames(QString label)
{
    std::optional<ChosenNames> names = co_await m_chosenNames.readOrNull(label);
    co_return names;
}

ParsedEpisodeName DatabaseRegenerateNamesServices::parseEpisodeName(const QString& fileName,
                                                                    const QString& originalPath) const
{
    return parseEpisodeNameForNaming(fileName, originalPath);
}

bool DatabaseRegenerateNamesServices::hasEpisodeMarker(const QString& episodeTitle, const QString& showName) const
{
    return m_planner.hasEpisodeMarker(episodeTitle, showName);
}

QString DatabaseRegenerateNamesServices::tvDestinationFolder(const QString& showName, const QString& format,
                                                             const QString& layoutsKey, std::optional<int> season) const
{
    return m_planner.tvDestinationFolder(showName, format, layoutsKey, season);
}

QString DatabaseRegenerateNamesServices::movieDestinationFolder(const QString& title, const QString& format,
                                                                const QString& layoutsKey,
                                                                const std::optional<QString>& folderYear,
                                                                const std::optional<QString>& filmYear,
                                                                const std::optional<QString>& genre) const
{
    return m_planner.movieDestinationFolder(title, format, layoutsKey, folderYear, filmYear, genre);
}

// The planner gets the item by reference and may rewrite it in place. Nothing reaches the table
// until the item is given to putMediaItem.
bool DatabaseRegenerateNamesServices::regenerateName(QueueNamingItem& item, const ChosenNames& chosen,
                                                     const NameFormatOptions& options, bool force) const
{
    return m_planner.regenerateName(item, chosen, options, force);
}

bool DatabaseRegenerateNamesServices::isInTargetFolder(const QueueNamingItem& item, const QString& layoutsKey) const
{
    return m_planner.isInTargetFolder(item, layoutsKey);
}

// The row is read and saved inside one transaction, so the columns the item doesn't carry come
// from the same state the save replaces. The lambda holds its own copy of the item and reads it
// through the closure, so the function object must stay alive until the transaction's task has
// finished.
QCoro::Task<qint64> DatabaseRegenerateNamesServices::putMediaItem(QueueNamingItem item)
{
    // The item carries only the naming columns: a stored row is read first so
    // that the whole-row save keeps the rest of it.
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> save = [item](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        db::MediaItem record;
        // An id of 0 or below skips the lookup and starts from a default record, which leads to an
        // insert.
        if (item.id > 0) {
            const qint64 storedId = item.id;
            std::optional<db::MediaItem> stored = co_await db::renameQueueItemById(tx, storedId);
            // The row may have been deleted since the item was loaded. Saving now would bring it
            // back, so nothing is written and the old id is returned; the answer alone doesn't
            // show that the save was skipped.
            if (!stored) {
                const qint64 gone = item.id;
                co_return gone;
            }
            record = *stored;
        }
        // The record's id is not touched by this step, so a row that was found keeps its stored id
        // for the save.
        applyItem(record, item);
        const qint64 id = co_await tx.putMediaItem(record);
        co_return id;
    };
    const qint64 id = co_await m_database.transaction(std::move(save));
    co_return id;
}

// Overwrites just the columns named here and leaves the others in the record as they were. A field
// added to the item has to be added here, in fromRecord and in toCompanion, or it is lost on one
// of the ways.
void DatabaseRegenerateNamesServices::applyItem(db::MediaItem& r, const QueueNamingItem& item)
{
    r.originalPath = item.originalPath;
    r.fileName = item.fileName;
    r.extension = item.extension;
    r.type = item.type;
    r.status = item.status;
    r.newName = item.newName;
    r.destinationPath = item.destinationPath;
    // An unset number clears the stored one, unlike the two JSON texts below, where empty means
    // keep.
    r.season = item.season ? std::optional<qint64>(*item.season) : std::nullopt;
    r.episode = item.episode ? std::optional<qint64>(*item.episode) : std::nullopt;
    r.episodeEnd = item.episodeEnd ? std::optional<qint64>(*item.episodeEnd) : std::nullopt;
    r.part = item.part ? std::optional<qint64>(*item.part) : std::nullopt;
    r.episodeTitle = item.episodeTitle;
    r.customNameApplied = item.customNameApplied;
    // The item holds these two as plain texts; an empty one leaves the stored
    // value alone rather than turning NULL into "".
    if (!item.candidatesJson.isEmpty())
        r.candidatesJson = item.candidatesJson;
    if (!item.namePartsJson.isEmpty())
        r.namePartsJson = item.namePartsJson;
}

}  // namespace pel
