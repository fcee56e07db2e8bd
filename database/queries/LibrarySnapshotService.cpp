// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibrarySnapshotService.h"

namespace pel::db {

LibrarySnapshotBatch LibrarySnapshotBatch::fromRow(const QStringList& labels, const Values& row)
{
    LibrarySnapshotBatch b;
    const qsizetype id = labels.indexOf(QStringLiteral("batch_id"));
    const qsizetype at = labels.indexOf(QStringLiteral("captured_at"));
    if (id >= 0 && row[size_t(id)].isInteger())
        b.batchId = row[size_t(id)].integer();
    if (at >= 0 && row[size_t(at)].isInteger())
        b.capturedAt = QDateTime::fromMSecsSinceEpoch(row[size_t(at)].integer() * 1000);
    return b;
}

QCoro::Task<QList<LibrarySnapshotBatch>> LibrarySnapshotService::listBatches()
{
    const QueryResult r = co_await m_db.select(
        QString::fromLatin1("SELECT batch_id, MAX(captured_at) as captured_at FROM library_snapshot_entries GROUP BY "
                            "batch_id ORDER BY captured_at DESC, batch_id DESC LIMIT 2"));
    QList<LibrarySnapshotBatch> out;
    for (const Values& row : r.rows)
        out << LibrarySnapshotBatch::fromRow(r.labels, row);
    co_return out;
}

QCoro::Task<QList<LibrarySnapshotEntry>> LibrarySnapshotService::entriesOfBatch(qint64 batchId)
{
    Values args;
    args.push_back(Value(batchId));
    auto awaitedValue =
        co_await m_db.selectRecords<LibrarySnapshotEntry>(QString::fromLatin1("WHERE batch_id = ?"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QHash<QString, QString>> LibrarySnapshotService::displayNamesByPath(QStringList paths)
{
    paths.removeDuplicates();
    QHash<QString, QString> names;
    for (const char* table : {"library_episodes", "library_movies"}) {
        for (qsizetype start = 0; start < paths.size(); start += 500) {
            const QStringList chunk = paths.mid(start, 500);
            Values args;
            for (const QString& p : chunk)
                args.push_back(Value(p));
            const QString sql = QString::fromLatin1("SELECT file_path, file_name FROM ") + QString::fromLatin1(table) +
                                QString::fromLatin1(" WHERE file_path IN (") + placeholders(chunk.size()) +
                                QString::fromLatin1(")");
            const QueryResult r = co_await m_db.select(sql, std::move(args));
            for (const Values& row : r.rows)
                if (row[0].isText() && row[1].isText())
                    names.insert(row[0].text(), row[1].text());
        }
    }
    co_return names;
}

QList<LibraryDiffEntry> LibrarySnapshotService::withDisplayNames(const QList<LibraryDiffEntry>& entries,
                                                                 const QHash<QString, QString>& names)
{
    QList<LibraryDiffEntry> out;
    out.reserve(entries.size());
    for (const LibraryDiffEntry& e : entries) {
        auto it = names.constFind(e.filePath);
        if (it == names.constEnd()) {
            out << e;
        } else {
            LibraryDiffEntry copy = e;
            copy.displayName = *it;
            out << copy;
        }
    }
    return out;
}

QCoro::Task<LibraryDiff> LibrarySnapshotService::diffLastTwo()
{
    const QList<LibrarySnapshotBatch> batches = co_await listBatches();
    if (batches.size() < 2)
        co_return LibraryDiff();
    const QList<LibrarySnapshotEntry> older = co_await entriesOfBatch(batches[1].batchId);
    const QList<LibrarySnapshotEntry> newer = co_await entriesOfBatch(batches[0].batchId);
    LibraryDiff diff = compareBatches(older, newer);
    diff.previousCapturedAt = batches[1].capturedAt;
    diff.latestCapturedAt = batches[0].capturedAt;
    QStringList paths;
    for (const auto* list : {&diff.added, &diff.reclassified, &diff.metadataChanged})
        for (const LibraryDiffEntry& e : *list)
            paths << e.filePath;
    if (paths.isEmpty())
        co_return diff;
    const QHash<QString, QString> names = co_await displayNamesByPath(paths);
    diff.added = withDisplayNames(diff.added, names);
    diff.reclassified = withDisplayNames(diff.reclassified, names);
    diff.metadataChanged = withDisplayNames(diff.metadataChanged, names);
    co_return diff;
}

LibraryDiff LibrarySnapshotService::compareBatches(const QList<LibrarySnapshotEntry>& older,
                                                   const QList<LibrarySnapshotEntry>& newer)
{
    // A later entry of the same path replaces an earlier one.
    QHash<QString, qsizetype> olderByPath, newerByPath;
    for (qsizetype i = 0; i < older.size(); ++i)
        olderByPath.insert(older[i].filePath, i);
    for (qsizetype i = 0; i < newer.size(); ++i)
        newerByPath.insert(newer[i].filePath, i);

    LibraryDiff diff;
    for (qsizetype i = 0; i < newer.size(); ++i) {
        const LibrarySnapshotEntry& now = newer[i];
        if (newerByPath.value(now.filePath) != i)
            continue;  // a repeated path counts once, as its last entry
        LibraryDiffEntry e;
        e.filePath = now.filePath;
        e.itemKind = now.itemKind;
        e.newSize = now.fileSize;
        e.newMatchStatus = now.matchStatus;
        const auto found = olderByPath.constFind(now.filePath);
        if (found == olderByPath.constEnd()) {
            e.change = LibraryDiffChange::added;
            diff.added << e;
            continue;
        }
        const LibrarySnapshotEntry& before = older[*found];
        e.oldSize = before.fileSize;
        e.oldMatchStatus = before.matchStatus;
        if (before.itemKind != now.itemKind) {
            e.change = LibraryDiffChange::reclassified;
            e.previousKind = before.itemKind;
            diff.reclassified << e;
        } else if (before.fileSize != now.fileSize || before.mtime != now.mtime ||
                   before.matchStatus != now.matchStatus || before.hasSubtitle != now.hasSubtitle) {
            e.change = LibraryDiffChange::metadataChanged;
            diff.metadataChanged << e;
        }
    }
    for (qsizetype i = 0; i < older.size(); ++i) {
        const LibrarySnapshotEntry& before = older[i];
        if (olderByPath.value(before.filePath) != i || newerByPath.contains(before.filePath))
            continue;
        LibraryDiffEntry e;
        e.filePath = before.filePath;
        e.itemKind = before.itemKind;
        e.change = LibraryDiffChange::removed;
        e.oldSize = before.fileSize;
        e.oldMatchStatus = before.matchStatus;
        diff.removed << e;
    }
    return diff;
}

QCoro::Task<LibraryDiff> computeLibraryDiff(AppDatabase& database)
{
    LibrarySnapshotService service(database);
    LibraryDiff diff = co_await service.diffLastTwo();
    co_return diff;
}

}  // namespace pel::db
