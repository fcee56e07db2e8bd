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

void addQueueProgressUpdate(WriteBatch& batch, qint64 id, QString status, double progress)
{
    const QString sql = QStringLiteral("UPDATE transcode_queue_items SET status = ?, progress = ? WHERE id = ?");
    batch.add(sql, {Value(status), Value(progress), Value(id)},
              TableUpdate{QStringLiteral("transcode_queue_items"), UpdateKind::Update});
}

QCoro::Task<QList<LibraryEpisode>> episodesWithTracks(AppDatabase& database)
{
    auto awaitedValue =
        co_await database.selectRecords<LibraryEpisode>(QStringLiteral("WHERE tracks_json IS NOT NULL"));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> filmsWithTracks(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(QStringLiteral("WHERE tracks_json IS NOT NULL"));
    co_return awaitedValue;
}

}  // namespace pel::db
