// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Standard-range previews of HDR files made in the background, one per file,
// listed under Processing and announced when each ends. Only the latest job
// of a file is kept, in memory: nothing survives a restart.

#include "media/analysis/HdrAndAdBreaks.h"
#include "media/analysis/AnalysisEnums.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace pel {

class NotificationSink;
class ProcessingCenter;

struct SdrPreviewJob {
    QString filePath;
    SdrPreviewStatus status = SdrPreviewStatus::running;
    double progressSeconds = 0;
    int totalSeconds = 10;
    std::optional<SdrPreviewFile> preview;
    std::optional<QString> error;
    std::optional<QString> detail;
    bool announced = false;

    SdrPreviewJob copyWith(std::optional<double> progress, std::optional<int> total = std::nullopt,
                           std::optional<bool> wasAnnounced = std::nullopt) const;
};

// "Tone-mapping: 4 of 10 seconds", or "Starting FFmpeg…" before the first second.
QString sdrPreviewProgressText(const SdrPreviewJob& job);

// Deletes a preview file and then its folder when that is empty; errors are ignored.
void deleteSdrPreviewFile(const QString& path);

class SdrPreviewJobs : public QObject {
    Q_OBJECT
public:
    SdrPreviewJobs(const HdrSimulationService& hdr, ProcessingCenter* processing, NotificationSink* notifications,
                   QObject* parent = nullptr);
    ~SdrPreviewJobs() override;

    const QMap<QString, SdrPreviewJob>& jobs() const { return m_jobs; }
    std::optional<SdrPreviewJob> jobFor(const QString& path) const;
    // Ends when the job has ended; nothing when one runs for the file already.
    QCoro::Task<> start(QString filePath);
    // The screen has shown the job's outcome.
    void markAnnounced(const QString& filePath);

signals:
    void changed();

private:
    void publish(const SdrPreviewJob& job);

    const HdrSimulationService& m_hdr;
    QPointer<ProcessingCenter> m_processing;
    NotificationSink* m_notifications;
    QMap<QString, SdrPreviewJob> m_jobs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
