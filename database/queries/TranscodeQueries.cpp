// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/TranscodeQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<> deleteTranscodeProfile(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("transcode_profiles"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM transcode_profiles WHERE id = ?"), args, update);
}

}  // namespace pel::db
