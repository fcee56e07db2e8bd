// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeQueueTexts.h"

#include "media/transcode/TranscodeQueueService.h"

#include <QStringList>

#include <cmath>

namespace pel {

// Turns job state and measurements into the short texts shown for the queue, without input or
// output and without keeping state. The row texts choose their wording by job status:
// queueDetailText hands completed jobs to finishedJobSummary, and both build durations with
// formatShortDuration. describeTranscodeBottleneck works apart from them, weighing encoder load,
// speed and file location into a verdict plus a longer explanation. The remaining functions word
// titles, counts and questions, mostly choosing between singular and plural.
QString formatShortDuration(std::chrono::seconds duration)
{
    // Negative durations are shown as "0s".
    const qint64 total = std::max<qint64>(0, duration.count());
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60;
    // Smaller units are cut off, not rounded: 3725 s has 62 whole minutes and gives "1h 2m", 125 s
    // gives "2m", and 59 s gives "59s".
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes - 60 * hours);
    if (minutes >= 1)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1s").arg(total);
}

QString formatReadRate(double bytesPerSecond)
{
    // One unit here is 1048576 bytes, so 5242880 bytes per second prints as "5.0 MB/s" and
    // 15728640 as "15 MB/s".
    const double mib = bytesPerSecond / 1048576.0;
    if (mib >= 10)
        return QStringLiteral("%1 MB/s").arg(std::llround(mib));
    return QStringLiteral("%1 MB/s").arg(mib, 0, 'f', 1);
}

QString finishedJobSummary(const TranscodeJob& job)
{
    QStringList parts;
    // If the clock was set back during the job, the end lies before the start and the duration is
    // left out.
    if (job.startedAt && job.completedAt && *job.completedAt >= *job.startedAt)
        parts << QStringLiteral("took ") +
                     formatShortDuration(std::chrono::seconds(job.startedAt->secsTo(*job.completedAt)));
    // Both sizes must be known and positive; this also keeps the division below from dividing by
    // zero.
    if (job.inputSizeBytes > 0 && job.outputSizeBytes && *job.outputSizeBytes > 0) {
        const qint64 in = job.inputSizeBytes;
        const qint64 out = *job.outputSizeBytes;
        // Change relative to the input: 4000 bytes shrinking to 1000 gives -75, growing to 5000
        // gives 25. The minus comes with the number, so only increases need a sign added, and zero
        // stays bare.
        const qint64 percent = std::llround(double(out - in) * 100.0 / double(in));
        parts << QStringLiteral("%1 → %2 (%3%4%)")
                     .arg(formatBytes(in), formatBytes(out), percent >= 1 ? QStringLiteral("+") : QString())
                     .arg(percent);
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<BottleneckNote> describeTranscodeBottleneck(const BottleneckFacts& f)
{
    // Without knowing whether the graphics card is used, no verdict can be given and the caller
    // gets none.
    if (!f.usesGpu)
        return std::nullopt;
    const bool gpu = *f.usesGpu;
    std::optional<double> rate;
    // Average bytes per second of media times the conversion speed: 6000000000 bytes over 6000 s
    // at speed 10 are read at 10000000 bytes per second, shown as "9.5 MB/s".
    if (f.speed && *f.speed > 0 && f.durationSeconds && *f.durationSeconds > 0)
        rate = double(f.inputBytes) / *f.durationSeconds * *f.speed;
    // Empty when the rate is unknown, so the verdicts can append it unconditionally.
    const QString rateSuffix = rate ? QStringLiteral(" (") + formatReadRate(*rate) + u')' : QString();
    QStringList detail;
    // A missing decoder load is shown as 0. When the encoder load is missing, that is mentioned
    // only for jobs on the graphics card.
    if (f.encoderLoad)
        detail << QStringLiteral("Hardware encoder %1 %, decoder %2 %.")
                      .arg(*f.encoderLoad)
                      .arg(f.decoderLoad.value_or(0));
    else if (gpu)
        detail << QStringLiteral("The encoder load could not be measured on this graphics card.");
    if (rate)
        detail << QStringLiteral("Reading the file at ") + formatReadRate(*rate) + u'.';
    detail << (f.onNetworkShare ? QStringLiteral("The file is on a network share.")
                                : QStringLiteral("The file is on a local disk."));
    detail << QStringLiteral(
        "Reading, decoding, encoding and writing run as one chain, and the slowest step sets the speed. A hardware "
        "encoder is a separate part of the graphics card, so its load does not show in the general GPU figure.");
    BottleneckNote note;
    note.detail = detail.join(u' ');
    // With no usable encoder load the verdict rests on speed and location. From 8.0 up, reading is
    // named as the limit; below that the encoder or CPU is, except for a network file slower than
    // 1.0. Speed 0.5 thus blames the CPU for a local file in a CPU job, but probably the network
    // for one on a share.
    if (!gpu || !f.encoderLoad) {
        if (f.speed && *f.speed >= 8.0)
            note.verdict = QStringLiteral("Limited by reading the file from ") +
                           (f.onNetworkShare ? QStringLiteral("the network") : QStringLiteral("the disk")) + rateSuffix;
        else if (!f.onNetworkShare || !f.speed || *f.speed >= 1.0)
            note.verdict =
                gpu ? QStringLiteral("Limited by the hardware encoder") : QStringLiteral("Limited by CPU encoding");
        else
            note.verdict = QStringLiteral("Probably limited by reading the file from the network") + rateSuffix;
        return note;
    }
    // The measured load decides first: 85 names the encoder as the limit, 70 only states the load,
    // and 40 points to the input side, where location picks the wording.
    const int e = *f.encoderLoad;
    if (e >= 80)
        note.verdict = QStringLiteral("Limited by the hardware encoder (%1 %)").arg(e);
    else if (e >= 60)
        note.verdict = QStringLiteral("Encoder at %1 %").arg(e);
    else if (!f.onNetworkShare)
        note.verdict = QStringLiteral("Limited by reading or decoding the file (encoder at %1 %)").arg(e);
    else
        note.verdict = QStringLiteral("Limited by reading the file from the network") + rateSuffix;
    return note;
}

QString queueStatusText(const TranscodeJob& job)
{
    switch (job.status) {
        case TranscodeStatus::running: {
            // Progress is a fraction, so 0.425 shows as "42.5%"; the speed is added only once it
            // is known.
            QString text = QString::number(job.progress * 100.0, 'f', 1) + u'%';
            if (job.speed)
                text += QStringLiteral(" (") + QString::number(*job.speed, 'f', 1) + QStringLiteral("x)");
            return text;
        }
        // A note stored on the job takes the place of the plain "Done".
        case TranscodeStatus::completed: return job.note.value_or(QStringLiteral("Done"));
        case TranscodeStatus::failed: return QStringLiteral("Failed");
        case TranscodeStatus::cancelled: return QStringLiteral("Cancelled");
        default: return QStringLiteral("Queued");
    }
}

QString queueDetailText(const TranscodeJob& job)
{
    switch (job.status) {
        case TranscodeStatus::running: {
            QStringList parts;
            // Remaining media time divided by speed: 3600 s at progress 0.25 and speed 2 leaves
            // 1350 s, shown as "22m". A speed of zero is excluded because it would divide by zero,
            // and progress above 1 ends as "0s".
            if (job.speed && *job.speed > 0 && job.durationSeconds)
                parts << formatShortDuration(
                    std::chrono::seconds(std::llround(*job.durationSeconds * (1.0 - job.progress) / *job.speed)));
            if (job.projectedSizeBytes)
                parts << QStringLiteral("heading for about ") + formatBytes(*job.projectedSizeBytes);
            return parts.join(QStringLiteral(" · "));
        }
        case TranscodeStatus::completed: return finishedJobSummary(job);
        case TranscodeStatus::failed:
        case TranscodeStatus::cancelled: return QString();
        default:
            return job.estimatedRunTime ? QStringLiteral("~") + formatShortDuration(*job.estimatedRunTime) : QString();
    }
}

QString queueProfileText(const TranscodeJob& job)
{
    // The suffix depends on the id alone: zero and above get it, negative ids show the bare name.
    return job.profileId >= 0 ? job.profileName + QStringLiteral(" (custom)") : job.profileName;
}

QString queueJobTitle(const TranscodeJob& job)
{
    if (!job.fileName.isEmpty())
        return job.fileName;
    // Cuts at the last slash and then at the last backslash, so both path styles work. When a
    // separator is absent, lastIndexOf gives -1 and the text is kept from its start.
    QString name = job.inputPath.mid(job.inputPath.lastIndexOf(u'/') + 1);
    return name.mid(name.lastIndexOf(u'\\') + 1);
}

QString queueCountLine(int toDo, int finished, int failed)
{
    // The waiting count is shown even at zero, while the other two appear only when positive.
    QString line = QStringLiteral("%1 to do").arg(toDo);
    if (finished > 0)
        line += QStringLiteral("  ·  %1 finished").arg(finished);
    if (failed > 0)
        line += QStringLiteral("  ·  %1 failed").arg(failed);
    return line;
}

QString waitingBannerTitle(int queued)
{
    return queued == 1 ? QStringLiteral("1 job is waiting to run")
                       : QStringLiteral("%1 jobs are waiting to run").arg(queued);
}

QString waitingBannerText(bool autoStartPending)
{
    return autoStartPending ? QStringLiteral(
                                  "They were queued in an earlier session and start on their own in a few seconds. "
                                  "Remove them if you no longer want them.")
                            : QStringLiteral(
                                  "They were queued in an earlier session. Start them, or remove the ones you no "
                                  "longer want.");
}

QString partialFilesQuestion(int jobs, qint64 totalBytes)
{
    // The number and its phrase are filled in separately so the verb agrees: "1 job has", "3 jobs
    // have".
    return QStringLiteral(
               "%1 %2 a partial output file on disk (%3 total). Delete the files too, or leave them where "
               "they are?")
        .arg(jobs)
        .arg(jobs == 1 ? QStringLiteral("job has") : QStringLiteral("jobs have"))
        .arg(formatBytes(totalBytes));
}

QString partialDeleteFailureTitle(int count)
{
    // Only a count of exactly one takes the singular.
    return QStringLiteral("Could not delete %1 partial %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

}  // namespace pel
