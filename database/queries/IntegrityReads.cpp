// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IntegrityReads.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<QList<UnreadableRow>> unreadableLibraryFiles(AppDatabase& database)
{
    const QString list = QStringLiteral(
        "SELECT id, 1, file_name, file_path, integrity_status, integrity_detail FROM library_episodes "
        "WHERE integrity_status NOT IN ('OK', 'Unknown') UNION ALL "
        "SELECT id, 0, file_name, file_path, integrity_status, integrity_detail FROM library_movies "
        "WHERE integrity_status NOT IN ('OK', 'Unknown') ORDER BY 3 COLLATE NOCASE");
    const QueryResult rows = co_await database.select(list);
    QList<UnreadableRow> entries;
    for (const auto& r : rows.rows) {
        UnreadableRow f;
        f.id = r[0].integer();
        f.isEpisode = r[1].integer() != 0;
        f.fileName = r[2].text();
        f.filePath = r[3].text();
        f.status = r[4].text();
        if (!r[5].isNull())
            f.detail = r[5].text();
        entries << f;
    }
    co_return entries;
}

QCoro::Task<int> integrityBacklog(AppDatabase& database, int cap)
{
    const QString due = QStringLiteral(
                            "SELECT COUNT(*) FROM (SELECT id FROM library_episodes WHERE is_missing = 0 AND "
                            "(integrity_checked_at IS NULL OR integrity_checked_at < file_modified_at) UNION ALL "
                            "SELECT id FROM library_movies WHERE is_missing = 0 AND (integrity_checked_at IS NULL OR "
                            "integrity_checked_at < file_modified_at) LIMIT %1)")
                            .arg(cap);
    const QueryResult count = co_await database.select(due);
    co_return count.rows.empty() ? 0 : int(count.rows.front()[0].integer());
}

}  // namespace pel::db
