// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words of the queue tab: what a job's card says, what limits a running
// conversion, and the questions before clearing or removing jobs. Pure.

#include "media/transcode/TranscodeJob.h"

#include <QString>

#include <chrono>
#include <optional>

namespace pel {

// "45s", "12m", "1h 5m" (each part truncated).
QString formatShortDuration(std::chrono::seconds duration);
// MiB per second: "12 MB/s", "4.5 MB/s".
QString formatReadRate(double bytesPerSecond);
// "took 12m · 4.20 GB → 1.90 GB (-55%)"; empty when nothing is known.
QString finishedJobSummary(const TranscodeJob& job);

struct BottleneckNote {
    QString verdict;
    QString detail;
};
struct BottleneckFacts {
    std::optional<int> decoderLoad;
    std::optional<int> encoderLoad;
    std::optional<bool> usesGpu;  // none: the job's profile is gone
    std::optional<double> durationSeconds;
    qint64 inputBytes = 0;
    bool onNetworkShare = false;
    std::optional<double> speed;
};
// What sets a running conversion's speed; none without a profile.
std::optional<BottleneckNote> describeTranscodeBottleneck(const BottleneckFacts& facts);

// The chip of a card: "Queued", "42.5% (1.3x)", "Done" (or the job's note),
// "Failed", "Cancelled".
QString queueStatusText(const TranscodeJob& job);
// The line under a card's title: "~12m" for a waiting job, the remaining
// time and projected size of a running one, the summary of a completed one.
QString queueDetailText(const TranscodeJob& job);
// The profile as a card names it, " (custom)" for the user's own.
QString queueProfileText(const TranscodeJob& job);
// The card's title: the file's name.
QString queueJobTitle(const TranscodeJob& job);

// "3 to do  ·  2 finished  ·  1 failed".
QString queueCountLine(int toDo, int finished, int failed);
// "1 job is waiting to run", "3 jobs are waiting to run".
QString waitingBannerTitle(int queued);
QString waitingBannerText(bool autoStartPending);
// "2 jobs have a partial output file on disk (1.5 MB total). Delete ..."
QString partialFilesQuestion(int jobs, qint64 totalBytes);
// "Could not delete 2 partial files".
QString partialDeleteFailureTitle(int count);

}  // namespace pel
