// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What opening manual alignment for a library row needs from the library:
// the row's subtitle and video, the speech segments of the newest generation
// job for that video, and the two writes the alignment offers, both through
// the one writer of subtitle offsets.

#include "core/types/SubtitleEnums.h"
#include "subtitles/alignment/AlignmentEnums.h"
#include "subtitles/timing/TimingEnums.h"
#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"
#include "subtitles/engine/TranscriptSegments.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

struct ManualAlignTarget {
    QString subtitlePath;  // empty when the row has none
    QString videoPath;
};

// Kind "episode" reads the episode rows, any other the film rows; a missing
// row gives empty paths.
QCoro::Task<ManualAlignTarget> manualAlignTarget(db::AppDatabase& database, QString kind, qint64 id);
// The newest generation job's segments of the queue row that entered as the
// video; none without a row or segments, and on any failure.
QCoro::Task<std::optional<QList<TranscriptSegment>>> manualAlignSegments(db::AppDatabase& database, QString videoPath);

// The records the two writes hand to the offset writer.
SubtitleOffsetRequest wholeFileAlignRequest(const QString& subtitlePath, const QString& videoPath, double offset);
SubtitleOffsetRequest segmentAlignRequest(const QString& subtitlePath, const QString& videoPath, double offset,
                                          double start, double end);

SubtitleManualAlignApplyOutcome alignOutcome(SubtitleOffsetOutcome outcome);

}  // namespace pel
