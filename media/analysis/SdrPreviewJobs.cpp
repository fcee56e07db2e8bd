// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/SdrPreviewJobs.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/types/ProcessingSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cmath>

namespace pel {

// Makes a tone-mapped preview of one file at a time per path and keeps the latest state of each
// path's job in a map. start() publishes a running job, the progress callback republishes moved
// copies of it, and the end replaces it with a ready or failed one. The map changes through
// publish(), which emits changed(). Coroutines and callbacks can outlive the object, so they hold
// a copy of the shared m_alive flag, which the destructor clears, and test it before they touch a
// member.
SdrPreviewJob SdrPreviewJob::copyWith(std::optional<double> progress, std::optional<int> total,
                                      std::optional<bool> wasAnnounced) const
{
    SdrPreviewJob copy = *this;
    // An absent argument keeps the field as it is.
    if (progress)
        copy.progressSeconds = *progress;
    if (total)
        copy.totalSeconds = *total;
    if (wasAnnounced)
        copy.announced = *wasAnnounced;
    return copy;
}

QString sdrPreviewProgressText(const SdrPreviewJob& job)
{
    // Rounded down, so 0.9 seconds still reads as starting and 4.7 reads as 4 of 10 seconds.
    const int done = static_cast<int>(std::floor(job.progressSeconds));
    if (done <= 0)
        return QStringLiteral("Starting FFmpeg…");
    return QStringLiteral("Tone-mapping: %1 of %2 seconds").arg(done).arg(job.totalSeconds);
}

void deleteSdrPreviewFile(const QString& path)
{
    QFile::remove(path);
    const QString folder = QFileInfo(path).absolutePath();
    QDir dir(folder);
    // Hidden and system entries count as content, so a folder that holds just a hidden file stays.
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        dir.rmdir(folder);
}

SdrPreviewJobs::SdrPreviewJobs(const HdrSimulationService& hdr, ProcessingCenter* processing,
                               NotificationSink* notifications, QObject* parent)
    : QObject(parent), m_hdr(hdr), m_processing(processing), m_notifications(notifications)
{}

SdrPreviewJobs::~SdrPreviewJobs()
{
    *m_alive = false;
}

std::optional<SdrPreviewJob> SdrPreviewJobs::jobFor(const QString& path) const
{
    const auto found = m_jobs.constFind(path);
    if (found == m_jobs.constEnd())
        return std::nullopt;
    return *found;
}

void SdrPreviewJobs::publish(const SdrPreviewJob& job)
{
    // The entry of the same path is replaced, which is how a file keeps one job.
    QMap<QString, SdrPreviewJob> next = m_jobs;
    next.insert(job.filePath, job);
    m_jobs = std::move(next);
    emit changed();
}

void SdrPreviewJobs::markAnnounced(const QString& filePath)
{
    // A job already announced publishes nothing, so a listener on changed() may call this without
    // starting a loop.
    const std::optional<SdrPreviewJob> job = jobFor(filePath);
    if (job && !job->announced)
        publish(job->copyWith(std::nullopt, std::nullopt, true));
}

QCoro::Task<> SdrPreviewJobs::start(QString filePath)
{
    // A finished job's preview file goes before its entry is replaced, because that entry holds
    // the path to it.
    if (const std::optional<SdrPreviewJob> earlier = jobFor(filePath)) {
        if (earlier->status == SdrPreviewStatus::running)
            co_return;
        if (earlier->preview)
            deleteSdrPreviewFile(earlier->preview->path);
    }
    const QString taskId = QStringLiteral("sdr_preview:") + filePath;
    const QString name = QFileInfo(filePath).fileName();
    SdrPreviewJob job;
    job.filePath = filePath;
    // Published before the first co_await, so a second start() for the path finds a running job
    // and returns.
    publish(job);
    if (m_processing)
        startProcessing(*m_processing, taskId, QStringLiteral("SDR preview: ") + name,
                        QStringLiteral("Starting FFmpeg…"));

    const std::shared_ptr<bool> alive = m_alive;
    const std::function<void(double, int)> progress = [this, alive, filePath, taskId](double done, int total) {
        if (!*alive)
            return;
        // Read afresh from the map: progress that arrives after the end must not turn a finished
        // job back into a running one.
        const std::optional<SdrPreviewJob> current = jobFor(filePath);
        if (!current || current->status != SdrPreviewStatus::running)
            return;
        const SdrPreviewJob moved = current->copyWith(done, total);
        publish(moved);
        if (m_processing)
            updateProcessing(*m_processing, taskId, sdrPreviewProgressText(moved),
                             static_cast<qint64>(std::floor(done)), total);
    };
    SdrPreviewResult result;
    try {
        result = co_await m_hdr.generateToneMapPreview(filePath, progress);
    } catch (...) {
        // The exception becomes a result without a preview, so it takes the same failed branch as
        // an ordinary failure.
        const QString error = errorText(std::current_exception());
        logLine(QStringLiteral("SdrPreviewJobs"), error);
        result = SdrPreviewResult{};
        result.message = QStringLiteral("The preview stopped because of an unexpected error.");
        result.detail = error;
    }
    if (!*alive)
        co_return;

    QVariantMap details;
    if (result.preview) {
        SdrPreviewJob ready;
        ready.filePath = filePath;
        ready.status = SdrPreviewStatus::ready;
        // Progress and total both take the preview's own length, replacing the default total of
        // 10.
        ready.progressSeconds = result.preview->lengthSeconds;
        ready.totalSeconds = result.preview->lengthSeconds;
        ready.preview = result.preview;
        publish(ready);
        if (m_processing)
            finishProcessing(*m_processing, taskId,
                             QStringLiteral("Ready. Open it from the HDR list in Shrink & Convert."));
        details.insert(QStringLiteral("title"), QStringLiteral("SDR preview ready"));
        details.insert(QStringLiteral("summary"),
                       name + QStringLiteral(": open it from the HDR list in Shrink & Convert."));
    } else {
        const QString message =
            result.message.isEmpty() ? QStringLiteral("The preview could not be made.") : result.message;
        SdrPreviewJob failed;
        failed.filePath = filePath;
        failed.status = SdrPreviewStatus::failed;
        failed.error = message;
        failed.detail = result.detail;
        publish(failed);
        if (m_processing)
            finishProcessing(*m_processing, taskId, message, message);
        details.insert(QStringLiteral("title"), QStringLiteral("SDR preview failed"));
        details.insert(QStringLiteral("summary"), name + QStringLiteral(": ") + message);
        details.insert(QStringLiteral("error"), message);
    }
    if (!m_notifications)
        co_return;
    try {
        // The outcome is published by now, so a notice that cannot be sent is logged and changes
        // nothing in the job.
        co_await m_notifications->notify(QStringLiteral("backgroundJobFinished"), details);
    } catch (...) {
        logLine(QStringLiteral("SdrPreviewJobs"),
                QStringLiteral("the end notice could not be sent: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel
