// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryWrites.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

QCoro::Task<> deleteMediaItemsByPaths(AppDatabase& database, QStringList paths)
{
    for (qsizetype i = 0; i < paths.size(); i += 500) {
        const QStringList chunk = paths.mid(i, 500);
        Values args;
        for (const QString& p : chunk)
            args.push_back(Value(p));
        co_await database.execute(QStringLiteral("DELETE FROM library_media_items WHERE file_path IN (") +
                                      placeholders(chunk.size()) + QStringLiteral(")"),
                                  args, TableUpdate{QStringLiteral("library_media_items"), UpdateKind::Delete});
    }
}

QCoro::Task<qint64> noteIdentifyAttempt(AppDatabase& database, QString kind, QString itemKey, Value fileName,
                                        qint64 attemptedAtSeconds, qint64 attemptCount, qint64 nextDueSeconds)
{
    Values args;
    args.push_back(Value(attemptedAtSeconds));
    args.push_back(Value(attemptCount));
    args.push_back(Value(nextDueSeconds));
    args.push_back(fileName);
    args.push_back(Value(kind));
    args.push_back(Value(itemKey));
    // The notice is built here as a named optional: converting it on the way
    // into an awaited call is destroyed twice by GCC 12.
    const std::optional<TableUpdate> update(TableUpdate{QString::fromUtf8("identify_attempts"), UpdateKind::Update});
    const ExecResult updated = co_await database.execute(
        QString::fromUtf8("UPDATE identify_attempts SET attempted_at = ?, attempt_count = ?, next_due_at = ?, "
                          "file_name = ? WHERE kind = ? AND item_key = ?"),
        args, update);
    co_return updated.changes;
}

}  // namespace pel::db
