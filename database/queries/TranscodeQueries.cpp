// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/TranscodeQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Runs the statements of transcoding: queue changes, lookups of tracks, paths and earlier
// replacements, and the library rows touched when an output takes a file's place. Most functions
// bind their values by position, run one statement and return its raw rows, where an empty result
// means nothing was found. Two go through several library tables in a fixed order:
// refreshLibraryTrackColumns stops at the first table that has the path, while
// deleteLibraryRowsOfOutput visits all of its tables. Progress updates are the exception, since
// they are added to a batch that the caller owns.
QCoro::Task<> deleteTranscodeProfile(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("transcode_profiles"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM transcode_profiles WHERE id = ?"), args, update);
}

// Not a coroutine: it only adds the statement to the batch, so the row changes when the caller
// runs that batch. The values follow the marks: status, progress, id.
void addQueueProgressUpdate(WriteBatch& batch, qint64 id, QString status, double progress)
{
    const QString sql = QStringLiteral("UPDATE transcode_queue_items SET status = ?, progress = ? WHERE id = ?");
    batch.add(sql, {Value(status), Value(progress), Value(id)},
              TableUpdate{QStringLiteral("transcode_queue_items"), UpdateKind::Update});
}

QCoro::Task<QList<LibraryEpisode>> episodesWithTracks(AppDatabase& database)
{
    // Only NULL is left out; a row whose track text is empty still comes back.
    auto awaitedValue =
        co_await database.selectRecords<LibraryEpisode>(QStringLiteral("WHERE tracks_json IS NOT NULL"));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> filmsWithTracks(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(QStringLiteral("WHERE tracks_json IS NOT NULL"));
    co_return awaitedValue;
}

// Looks for the path among episodes first and then films, and updates one row in the first table
// that has it. If neither has it, nothing is written and no error is raised.
QCoro::Task<> refreshLibraryTrackColumns(AppDatabase& database, QString path, QString tracksJson, Value codec,
                                         Value channels)
{
    // A braced list iterated across co_await loses its array under GCC 12.
    static const char* const tables[] = {"library_episodes", "library_movies"};
    for (const char* name : tables) {
        const QString table = QString::fromLatin1(name);
        Values find;
        find.push_back(Value(path));
        // The lookup comes before the write because its result decides which table to update and
        // gives the row id to update by.
        const QueryResult row = co_await database.select(
            QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE file_path = ?"), std::move(find));
        if (row.rows.empty())
            continue;
        Values args;
        args.push_back(Value(tracksJson));
        args.push_back(codec);
        args.push_back(channels);
        args.push_back(Value(row.rows[0][0].integer()));
        const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
        co_await database.execute(QStringLiteral("UPDATE ") + table +
                                      QStringLiteral(" SET tracks_json = ?, audio_codec = ?, audio_channels = ? "
                                                     "WHERE id = ?"),
                                  std::move(args), update);
        // Ends the search after one update, so a film at the same path is left unchanged when an
        // episode was found.
        co_return;
    }
}

QCoro::Task<QueryResult> mountPathOf(AppDatabase& database, Table table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    // No row means the id is unknown, while a row can still hold a NULL path; the caller has to
    // tell the two apart.
    auto rows = co_await database.select(
        QStringLiteral("SELECT mount_path FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> episodeRowAt(AppDatabase& database, QString path)
{
    Values args;
    args.push_back(Value(path));
    // The selected constant carries no data; only whether a row came back matters.
    auto rows =
        co_await database.select(QStringLiteral("SELECT 1 FROM library_episodes WHERE file_path = ?"), std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> transcodeReplaceEntryOf(AppDatabase& database, QString changeType, QString original,
                                                 QString finalPath, QString keptMarker)
{
    Values args;
    args.push_back(Value(changeType));
    args.push_back(Value(original));
    args.push_back(Value(finalPath));
    args.push_back(Value(keptMarker));
    // instr gives the position of the marker inside the details, counted from 1, or 0 when it is
    // absent, so the marker may stand anywhere in the text. Details that are NULL make the test
    // NULL, and such an entry does not match.
    auto rows = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE change_type = ? AND source_path = ? AND "
                       "target_path = ? AND instr(details, ?) > 0"),
        std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> preservedOriginalAt(AppDatabase& database, QString keptPath)
{
    Values args;
    args.push_back(Value(keptPath));
    auto rows = co_await database.select(QStringLiteral("SELECT id FROM preserved_originals WHERE preserved_path = ?"),
                                         std::move(args));
    co_return rows;
}

// The path may be in more than one of the three tables, so each is cleared and the counts are
// added: one episode and one home item give 2. Each table has its own statement, so an exception
// from a later one ends the loop before a total is returned.
QCoro::Task<qint64> deleteLibraryRowsOfOutput(AppDatabase& database, QString path)
{
    qint64 removed = 0;
    const QStringList tables{QStringLiteral("library_episodes"), QStringLiteral("library_movies"),
                             QStringLiteral("library_media_items")};
    for (const QString& table : tables) {
        Values args;
        args.push_back(Value(path));
        const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
        const ExecResult r = co_await database.execute(
            QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE file_path = ?"), std::move(args), update);
        removed += r.changes;
    }
    co_return removed;
}

QCoro::Task<> completeTranscodeJob(AppDatabase& database, QString outputPath, qint64 jobId)
{
    Values args;
    args.push_back(Value(outputPath));
    args.push_back(Value(jobId));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("transcode_queue_items"), UpdateKind::Update});
    // Status, full progress and output path are set in one statement, so a reader does not see a
    // completed job without its output path.
    co_await database.execute(QStringLiteral("UPDATE transcode_queue_items SET status = 'completed', progress = 1.0, "
                                             "output_path = ? WHERE id = ?"),
                              std::move(args), update);
}

QCoro::Task<QueryResult> lastTrashTargetOf(AppDatabase& database, QString sourcePath)
{
    Values args;
    args.push_back(Value(sourcePath));
    // A file may have gone to the trash more than once; the highest id picks the latest time.
    auto rows = co_await database.select(
        QStringLiteral("SELECT target_path FROM track_record_entries WHERE change_type = 'trash' AND source_path = ? "
                       "ORDER BY id DESC LIMIT 1"),
        std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> transcodeJobFacts(AppDatabase& database)
{
    // Reads the whole queue whatever the status. The rows are raw, so code that reads them by
    // position depends on this column order.
    auto rows = co_await database.select(
        QStringLiteral("SELECT input_path, profile_id, status, kind, output_size_bytes, source_duration_sec, "
                       "source_bitrate_kbps, source_fps, source_height FROM transcode_queue_items"));
    co_return rows;
}

}  // namespace pel::db
