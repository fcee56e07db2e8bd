// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The queue-changing steps behind the Sortbay screen's buttons, menu and
// shortcuts: approving, clearing, taking items off the list, sending them
// back to matching, pinning an episode, deleting one queued file. They work
// on `media_items` and the screen's state holder; the list follows through
// its table watch.

#include "naming/sortbay/SortbayFailures.h"
#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "database/access/TableWatch.h"
#include "database/schema/Records.h"
#include "naming/sortbay/QueueDuplicates.h"
#include "naming/sortbay/SortbayView.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PathAccessGuard;
class PreferencesAccess;
class RenameAudit;

// The trash's door for one queued file: its new path in the trash, or the
// same path when the trash is off and the file was deleted for good. Throws
// TrashMoveException when the move fails.
class QueueFileTrash {
public:
    virtual ~QueueFileTrash() = default;
    virtual QCoro::Task<QString> trashFile(QString path, QString source, qint64 itemId) = 0;
};

namespace sortbay {

// The query of the list: every queue row except sidecars, in table order.
QCoro::Task<QList<MediaItem>> readQueueRows(db::AppDatabase& database);
// The live rows: reloaded 0.6 s after a change, 2 s while background work runs.
std::unique_ptr<db::WatchedValue<QList<MediaItem>>> watchQueueRows(db::AppDatabase& database,
                                                                   std::function<bool()> isBusy = {});

struct SortbayActionServices {
    db::AppDatabase* database = nullptr;
    SortbayState* state = nullptr;
    RenameAudit* audit = nullptr;
    PathAccessGuard* guard = nullptr;
    // Starts the enrichment pass without waiting for it.
    std::function<void()> enrichQueue;
    // Looks one item up again and waits for it; none: the item waits for the pass.
    std::function<QCoro::Task<>(qint64 id)> enrichItem;
    // None: the files' own content hashes.
    QueueFingerprint fingerprint;
    // Empties the shared in-memory cache of metadata lookups.
    std::function<void()> clearLookupCache;
};

class SortbayListActions : public QObject {
    Q_OBJECT
public:
    SortbayListActions(SortbayActionServices services, QueueFileTrash& trash, QObject* parent = nullptr);

    const SortbayActionServices& services() const { return m_services; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<QList<MediaItem>> readyItemsAmong(QSet<qint64> ids);
    // Deletes every "No Action" row; how many.
    QCoro::Task<int> removeAlreadyNamedItems();
    // Deletes exactly these rows.
    QCoro::Task<> removeIds(QSet<qint64> ids);
    // Approves the shown approvable rows (as stored now); how many.
    QCoro::Task<int> approveAll();
    // Approves the approvable rows of these ids; how many.
    QCoro::Task<int> approveIds(QSet<qint64> ids);
    QCoro::Task<int> approveSelection();
    QCoro::Task<> clearList();
    QCoro::Task<> removeSelection();
    QCoro::Task<> rematchItems(QSet<qint64> ids);
    QCoro::Task<> rematchSelection();
    QCoro::Task<> setItemEpisode(qint64 season, qint64 episode, QString title, QString overview, qint64 id);

    // A match settled by hand: "id" (TheTVDB with "_tvdbOnly", else TMDB),
    // "name" or "title" and a first-air date, for kind "TV" or "Movie". The
    // related items take the same show and keep their own numbers, and are
    // looked up before the item itself. Never fails outward: the touched items
    // left half done go back to "Pending".
    QCoro::Task<> applyManualMatch(qint64 id, Json match, QString kind, std::optional<qint64> season,
                                   std::optional<qint64> episode, QSet<qint64> relatedIds = {});
    // "TV" or "Movie" chosen by hand, then the item is looked up again.
    QCoro::Task<> setChosenType(qint64 id, QString kind);
    // Items still "Processing..." go back to "Pending", and the pass starts.
    QCoro::Task<> recoverStrandedItems(QSet<qint64> ids);

    // Stores the trimmed tag; blank or none clears it.
    QCoro::Task<> setVersionTag(qint64 id, std::optional<QString> tag);
    // Stores the trimmed name as a name of the user's; a blank one stores
    // nothing. The status stays.
    QCoro::Task<> setCustomName(qint64 id, QString name);

    // What an item was proposed before a name of the user's was laid over it.
    struct LaidName {
        qint64 id = 0;
        QString name;
        std::optional<QString> earlierName;
        bool earlierCustom = false;
    };
    // Lays each trimmed name over its item's proposal as a name of the user's;
    // blank names and items no longer queued are passed over.
    QCoro::Task<QList<LaidName>> layCustomNames(QHash<qint64, QString> names);
    // Gives items still "Ready" with the laid name their earlier proposal back;
    // how many.
    QCoro::Task<int> restoreEarlierNames(QList<LaidName> laid);

    struct DeleteFailure {
        QString message;
        bool trashMove = false;
    };
    // Deletes the item's file (trash or for good), its row, and records it;
    // nothing on success.
    QCoro::Task<std::optional<DeleteFailure>> deleteSingleFile(MediaItem item);

signals:
    void busyChanged();

private:
    QCoro::Task<QList<MediaItem>> rowsWithIds(QSet<qint64> ids);
    // The queue item `id`; none once it has left the queue.
    QCoro::Task<std::optional<MediaItem>> rowWithId(qint64 id);
    QCoro::Task<> deleteIds(QList<qint64> ids);
    QCoro::Task<> audit(QString operation, QString target, Json details);
    QCoro::Task<> enrichNow(qint64 id);
    QCoro::Task<> settleManualMatch(qint64 id, Json match, QString kind, std::optional<qint64> season,
                                    std::optional<qint64> episode, QSet<qint64> relatedIds);

    SortbayActionServices m_services;
    QueueFileTrash& m_trash;
    bool m_busy = false;
};

}  // namespace sortbay
}  // namespace pel
