// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayListActions.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "database/queries/NamingQueries.h"
#include "database/queries/SortbayQueries.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/run/RenameRunParts.h"

#include <QDateTime>
#include <QFileInfo>

namespace pel {

namespace sortbay {

namespace qs = queue_status;

// Reads the rename queue and carries out the list's commands on it. The watch feeds the shown
// rows, and commands take ids or ticks from the state, read the rows afresh from the database,
// change them and write them back one by one. Removing ticked rows, clearing the list and deleting
// a file also leave an audit record. Rematching resets rows to pending and then sets the queue's
// enrichment going.
QCoro::Task<QList<MediaItem>> readQueueRows(db::AppDatabase& database)
{
    QList<MediaItem> rows = co_await db::queueItemsOtherThan(database, QStringLiteral("Sidecar"));
    co_return rows;
}

std::unique_ptr<db::WatchedValue<QList<MediaItem>>> watchQueueRows(db::AppDatabase& database,
                                                                   std::function<bool()> isBusy)
{
    using namespace std::chrono_literals;
    // Every load goes through readQueueRows, so Sidecar rows stay out of the live list as well.
    return std::make_unique<db::WatchedValue<QList<MediaItem>>>(
        database, db::tables::mediaItems, [](db::AppDatabase& d) { return readQueueRows(d); }, std::move(isBusy),
        db::TableWatchWaits(2000ms, 600ms));
}

SortbayListActions::SortbayListActions(SortbayActionServices services, QueueFileTrash& trash, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_trash(trash)
{}

QCoro::Task<QList<MediaItem>> SortbayListActions::rowsWithIds(QSet<qint64> ids)
{
    // A QSet has no fixed order; sorting gives the query the same list for the same ids.
    QList<qint64> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    QList<MediaItem> out = co_await db::queueItemsWithIds(*m_services.database, std::move(list));
    co_return out;
}

QCoro::Task<std::optional<MediaItem>> SortbayListActions::rowWithId(qint64 id)
{
    const QSet<qint64> one{id};
    const QList<MediaItem> rows = co_await rowsWithIds(one);
    std::optional<MediaItem> row;
    // An id that has left the queue gives no row, and the callers then do nothing.
    if (!rows.isEmpty())
        row = rows.first();
    co_return row;
}

QCoro::Task<> SortbayListActions::deleteIds(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    co_await db::deleteRenameQueueItems(*m_services.database, std::move(ids));
}

QCoro::Task<> SortbayListActions::audit(QString operation, QString target, Json details)
{
    // Without an audit service this is a no-op. clearList and removeSelection await it before they
    // delete, so a failure thrown by record keeps their rows in the queue.
    if (m_services.audit)
        co_await m_services.audit->record(std::move(operation), std::move(target), std::move(details));
}

QCoro::Task<QList<MediaItem>> SortbayListActions::readyItemsAmong(QSet<qint64> ids)
{
    QList<MediaItem> out;
    if (ids.isEmpty())
        co_return out;
    // Judges the rows as the database holds them now, not as the list last showed them.
    const QList<MediaItem> rows = co_await rowsWithIds(std::move(ids));
    for (const MediaItem& item : rows)
        if (isReadyToRename(item))
            out.append(item);
    co_return out;
}

QCoro::Task<int> SortbayListActions::removeAlreadyNamedItems()
{
    const QList<MediaItem> rows = co_await db::queueItemsWithStatus(*m_services.database, QString(qs::noAction));
    QList<qint64> ids;
    for (const MediaItem& item : rows)
        ids.append(item.id);
    co_await deleteIds(ids);
    // The number of rows found with the status before the delete, not a figure reported by the
    // delete.
    co_return int(ids.size());
}

// Unlike removeSelection, this writes no audit record and leaves the ticks as they are.
QCoro::Task<> SortbayListActions::removeIds(QSet<qint64> ids)
{
    QList<qint64> list(ids.begin(), ids.end());
    co_await deleteIds(list);
}

QCoro::Task<int> SortbayListActions::approveAll()
{
    // Only what the list shows: the button counts those, and a row the filter
    // hides is not the user's to approve unseen.
    QSet<qint64> ids;
    for (const MediaItem& item : m_services.state->visibleItems())
        if (isApprovable(item))
            ids.insert(item.id);
    auto awaitedValue = co_await approveIds(std::move(ids));
    co_return awaitedValue;
}

QCoro::Task<int> SortbayListActions::approveIds(QSet<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    // The rows are read again and tested again below, because their status may have changed since
    // the list was drawn.
    QList<MediaItem> rows = co_await rowsWithIds(std::move(ids));
    int count = 0;
    for (MediaItem& item : rows) {
        if (!isApprovable(item))
            continue;
        item.status = qs::ready;
        // Rows are saved one at a time, so a failure midway leaves the earlier ones approved.
        co_await m_services.database->putMediaItem(item);
        ++count;
    }
    co_return count;
}

QCoro::Task<int> SortbayListActions::approveSelection()
{
    // A copy of the ticks, so ticking other rows while the call waits does not change what is
    // approved.
    const QSet<qint64> selection = *m_services.state->selection();
    const int count = co_await approveIds(selection);
    co_return count;
}

QCoro::Task<> SortbayListActions::clearList()
{
    // Counted before the queue is cleared, since the audit record needs the number.
    const qint64 n = co_await db::queueItemCount(*m_services.database);
    const Json details{{"action", "clearList"}, {"count", n}, {"source", "Sortbay"}};
    const QString operation = QStringLiteral("delete");
    const QString target = QStringLiteral("Sortbay list (") + QString::number(n) + QStringLiteral(" items)");
    co_await audit(operation, target, details);
    co_await db::clearQueue(*m_services.database);
    m_services.state->clearCheckedIds();
    if (m_services.clearLookupCache)
        m_services.clearLookupCache();
}

QCoro::Task<> SortbayListActions::removeSelection()
{
    const sortbay::IdSet selection = m_services.state->selection();
    if (selection->isEmpty())
        co_return;
    // Paths come from the visible rows only, while the count and the delete use the whole
    // selection: with 5 ticked and 3 of them shown, the record says 5, lists 3 paths, and 5 ids
    // are deleted.
    QStringList paths;
    for (const MediaItem& item : m_services.state->visibleItems())
        if (selection->contains(item.id))
            paths.append(item.originalPath);
    Json details{{"count", selection->size()}, {"source", "Sortbay"}};
    // A single path is already the record's target. The list is cut at 50, so 120 shown paths give
    // 50 entries beside a count of 120.
    if (paths.size() >= 2) {
        Json list = Json::array();
        for (const QString& p : paths.mid(0, 50))
            list.push_back(p.toStdString());
        details["paths"] = list;
    }
    const QString operation = QStringLiteral("delete");
    const QString target = paths.isEmpty() ? QString() : paths.first();
    co_await audit(operation, target, details);
    const QList<qint64> ids(selection->begin(), selection->end());
    co_await deleteIds(ids);
    m_services.state->clearCheckedIds();
}

QCoro::Task<> SortbayListActions::rematchItems(QSet<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    // Set only after the check for empty ids, so a call with nothing to do emits no signal.
    m_busy = true;
    emit busyChanged();
    int count = 0;
    try {
        QList<MediaItem> rows = co_await rowsWithIds(std::move(ids));
        for (MediaItem& item : rows) {
            // Back to the state before matching: the old error and proposed name go, and so does a
            // name the user had set.
            item.status = qs::pending;
            item.errorLog.reset();
            item.newName.reset();
            item.customNameApplied = false;
            co_await m_services.database->putMediaItem(item);
            ++count;
        }
    } catch (...) {
        // The flag has to be lowered before the failure goes on to the caller, or the list would
        // stay busy.
        m_busy = false;
        emit busyChanged();
        throw;
    }
    // Runs once after the loop, when the rows are stored as pending. The hub's function returns
    // without waiting, so the busy flag covers the reset and not the enrichment.
    if (count > 0 && m_services.enrichQueue)
        m_services.enrichQueue();
    m_busy = false;
    emit busyChanged();
}

QCoro::Task<> SortbayListActions::rematchSelection()
{
    const QSet<qint64> selection = *m_services.state->selection();
    co_await rematchItems(selection);
}

QCoro::Task<> SortbayListActions::setItemEpisode(qint64 season, qint64 episode, QString title, QString overview,
                                                 qint64 id)
{
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    item.season = season;
    item.episode = episode;
    // The pick is one episode, so an earlier range must not survive: 3 to 4 changed to 5 would
    // otherwise keep 4 as its end.
    item.episodeEnd.reset();
    // An empty title or overview means none was given, and the stored text stays.
    if (!title.isEmpty())
        item.episodeTitle = title;
    if (!overview.isEmpty())
        item.overview = overview;
    item.manualOverride = true;
    // Has to be saved before the rematch, which reads the row from the database again and would
    // otherwise write back the old season and episode.
    co_await m_services.database->putMediaItem(item);
    const QSet<qint64> one{id};
    co_await rematchItems(one);
}

QCoro::Task<> SortbayListActions::setVersionTag(qint64 id, std::optional<QString> tag)
{
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    const QString trimmed = tag.value_or(QString()).trimmed();
    // A missing or blank tag removes the stored one; " Extended " is stored as "Extended".
    item.versionTag = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    co_await m_services.database->putMediaItem(item);
}

QCoro::Task<> SortbayListActions::setCustomName(qint64 id, QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name is ignored and does not clear an earlier custom name.
    if (trimmed.isEmpty())
        co_return;
    const std::optional<MediaItem> found = co_await rowWithId(id);
    if (!found)
        co_return;
    MediaItem item = *found;
    item.newName = trimmed;
    item.customNameApplied = true;
    co_await m_services.database->putMediaItem(item);
}

QCoro::Task<QList<SortbayListActions::LaidName>> SortbayListActions::layCustomNames(QHash<qint64, QString> names)
{
    QList<LaidName> laid;
    QSet<qint64> ids;
    // Blank names are dropped before the read, so an item given only spaces keeps the name it has.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (!it.value().trimmed().isEmpty())
            ids.insert(it.key());
    if (ids.isEmpty())
        co_return laid;
    QList<MediaItem> rows = co_await rowsWithIds(std::move(ids));
    for (MediaItem& item : rows) {
        const QString name = names.value(item.id).trimmed();
        // Must come before the two assignments below: it keeps the earlier name and flag, which
        // restoreEarlierNames needs to undo this step. Ids no longer in the queue get no entry.
        laid.append({item.id, name, item.newName, item.customNameApplied});
        item.newName = name;
        // The rename run keeps a name of the user's as it stands.
        item.customNameApplied = true;
        co_await m_services.database->putMediaItem(item);
    }
    co_return laid;
}

QCoro::Task<int> SortbayListActions::restoreEarlierNames(QList<LaidName> laid)
{
    QHash<qint64, LaidName> byId;
    // Should an id occur twice, the later entry replaces the earlier one.
    for (const LaidName& l : laid)
        byId.insert(l.id, l);
    if (byId.isEmpty())
        co_return 0;
    const QList<qint64> keys = byId.keys();
    QList<MediaItem> rows = co_await rowsWithIds(QSet<qint64>(keys.begin(), keys.end()));
    int count = 0;
    for (MediaItem& item : rows) {
        const LaidName& l = byId[item.id];
        // Only a name nobody changed since: a renamed or re-proposed item keeps its own.
        if (item.status != qs::ready || item.newName != l.name)
            continue;
        // If A was overlaid with B, a ready row still named B goes back to A, and one now named C
        // is skipped. The flag goes back with the name, so a proposed name does not turn into a
        // custom one.
        item.newName = l.earlierName;
        item.customNameApplied = l.earlierCustom;
        co_await m_services.database->putMediaItem(item);
        ++count;
    }
    co_return count;
}

// Works in a fixed order: path check, move to the trash, removal from the queue, audit record, and
// in some cases a track record. No value means the delete went through; failures are logged and
// returned rather than thrown.
QCoro::Task<std::optional<SortbayListActions::DeleteFailure>> SortbayListActions::deleteSingleFile(MediaItem item)
{
    const QString kLog = QStringLiteral("deleteSingleFile");
    try {
        // The stored path came from the database: it is checked like any outside path.
        if (m_services.guard)
            if (const std::optional<QString> denied = m_services.guard->denialReason(item.originalPath))
                throw PelError(*denied);
        std::optional<QString> result;
        const QString source = QStringLiteral("Sortbay");
        // A file that is already gone skips the trash and leaves result empty, but its queue row
        // is still removed.
        if (QFileInfo::exists(item.originalPath)) {
            const QString moved = co_await m_trash.trashFile(item.originalPath, source, item.id);
            result = moved;
        }
        // Reached only once the file is in the trash or was found missing; a throw from trashFile
        // skips this, so the row stays in the queue.
        const QList<qint64> ids{item.id};
        co_await deleteIds(ids);
        const Json details{{"fileName", item.fileName.toStdString()}, {"source", "Sortbay"}};
        const QString operation = QStringLiteral("delete");
        co_await audit(operation, item.originalPath, details);
        // A file that got a new path in the trash ends here. The entry below is for one that was
        // already gone or came back with its old path, which is why source and target are the
        // same.
        if (result && *result != item.originalPath)
            co_return std::nullopt;
        db::TrackRecordEntry entry;
        entry.id = 0;
        entry.sourcePath = item.originalPath;
        entry.targetPath = item.originalPath;
        entry.originalFileName = item.fileName;
        entry.newFileName = item.fileName;
        entry.sourceDirectory = QFileInfo(item.originalPath).path();
        entry.changedAt = QDateTime::currentDateTime();
        entry.source = QStringLiteral("Sortbay");
        entry.changeType = QStringLiteral("delete");
        try {
            co_await m_services.database->upsertTrackRecordEntry(entry);
        } catch (const std::exception& e) {
            // File and row have been dealt with by now, so a failed entry is only logged;
            // returning it would report the finished delete as failed.
            logLine(kLog, QStringLiteral("track-record insert failed: ") + errorText(e));
        }
        co_return std::nullopt;
    } catch (const TrashMoveException& e) {
        logLine(kLog, errorText(e));
        // True marks a failed move to the trash; the handler below gives false for other failures,
        // such as a path the guard denies.
        co_return DeleteFailure{errorText(e), true};
    } catch (const std::exception& e) {
        logLine(kLog, errorText(e));
        co_return DeleteFailure{errorText(e), false};
    }
}

}  // namespace sortbay
}  // namespace pel
