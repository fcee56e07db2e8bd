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
                            "batch_id ORDER BY captured_at DESC LIMIT 2"));
    QList<LibrarySnapshotBatch> out;
    for (const Values& row : r.rows)
        out << LibrarySnapshotBatch::fromRow(r.labels, row);
    co_return out;
}

QCoro::Task<QList<LibrarySnapshotEntry>> LibrarySnapshotService::entriesOfBatch(qint64 batchId)
{
    Values args;
    args.push_back(Value(batchId));
    co_return co_await m_db.selectRecords<LibrarySnapshotEntry>(QString::fromLatin1("WHERE batch_id = ?"),
                                                                std::move(args));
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
                if (row[0].isText() && row[1].isText() && !names.contains(row[0].text()))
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

}  // namespace pel::db
