// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/MediaQueries.h"

#include "core/types/SubtitleEnums.h"
#include "database/access/AppDatabase.h"

namespace pel::db {

// Builds the SQL for the media tools, binds values in the order of the question marks and awaits
// the statement on the given AppDatabase. A table chosen by the caller is spliced in by name,
// because SQL cannot bind identifiers. The functions share no state, and all but one just read.
// The writer, replaceAdBreakSegments, does its delete and inserts inside one transaction, and
// segmentsOfFile reads those rows back as records.
QCoro::Task<QueryResult> rowCountOf(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table.name());
    co_return rows;
}

// Pages by key, not by offset: pass the last id of one page as `afterId` for the next. If a page
// ends at id 250, the next starts at the first id above it, so gaps and rows deleted meanwhile
// shift nothing.
QCoro::Task<QueryResult> analysisRowsAfter(AppDatabase& database, Table table, qint64 afterId, qint64 limit)
{
    Values args;
    args.push_back(Value(afterId));
    args.push_back(Value(limit));
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, file_name, video_codec, resolution, file_size, bitrate_kbps, is_hdr, "
                       "hdr_format, quality_verdict, frame_rate, tracks_json FROM %1 WHERE id > ? ORDER BY id "
                       "LIMIT ?")
            .arg(table.name()),
        args);
    co_return rows;
}

// The media type filter works before LIMIT, so a page shorter than `limit` means the rows have run
// out.
QCoro::Task<QueryResult> homeMediaAnalysisRowsAfter(AppDatabase& database, qint64 afterId, qint64 limit)
{
    Values args;
    args.push_back(Value(afterId));
    args.push_back(Value(limit));
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, file_name, media_type, extension, file_size, resolution FROM "
                       "library_media_items WHERE id > ? AND media_type IN ('HomeVideo', 'Image') ORDER BY id "
                       "LIMIT ?"),
        args);
    co_return rows;
}

// There is no ORDER BY, so which eight rows come back is up to the database.
QCoro::Task<QueryResult> sampleFilePaths(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(QStringLiteral("SELECT file_path FROM %1 LIMIT 8").arg(table.name()));
    co_return rows;
}

QCoro::Task<QueryResult> preservedOriginalPaths(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT preserved_path FROM preserved_originals"));
    co_return rows;
}

QCoro::Task<> replaceAdBreakSegments(AppDatabase& database, QString filePath, QList<AdBreakSegment> breaks,
                                     qint64 detectedAt)
{
    // The closure holds its captures by value and stays in this coroutine's frame until the
    // transaction ends. The inner coroutine reads them through the closure, so it must outlive
    // each suspension.
    const std::function<QCoro::Task<void>(AppDatabase&)> store = [filePath, breaks,
                                                                  detectedAt](AppDatabase& tx) -> QCoro::Task<void> {
        Values del;
        del.push_back(Value(filePath));
        const std::optional<TableUpdate> removed(
            TableUpdate{QStringLiteral("media_item_segments"), UpdateKind::Delete});
        // Deletes by path alone, so segments of other kinds go too. It also runs when `breaks` is
        // empty, which clears the file.
        co_await tx.execute(QStringLiteral("DELETE FROM media_item_segments WHERE file_path = ?"), del, removed);
        const std::optional<TableUpdate> added(TableUpdate{QStringLiteral("media_item_segments"), UpdateKind::Insert});
        for (const AdBreakSegment& b : breaks) {
            Values args;
            args.push_back(Value(filePath));
            args.push_back(Value(enumName(SegmentKind::ad_break)));
            args.push_back(Value(b.startMs));
            args.push_back(Value(b.endMs));
            args.push_back(Value(b.confidence));
            args.push_back(Value(b.signalsJson));
            args.push_back(Value(detectedAt));
            co_await tx.execute(
                QStringLiteral("INSERT INTO media_item_segments (file_path, kind, start_ms, end_ms, confidence, "
                               "detector_signals_json, detected_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                args, added);
        }
    };
    co_await database.transaction<void>(store);
}

QCoro::Task<QList<MediaItemSegment>> segmentsOfFile(AppDatabase& database, QString filePath)
{
    Values args;
    args.emplace_back(filePath);
    auto rows = co_await database.selectRecords<MediaItemSegment>(
        QStringLiteral("WHERE file_path = ? ORDER BY start_ms ASC"), std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> renderOnlyPictureRows(AppDatabase& database)
{
    Values args;
    // The media type fills the first mark and the five extensions the rest. They are lower case
    // with a dot, to match lower(extension).
    for (const char* v : {"Image", ".tif", ".tiff", ".avif", ".heic", ".heif"})
        args.push_back(Value(QString::fromLatin1(v)));
    args.push_back(Value(qint64(20000)));
    auto rows = co_await database.select(
        QStringLiteral("SELECT file_path FROM library_media_items WHERE media_type = ? AND lower(extension) IN "
                       "(?, ?, ?, ?, ?) ORDER BY id LIMIT ?"),
        args);
    co_return rows;
}

// Sorting by id before the cap means the lowest ids are kept.
QCoro::Task<QueryResult> homeVideoRows(AppDatabase& database)
{
    Values args;
    args.push_back(Value(QStringLiteral("HomeVideo")));
    args.push_back(Value(qint64(20000)));
    auto rows = co_await database.select(
        QStringLiteral("SELECT file_path FROM library_media_items WHERE media_type = ? ORDER BY id LIMIT ?"), args);
    co_return rows;
}

}  // namespace pel::db
