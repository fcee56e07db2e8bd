// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The transcode step: the step's settings become one job of the conversion
// queue, and the step waits for that job to end (polling the run's
// cancellation every 200 ms), its output becoming the file's new path.

#include "pipelines/model/StepAdapters.h"
#include "pipelines/steps/StepEnums.h"
#include "pipelines/steps/StepFiles.h"

#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/TranscodeJob.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

// What the step asks of the conversion queue.
class PipelineTranscodeQueue {
public:
    virtual ~PipelineTranscodeQueue() = default;
    virtual QCoro::Task<TranscodeJob> enqueue(QString path, TranscodeOutputMode mode, TranscodeProfile profile,
                                              std::optional<QString> versionTag, EnqueueOptions options) = 0;
    virtual QList<TranscodeJob> snapshot() const = 0;
    virtual bool cancel(int jobNumber) = 0;
};

// The program's conversion queue.
class ServiceTranscodeQueue final : public PipelineTranscodeQueue {
public:
    explicit ServiceTranscodeQueue(TranscodeQueueService& service) : m_service(service) {}
    QCoro::Task<TranscodeJob> enqueue(QString path, TranscodeOutputMode mode, TranscodeProfile profile,
                                      std::optional<QString> versionTag, EnqueueOptions options) override;
    QList<TranscodeJob> snapshot() const override { return m_service.snapshot(); }
    bool cancel(int jobNumber) override { return m_service.cancel(jobNumber); }

private:
    TranscodeQueueService& m_service;
};

// The queue job a step waits for, as the step reads it.
struct TranscodeJobUpdate {
    TranscodeRunPhase phase = TranscodeRunPhase::queued;
    QString error;       // set when failed
    QString outputPath;  // set when completed
    friend bool operator==(const TranscodeJobUpdate&, const TranscodeJobUpdate&) = default;
};
// Waiting, paused and analysing jobs read as queued; a failure without a message reads "Transcode failed".
TranscodeJobUpdate transcodeJobUpdateOf(const TranscodeJob& job);

// "keep", "version", "move" or "trash"; nothing for an unknown word.
std::optional<QString> transcodeOriginalAfter(const Json& settings);
// Whether some switched-on transcode step of the list sends its original to the trash.
bool sendsOriginalsToTrash(const QList<PipelineStep>& steps);
// The policy for a replaced original; nothing when "move" names no place.
std::optional<OriginalsPolicy> originalsPolicyFromStep(const Json& settings);

class TranscodeStepAdapter final : public StepAdapter {
public:
    // `queue` gives the conversion queue once it runs (none: the step fails plainly).
    TranscodeStepAdapter(PipelineStepServices services, std::function<PipelineTranscodeQueue*()> queue,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(200))
        : m_services(std::move(services)), m_queue(std::move(queue)), m_poll(poll)
    {}
    QCoro::Task<PipelineStepResult> run(StepContext context) override;
    bool needsLane(const StepContext& context) const override;

private:
    QCoro::Task<TranscodeProfile> resolveProfile(qint64 id);
    QCoro::Task<PipelineStepResult> watchJob(StepContext context, qint64 jobId);
    PipelineStepServices m_services;
    std::function<PipelineTranscodeQueue*()> m_queue;
    std::chrono::milliseconds m_poll;
};

}  // namespace pel
