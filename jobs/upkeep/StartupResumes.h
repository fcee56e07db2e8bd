// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Queues resumed after start: the transcode queue's recent waiting jobs and
// the persisted subtitle generation jobs.

#include "jobs/upkeep/SchedulerStartWork.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <functional>

namespace pel {

// What the resume needs of the transcode queue.
class TranscodeResumeTarget {
public:
    virtual ~TranscodeResumeTarget() = default;
    // When each job with status "queued" was queued.
    virtual QList<QDateTime> queuedJobTimes() const = 0;
    virtual void setResumePending(bool pending) = 0;
    virtual QCoro::Task<> notifyChanged() = 0;
    // Makes the queue active and starts its next jobs.
    virtual QCoro::Task<> resume() = 0;
};

struct TranscodeAutoResume {
    TranscodeResumeTarget* queue = nullptr;
    std::function<QDateTime()> clock;  // none: now
    Sleeper sleep;                     // none: the timer
    std::chrono::milliseconds delay{20000};
    DisposedFlag disposed;  // the owner went: nothing more is done
};
// Recent (under 72 hours) queued jobs set the pending flag at once; after the
// delay the flag clears and the queue resumes when such a job still waits,
// else only publishes its state. Older jobs wait for the user.
QCoro::Task<> scheduleTranscodeAutoResume(TranscodeAutoResume resume);

struct SubtitleJobsResume {
    // Asks the subtitle generation queue to resume its persisted jobs.
    std::function<QCoro::Task<>()> resumeQueue;
    // Whether the main shell is still shown.
    std::function<bool()> shellShown;
    Sleeper sleep;  // none: the timer
    std::chrono::milliseconds delay{15000};
};
// After the delay, while the shell is shown, the queue resumes.
QCoro::Task<> resumeSubtitleJobsAfterStart(SubtitleJobsResume resume);

}  // namespace pel

namespace pel {

class TranscodeQueueState;

// The resume over the restored queue state; the queue service runs the jobs.
class RestoredTranscodeQueue final : public TranscodeResumeTarget {
public:
    RestoredTranscodeQueue(TranscodeQueueState& state, std::function<QCoro::Task<>()> resumeService)
        : m_state(state), m_resume(std::move(resumeService))
    {}
    QList<QDateTime> queuedJobTimes() const override;
    // Kept on the queue's state too, where the queue tab reads it.
    void setResumePending(bool pending) override;
    bool resumePending() const { return m_pending; }
    QCoro::Task<> notifyChanged() override;
    QCoro::Task<> resume() override;

private:
    TranscodeQueueState& m_state;
    std::function<QCoro::Task<>()> m_resume;
    bool m_pending = false;
};

}  // namespace pel
