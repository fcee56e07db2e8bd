// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/QueueDuplicates.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/TableWatch.h"
#include "database/queries/SortbayQueries.h"
#include "library/parse/EmbeddedTags.h"
#include "library/storage/Fingerprint.h"
#include "naming/sortbay/QueueStatus.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace pel {

namespace {

const QString kDuplicatesLog = QStringLiteral("checkQueueDuplicates");

QString episodeKey(const db::MediaItem& row)
{
    QString series;
    if (row.tvdbId)
        series = QString::number(*row.tvdbId);
    else if (row.tmdbId)
        series = QString::number(*row.tmdbId);
    else
        series = row.fileName.left(5);
    // An unknown season is one value of its own, never equal to a number.
    const QString season = row.season ? QString::number(*row.season) : QStringLiteral("?");
    return series + QLatin1Char('-') + season + QLatin1Char('-') + QString::number(*row.episode);
}

bool takesPart(const db::MediaItem& row)
{
    return queue_status::countsAsReady(row.status) || row.status == queue_status::review;
}

bool isUsable(const QString& fingerprint)
{
    return !fingerprint.isEmpty() && !fingerprint.startsWith(QStringLiteral("hash_error_"));
}

// Reads a row's fingerprint once and stores it at once; false when it cannot.
QCoro::Task<bool> ensureFingerprint(db::AppDatabase& database, db::MediaItem& row, QSet<qint64>& unreadable,
                                    const QueueFingerprint& fingerprint)
{
    if (row.fileHash && !row.fileHash->isEmpty())
        co_return true;
    if (unreadable.contains(row.id))
        co_return false;
    const QString computed = co_await fingerprint(row.originalPath);
    if (!isUsable(computed)) {
        // One unreadable file must not stop the check, the arrivals and every
        // later pass: it is compared as a different file.
        logLine(kDuplicatesLog, QStringLiteral("no fingerprint for ") + row.originalPath +
                                    QStringLiteral("; compared as a different file"));
        unreadable.insert(row.id);
        co_return false;
    }
    row.fileHash = computed;
    co_await database.putMediaItem(row);
    co_return true;
}

}  // namespace

// Named, not anonymous: the type crosses into the coroutine frame of the check.
namespace queue_copies {

// The rows of the groups of copies and competing versions, and the groups
// as indexes into them, each group in the order its rows were read.
struct QueueGroups {
    QList<db::MediaItem> rows;
    std::vector<std::vector<qsizetype>> groups;
};

QueueGroups groupQueueRows(const QList<db::MediaItem>& rows, const std::optional<QSet<qint64>>& restriction)
{
    // Groups hold indexes into `rows`, in the order their first row was read.
    std::vector<std::vector<qsizetype>> episodeGroups;
    QHash<QString, qsizetype> episodeGroupOf;
    std::vector<std::vector<qsizetype>> nameGroups;
    QHash<QString, qsizetype> nameGroupOf;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const db::MediaItem& row = rows[i];
        if (!takesPart(row))
            continue;
        if (row.episode) {
            const QString key = episodeKey(row);
            auto it = episodeGroupOf.constFind(key);
            if (it == episodeGroupOf.constEnd()) {
                episodeGroupOf.insert(key, qsizetype(episodeGroups.size()));
                episodeGroups.push_back({i});
            } else {
                episodeGroups[size_t(*it)].push_back(i);
            }
        }
        const QString name = row.newName.value_or(QString()).trimmed().toLower();
        if (!name.isEmpty()) {
            auto it = nameGroupOf.constFind(name);
            if (it == nameGroupOf.constEnd()) {
                nameGroupOf.insert(name, qsizetype(nameGroups.size()));
                nameGroups.push_back({i});
            } else {
                nameGroups[size_t(*it)].push_back(i);
            }
        }
    }

    std::vector<std::vector<qsizetype>> groups;
    QSet<qsizetype> inEpisodeGroup;
    for (std::vector<qsizetype>& group : episodeGroups) {
        if (group.size() < 2)
            continue;
        for (qsizetype i : group)
            inEpisodeGroup.insert(i);
        groups.push_back(std::move(group));
    }
    for (std::vector<qsizetype>& group : nameGroups) {
        if (group.size() < 2)
            continue;
        const bool taken =
            std::any_of(group.begin(), group.end(), [&](qsizetype i) { return inEpisodeGroup.contains(i); });
        if (!taken)
            groups.push_back(std::move(group));
    }
    if (restriction) {
        std::erase_if(groups, [&](const std::vector<qsizetype>& group) {
            return std::none_of(group.begin(), group.end(),
                                [&](qsizetype i) { return restriction->contains(rows[i].id); });
        });
    }

    QueueGroups kept;
    QHash<qsizetype, qsizetype> keptAt;
    for (std::vector<qsizetype>& group : groups) {
        for (qsizetype& i : group) {
            auto it = keptAt.constFind(i);
            if (it == keptAt.constEnd()) {
                it = keptAt.insert(i, kept.rows.size());
                kept.rows.append(rows[i]);
            }
            i = *it;
        }
    }
    kept.groups = std::move(groups);
    return kept;
}

// On a pool thread, where the queue's rows are freed too.
QCoro::Task<QueueGroups> readQueueGroups(db::AppDatabase& database, std::optional<QSet<qint64>> restriction)
{
    const QList<db::MediaItem> rows = co_await db::queueItemsOfType(database, QStringLiteral("TV"));
    co_return groupQueueRows(rows, restriction);
}

// The flagged rows in one batch of whole-row saves, its statements made and
// freed on the pool thread this runs on.
QCoro::Task<> saveFlaggedRows(db::AppDatabase& database, std::shared_ptr<const QList<db::MediaItem>> saves)
{
    std::function<void(db::WriteBatch&)> fill = [saves](db::WriteBatch& batch) {
        for (const db::MediaItem& row : *saves)
            batch.updateById(row.toCompanion(), row.id);
    };
    co_await database.batch(std::move(fill));
}

}  // namespace queue_copies

using queue_copies::QueueGroups;
using queue_copies::readQueueGroups;

QueueFingerprint defaultQueueFingerprint()
{
    return [](QString path) { return fileFingerprint(std::move(path)); };
}

bool isUsableFingerprint(const QString& fingerprint)
{
    return isUsable(fingerprint);
}

QCoro::Task<> insertIntakeRows(db::AppDatabase& database, QList<db::MediaItem> rows)
{
    // A few hundred rows per trip to the worker rather than one: a trip costs
    // more than the row's insert, and each run's statements are made on this
    // thread, so a run is kept short enough not to hold it. The next run's
    // statements are made while the worker writes the one before; the worker
    // takes a transaction's statements in the order they were sent.
    constexpr qsizetype kRun = 200;
    std::optional<QCoro::Task<>> writing;
    std::exception_ptr failure;
    for (qsizetype from = 0; from < rows.size() && !failure; from += kRun) {
        std::function<void(db::WriteBatch&)> fill = [run = rows.mid(from, kRun)](db::WriteBatch& b) {
            for (const db::MediaItem& row : run)
                b.insert(row.toCompanion());
        };
        QCoro::Task<> next = database.batch(std::move(fill));
        if (writing) {
            try {
                co_await std::move(*writing);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        writing.emplace(std::move(next));
    }
    // Awaited even after a failure: a run still being written refers to this
    // transaction's database object.
    if (writing) {
        try {
            co_await std::move(*writing);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // A copy takes over its first copy's match in statements on the worker:
    // one lookup and write per copy held the interface thread for a moment
    // each, which an intake of many copies added up to long stalls. Only
    // their paths are gathered here; the caller shares `rows`, so nothing of
    // it is written to.
    QStringList copies;
    for (const db::MediaItem& row : std::as_const(rows)) {
        if (row.status == queue_status::duplicate && row.fileHash && !row.fileHash->isEmpty())
            copies << row.originalPath;
    }
    co_await db::takeFirstCopyMatches(database, copies);
}

QCoro::Task<bool> markExactBinaryDuplicate(db::AppDatabase& database, db::MediaItem& item, QueueFingerprint fingerprint)
{
    if (item.fileHash && !item.fileHash->isEmpty())
        co_return false;
    const QString computed = co_await fingerprint(item.originalPath);
    if (!isUsableFingerprint(computed))
        throw PelError(QStringLiteral("The file could not be read for its fingerprint."));
    item.fileHash = computed;
    const std::optional<db::MediaItem> first = co_await db::firstQueueItemWithFingerprint(database, computed, item.id);
    if (!first || lexicalCanonicalPath(first->originalPath) == lexicalCanonicalPath(item.originalPath) ||
        !QFileInfo::exists(first->originalPath))
        co_return false;
    item.status = QString(queue_status::duplicate);
    item.errorLog = QStringLiteral("Exact binary duplicate of: ") + first->fileName;
    co_await database.putMediaItem(item);
    co_return true;
}

QCoro::Task<> checkQueueDuplicates(db::AppDatabase& database, std::optional<QSet<qint64>> restriction,
                                   QueueFingerprint fingerprint)
{
    // The whole TV queue is read, grouped and let go of off the interface
    // thread; only the rows of the groups come back here.
    std::function<QCoro::Task<QueueGroups>(db::AppDatabase&)> reading = [restriction](db::AppDatabase& reader) {
        return readQueueGroups(reader, restriction);
    };
    QueueGroups found = co_await database.runOffMainIsolate(std::move(reading));
    QList<db::MediaItem>& rows = found.rows;
    std::vector<std::vector<qsizetype>>& groups = found.groups;
    if (groups.empty())
        co_return;

    QSet<qint64> unreadable;
    QList<qsizetype> changed;
    for (std::vector<qsizetype>& group : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [&](qsizetype a, qsizetype b) { return rows[a].originalPath < rows[b].originalPath; });
        const qsizetype first = group.front();
        const QString firstPath = lexicalCanonicalPath(rows[first].originalPath);
        for (size_t k = 1; k < group.size(); ++k) {
            const qsizetype i = group[k];
            db::MediaItem& row = rows[i];
            if (lexicalCanonicalPath(row.originalPath) == firstPath) {
                row.status = QString(queue_status::duplicate);
                row.errorLog = QStringLiteral("Same file path imported multiple times.");
                row.newName = std::nullopt;
            } else {
                const bool firstKnown = co_await ensureFingerprint(database, rows[first], unreadable, fingerprint);
                const bool rowKnown = co_await ensureFingerprint(database, row, unreadable, fingerprint);
                if (firstKnown && rowKnown && *rows[first].fileHash == *row.fileHash) {
                    row.status = QString(queue_status::duplicate);
                    row.errorLog = QStringLiteral("Exact copy of ") + QFileInfo(rows[first].originalPath).fileName();
                    row.newName = std::nullopt;
                } else if (looksMalformedFileName(row.originalPath)) {
                    row.status = QString(queue_status::review);
                    row.errorLog = QStringLiteral(
                        "Same S/E as another file but filename looks malformed (double-extension or garbled "
                        "title). Verify manually.");
                } else {
                    row.status = QString(queue_status::versionConflict);
                    row.errorLog = QStringLiteral("Different file, same episode. Review required.");
                }
            }
            changed.append(i);
        }
    }
    // The flagged rows go in one batch of whole-row saves, made off the
    // interface thread: a large queue's statements take long to make and free.
    auto saves = std::make_shared<const QList<db::MediaItem>>([&] {
        QList<db::MediaItem> out;
        out.reserve(changed.size());
        for (qsizetype i : std::as_const(changed))
            out.append(rows[i]);
        return out;
    }());
    db::releaseOffInterfaceThread(std::move(found));
    std::function<QCoro::Task<>(db::AppDatabase&)> saving = [saves](db::AppDatabase& writer) {
        return queue_copies::saveFlaggedRows(writer, saves);
    };
    co_await database.runOffMainIsolate(std::move(saving));
    db::releaseOffInterfaceThread(std::move(saves));
}

}  // namespace pel
