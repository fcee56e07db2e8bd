// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the media tools: the library analysis, ad-break
// segments and picture renders. Each runs on the database worker and throws
// as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// The row count of `table`, in one row.
QCoro::Task<QueryResult> rowCountOf(AppDatabase& database, Table table);
// A page of at most `limit` rows of an episode or film table after `afterId`,
// in id order, with the columns id, file_path, file_name, video_codec,
// resolution, file_size, bitrate_kbps, is_hdr, hdr_format, quality_verdict,
// frame_rate and tracks_json.
QCoro::Task<QueryResult> analysisRowsAfter(AppDatabase& database, Table table, qint64 afterId, qint64 limit);
// A page of at most `limit` home videos and pictures after `afterId`, in id
// order, with the columns id, file_path, file_name, media_type, extension,
// file_size and resolution.
QCoro::Task<QueryResult> homeMediaAnalysisRowsAfter(AppDatabase& database, qint64 afterId, qint64 limit);
// Up to eight file paths of `table`.
QCoro::Task<QueryResult> sampleFilePaths(AppDatabase& database, Table table);
// The path of every preserved original.
QCoro::Task<QueryResult> preservedOriginalPaths(AppDatabase& database);

// One detected ad break of a file.
struct AdBreakSegment {
    qint64 startMs = 0;
    qint64 endMs = 0;
    double confidence = 0;
    QString signalsJson;
};
// Replaces the file's stored segments with `breaks` in one transaction.
QCoro::Task<> replaceAdBreakSegments(AppDatabase& database, QString filePath, QList<AdBreakSegment> breaks,
                                     qint64 detectedAtSeconds);
// The file's stored segments by start.
QCoro::Task<QList<MediaItemSegment>> segmentsOfFile(AppDatabase& database, QString filePath);

// The paths of the first 20,000 pictures Qt cannot draw itself (TIFF, AVIF,
// HEIC and HEIF) and of the first 20,000 home videos, in id order.
QCoro::Task<QueryResult> renderOnlyPictureRows(AppDatabase& database);
QCoro::Task<QueryResult> homeVideoRows(AppDatabase& database);

}  // namespace pel::db
