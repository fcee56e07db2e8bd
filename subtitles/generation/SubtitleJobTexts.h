// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of one generation job as its row in the jobs dialog shows them,
// as pure functions of the entry and the time the row is drawn.

#include "subtitles/generation/SubtitleGenQueue.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace pel {

// "m:ss" under an hour, else "h:mm:ss".
QString clockDurationText(std::chrono::milliseconds duration);
// Whole MB below 1 GiB, else GB with one decimal.
QString byteSizeText(qint64 bytes);
// Done chunks over total chunks, 0..1; 0 without chunks.
double chunkFraction(const SubtitleGenQueueEntry& job);
QString jobStatusText(const SubtitleGenQueueEntry& job, const QDateTime& now);

// The chip beside a job's name; the screen picks the colour of its tone.
enum class JobChipTone { muted, amber, accent, green, red };
struct JobStateChip {
    QString label;
    JobChipTone tone = JobChipTone::muted;
    bool operator==(const JobStateChip&) const = default;
};
JobStateChip jobStateChip(const SubtitleGenQueueEntry& job);

}  // namespace pel
