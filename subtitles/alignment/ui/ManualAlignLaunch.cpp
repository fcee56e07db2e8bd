// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/alignment/ui/ManualAlignLaunch.h"

#include "subtitles/alignment/ManualAlignOpener.h"

namespace pel {

namespace {

// Looks up the subtitle, video and segments behind a library row, then shows the alignment with
// two callbacks that turn a chosen offset into a write request. The callbacks own copies of the
// writer and both paths, so they need nothing from the launching coroutine's frame. writeThrough
// takes its arguments by value because a coroutine keeps such copies in its frame, while
// references could dangle once it suspends.
QCoro::Task<SubtitleManualAlignApplyOutcome> writeThrough(
    std::function<QCoro::Task<SubtitleOffsetOutcome>(SubtitleOffsetRequest)> write, SubtitleOffsetRequest request)
{
    const SubtitleOffsetOutcome outcome = co_await write(request);
    co_return alignOutcome(outcome);
}

}  // namespace

QCoro::Task<int> openManualAlignmentForItem(QWidget* context, ManualAlignLinks links, QString kind, qint64 id,
                                            double initialOffset)
{
    // The widget can be destroyed while a database read is suspended. QPointer then turns null,
    // and the check after each read returns 0 instead of using a dead parent.
    QPointer<QWidget> owner(context);
    if (!links.database || !links.write)
        co_return 0;
    // Borrowed, not owned: the database must outlive both reads below.
    db::AppDatabase* database = links.database;
    const ManualAlignTarget target = co_await manualAlignTarget(*database, kind, id);
    if (!owner)
        co_return 0;
    if (target.subtitlePath.isEmpty() || target.videoPath.isEmpty()) {
        ScreenNotices(owner).notice(NoticeSeverity::Warning, QStringLiteral("Cannot open manual alignment"),
                                    QStringLiteral("No subtitle file is associated with this file. Generate one with "
                                                   "AI first, or drop an .srt next to the video."));
        co_return 0;
    }
    const std::optional<QList<TranscriptSegment>> segments = co_await manualAlignSegments(*database, target.videoPath);
    if (!owner)
        co_return 0;
    const auto write = links.write;
    const QString subtitle = target.subtitlePath;
    const QString video = target.videoPath;
    ManualAlignArguments arguments;
    arguments.subtitlePath = subtitle;
    arguments.videoPath = video;
    arguments.segments = segments;
    arguments.initialOffset = initialOffset;
    arguments.applyOffset = [write, subtitle, video](double offset) {
        return writeThrough(write, wholeFileAlignRequest(subtitle, video, offset));
    };
    arguments.applySegmentOffset = [write, subtitle, video](double offset, double start, double end) {
        return writeThrough(write, segmentAlignRequest(subtitle, video, offset, start, end));
    };
    QWidget* where = owner.data();
    const std::optional<int> changed = co_await showManualAlignment(where, arguments, links.services);
    // A dialog that gives no count is reported as 0 writes.
    co_return changed.value_or(0);
}

}  // namespace pel
