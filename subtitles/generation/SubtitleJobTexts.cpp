// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleJobTexts.h"

#include <algorithm>
#include <cmath>

namespace pel {

using std::chrono::milliseconds;

// Named, so the unity build does not meet other files' helpers.
namespace job_texts {

// Turns a queue entry and the time of drawing into the status line and the chip of a job.
// jobStatusText and jobStateChip both look first for a cancel request on a job that has not ended,
// and only then at the status, so the two agree while a job is stopping. The small helpers supply
// clock times, byte sizes and percentages. Nothing is kept between calls, so a running clock moves
// on only when the caller asks again with a later time.
QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Time since the job started; none without a start.
std::optional<milliseconds> elapsed(const SubtitleGenQueueEntry& job, const QDateTime& now)
{
    // An invalid start time counts as no start, so no time is shown for it.
    if (!job.startedAt || !job.startedAt->isValid())
        return std::nullopt;
    // Held at zero in case the clock was set back after the start.
    return milliseconds(std::max<qint64>(0, job.startedAt->msecsTo(now)));
}

QString elapsedSuffix(const SubtitleGenQueueEntry& job, const QDateTime& now)
{
    const std::optional<milliseconds> e = elapsed(job, now);
    // The first three seconds show no clock; from then on the suffix reads like "0:03".
    if (!e || *e < std::chrono::seconds(3))
        return {};
    return QStringLiteral("  ·  ") + clockDurationText(*e);
}

int percent(double fraction)
{
    // Rounded to the nearest whole number, so 299 of 300 chunks already shows 100.
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

}  // namespace job_texts

QString clockDurationText(milliseconds duration)
{
    // Fractions of a second are dropped and negative durations become zero. 3725900 ms is 3725 s,
    // which gives 5 seconds and 62 minutes, shown as "1:02:05".
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 s = total % 60;
    const qint64 minutes = total / 60;
    if (minutes < 60)
        return QString::number(minutes) + u':' + job_texts::twoDigits(s);
    return QString::number(minutes / 60) + u':' + job_texts::twoDigits(minutes % 60) + u':' + job_texts::twoDigits(s);
}

QString byteSizeText(qint64 bytes)
{
    constexpr qint64 gib = 1073741824;
    // Units are binary although labelled MB and GB: 1572864 bytes is 1.5 units and shows "2 MB",
    // and 1610612736 bytes shows "1.5 GB".
    if (bytes < gib)
        return QString::number(std::llround(double(bytes) / 1048576.0)) + QStringLiteral(" MB");
    return QString::number(double(bytes) / double(gib), 'f', 1) + QStringLiteral(" GB");
}

double chunkFraction(const SubtitleGenQueueEntry& job)
{
    // Guards the division while the number of chunks is not known yet.
    if (job.totalChunks < 1)
        return 0;
    return std::clamp(double(job.chunksDone) / double(job.totalChunks), 0.0, 1.0);
}

QString jobStatusText(const SubtitleGenQueueEntry& job, const QDateTime& now)
{
    using S = SubtitleGenRunStatus;
    // A job that has already ended keeps its final text even if a cancel was requested.
    if (job.cancelRequested && !job.terminal()) {
        switch (job.status) {
            case S::running: return QStringLiteral("Cancelling… stops when the step it is on ends. Nothing is saved.");
            case S::downloading: {
                QString text = QStringLiteral("Cancelling… the speech model finishes downloading first");
                // The sizes are left out until the expected total is known.
                if (job.bytesExpected >= 1)
                    text += QStringLiteral(" (") + byteSizeText(job.bytesReceived) + QStringLiteral(" of ") +
                            byteSizeText(job.bytesExpected) + u')';
                return text + QStringLiteral(
                                  ", since every generation needs it. This file then stops without being "
                                  "transcribed. Nothing is saved.");
            }
            default: return QStringLiteral("Cancelling… stops in a moment. Nothing is saved.");
        }
    }
    switch (job.status) {
        case S::queued: return QStringLiteral("Queued");
        case S::starting:
            return job.stageText.value_or(QStringLiteral("Loading model…")) + job_texts::elapsedSuffix(job, now);
        case S::downloading:
            if (job.bytesExpected < 1)
                return QStringLiteral("Preparing model (first use)…");
            return QStringLiteral("Preparing model (first use)… ") + byteSizeText(job.bytesReceived) +
                   QStringLiteral(" of ") + byteSizeText(job.bytesExpected) + QStringLiteral("  (") +
                   QString::number(job_texts::percent(job.downloadFraction)) + QStringLiteral("%)");
        case S::running: {
            QString text;
            // A stage text wins over the chunk counts, which appear only when no stage is set and
            // the total is known.
            if (job.stageText)
                text = *job.stageText;
            else if (job.totalChunks < 1)
                text = QStringLiteral("Preparing…");
            else {
                text = QString::number(job_texts::percent(chunkFraction(job))) + QStringLiteral("%  ") +
                       QString::number(job.chunksDone) + u'/' + QString::number(job.totalChunks) +
                       QStringLiteral(" chunks");
                // currentChunk counts from zero, hence the added one. With 3 of 8 done and
                // currentChunk 3 the line reads "38%  3/8 chunks  (chunk 4 of 8)".
                if (job.currentChunk)
                    text += QStringLiteral("  (chunk ") + QString::number(*job.currentChunk + 1) +
                            QStringLiteral(" of ") + QString::number(job.totalChunks) + u')';
            }
            return text + job_texts::elapsedSuffix(job, now);
        }
        case S::completed: {
            // Measured to the finish; an entry that never recorded one counts to now.
            const QDateTime finished = job.finishedAt.value_or(now);
            // The finish takes the place of the present time, so the duration stops growing once
            // it is recorded. Without a valid start only "Completed" is shown.
            const std::optional<milliseconds> e = job_texts::elapsed(job, finished);
            return e ? QStringLiteral("Completed in ") + clockDurationText(*e) : QStringLiteral("Completed");
        }
        case S::failed: return QStringLiteral("Failed");
        case S::cancelled: return QStringLiteral("Cancelled");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is not handled.
    return {};
}

JobStateChip jobStateChip(const SubtitleGenQueueEntry& job)
{
    using S = SubtitleGenRunStatus;
    // The same test as in jobStatusText; change both together, or the chip and the line will
    // disagree.
    if (job.cancelRequested && !job.terminal())
        return {QStringLiteral("Cancelling"), JobChipTone::amber};
    switch (job.status) {
        case S::queued: return {QStringLiteral("Queued"), JobChipTone::muted};
        case S::starting: return {QStringLiteral("Loading"), JobChipTone::amber};
        case S::downloading: return {QStringLiteral("Preparing"), JobChipTone::amber};
        case S::running: return {QStringLiteral("Running"), JobChipTone::accent};
        case S::completed: return {QStringLiteral("Done"), JobChipTone::green};
        case S::failed: return {QStringLiteral("Failed"), JobChipTone::red};
        case S::cancelled: return {QStringLiteral("Cancelled"), JobChipTone::muted};
    }
    return {};
}

}  // namespace pel
