// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/StartupResumes.h"

namespace pel {

namespace startup_resumes_detail {

// Resumes two queues a while after start. The transcode path looks at the queued jobs twice,
// before and after its delay, and shows a pending flag in between; it works through an abstract
// target, which the adapter at the end implements over the queue's state and a service callback.
// The subtitle path only waits, checks the shell and calls its queue.
bool anyRecent(const QList<QDateTime>& times, const QDateTime& now)
{
    // Exactly 72 hours is no longer recent, while a time later than now gives a negative span and
    // counts as recent.
    for (const QDateTime& at : times)
        if (at.isValid() && at.msecsTo(now) < qint64(72) * 3600 * 1000)
            return true;
    return false;
}

}  // namespace startup_resumes_detail

QCoro::Task<> scheduleTranscodeAutoResume(TranscodeAutoResume resume)
{
    using startup_resumes_detail::anyRecent;
    TranscodeResumeTarget* queue = resume.queue;
    if (!queue)
        co_return;
    const QList<QDateTime> before = queue->queuedJobTimes();
    if (!before.isEmpty() && anyRecent(before, resume.clock ? resume.clock() : QDateTime::currentDateTime())) {
        queue->setResumePending(true);
        co_await queue->notifyChanged();
    }
    const Sleeper sleep = resume.sleep ? resume.sleep : timerSleeper();
    co_await sleep(resume.delay);
    if (resume.disposed && resume.disposed())
        co_return;
    // Jobs may have changed or aged during the wait, so they are read again: one queued 71:59:50
    // ago sets the flag, but after 20 seconds it is at 72:00:10 and is not resumed.
    queue->setResumePending(false);
    const QList<QDateTime> after = queue->queuedJobTimes();
    if (!after.isEmpty() && anyRecent(after, resume.clock ? resume.clock() : QDateTime::currentDateTime()))
        co_await queue->resume();
    else
        co_await queue->notifyChanged();
}

QCoro::Task<> resumeSubtitleJobsAfterStart(SubtitleJobsResume resume)
{
    const Sleeper sleep = resume.sleep ? resume.sleep : timerSleeper();
    co_await sleep(resume.delay);
    // Without a callback the shell counts as shown.
    if (resume.shellShown && !resume.shellShown())
        co_return;
    co_await resume.resumeQueue();
}

}  // namespace pel

#include "media/transcode/TranscodeQueueState.h"

namespace pel {

void RestoredTranscodeQueue::setResumePending(bool pending)
{
    m_pending = pending;
    m_state.setAutoStartPending(pending);
}

QList<QDateTime> RestoredTranscodeQueue::queuedJobTimes() const
{
    QList<QDateTime> times;
    for (const TranscodeJob& job : m_state.jobs())
        if (job.status == TranscodeStatus::queued)
            times << job.queuedAt;
    return times;
}

QCoro::Task<> RestoredTranscodeQueue::notifyChanged()
{
    co_await m_state.notifyChanged();
}

QCoro::Task<> RestoredTranscodeQueue::resume()
{
    if (m_resume)
        co_await m_resume();
}

}  // namespace pel
