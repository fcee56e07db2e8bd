// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ManualAlignOpener.h"

#include "database/queries/LibraryReads.h"
#include "subtitles/generation/SubtitleGenJobStore.h"

#include <QLocale>

#include <cmath>

namespace pel {

namespace {

// "2.0", "1.3", "-0.5": a whole offset keeps one digit after the point.
QString offsetLogText(double offset)
{
    // The shortest form has the fewest digits that read back as the same number, so 1.3 stays
    // "1.3" while 2.0 comes out as "2" and needs the ending. Exponent forms and non-finite values
    // are left as they are.
    QString text = QString::number(offset, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(offset) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// The kind is taken by value so that it lives in the coroutine across the await; the database is a
// reference and has to outlive the task.
QCoro::Task<ManualAlignTarget> manualAlignTarget(db::AppDatabase& database, QString kind, qint64 id)
{
    ManualAlignTarget target;
    if (kind == QStringLiteral("episode")) {
        const auto row = co_await db::libraryEpisodeById(database, id);
        if (row) {
            target.subtitlePath = row->subtitlePath.value_or(QString());
            target.videoPath = row->filePath;
        }
    } else {
        const auto row = co_await db::libraryMovieById(database, id);
        if (row) {
            target.subtitlePath = row->subtitlePath.value_or(QString());
            target.videoPath = row->filePath;
        }
    }
    co_return target;
}

QCoro::Task<std::optional<QList<TranscriptSegment>>> manualAlignSegments(db::AppDatabase& database, QString videoPath)
{
    std::optional<QList<TranscriptSegment>> none;
    try {
        // Two steps: the path leads to its latest media item, and that item's id to the segments.
        const std::optional<db::MediaItem> item = co_await database.latestMediaItemForPath(videoPath);
        if (!item)
            co_return none;
        SubtitleGenJobStore jobs(database);
        const QList<TranscriptSegment> segments = co_await jobs.segmentsForMediaItem(item->id);
        // An empty list is turned into none, so a caller has only one case to test for.
        if (segments.isEmpty())
            co_return none;
        co_return segments;
    } catch (const std::exception&) {
    }
    co_return none;
}

// Leaves from and until as the request creates them; setting those is what marks out the segment
// request.
SubtitleOffsetRequest wholeFileAlignRequest(const QString& subtitlePath, const QString& videoPath, double offset)
{
    SubtitleOffsetRequest request;
    // An offset of 2 is recorded as "[Manual align] offset=2.0 s".
    request.result = AudioSyncResult::manual(QStringLiteral("[Manual align] offset=%1 s").arg(offsetLogText(offset)),
                                             subtitlePath, videoPath, offset);
    request.source = QStringLiteral("manual");
    return request;
}

SubtitleOffsetRequest segmentAlignRequest(const QString& subtitlePath, const QString& videoPath, double offset,
                                          double start, double end)
{
    SubtitleOffsetRequest request;
    // Offset -0.5 over 12.34 to 60 reads "[Segment align] offset=-0.5 s range=12.3–60.0s". Only
    // this text is rounded to one decimal.
    request.result = AudioSyncResult::manual(QStringLiteral("[Segment align] offset=%1 s range=%2\u2013%3s")
                                                 .arg(offsetLogText(offset))
                                                 .arg(start, 0, 'f', 1)
                                                 .arg(end, 0, 'f', 1),
                                             subtitlePath, videoPath, offset);
    request.source = QStringLiteral("segment");
    // The range goes into the request unrounded and unchecked, in the order given.
    request.from = start;
    request.until = end;
    return request;
}

SubtitleManualAlignApplyOutcome alignOutcome(SubtitleOffsetOutcome outcome)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // to a newly added one.
    switch (outcome) {
        case SubtitleOffsetOutcome::applied: return SubtitleManualAlignApplyOutcome::applied;
        case SubtitleOffsetOutcome::belowThreshold: return SubtitleManualAlignApplyOutcome::belowThreshold;
        case SubtitleOffsetOutcome::unsupportedFormat: return SubtitleManualAlignApplyOutcome::unsupportedFormat;
        case SubtitleOffsetOutcome::nothingToShift: return SubtitleManualAlignApplyOutcome::nothingToShift;
    }
    // A value outside the listed cases counts as failed, so it cannot pass for an applied shift.
    return SubtitleManualAlignApplyOutcome::failed;
}

}  // namespace pel
