// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/SortbayPassAfterRuns.h"

#include "pipelines/run/PipelineRunQueue.h"

namespace pel {

namespace {

// Gives its hold back when the last copy goes, whatever ended the run.
struct RunHold {
    std::function<void()> release;
    ~RunHold() { release(); }
};

}  // namespace

SortbayPassAfterRuns::SortbayPassAfterRuns(PipelineRunQueue& queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    m_queue.setOnReviewQueued([this] {
        m_leftWaiting = true;
        startWhenIdle();
    });
    // A hand-started run that ends after a triggered one that left a row waiting.
    connect(&m_queue, &PipelineRunQueue::changed, this, [this] {
        if (m_leftWaiting)
            startWhenIdle();
    });
}

SortbayPassAfterRuns::~SortbayPassAfterRuns()
{
    *m_alive = false;
    m_queue.setOnReviewQueued({});
}

std::shared_ptr<void> SortbayPassAfterRuns::hold()
{
    ++m_holds;
    auto held = std::make_shared<RunHold>();
    held->release = [this, alive = m_alive] {
        if (*alive)
            release();
    };
    return held;
}

void SortbayPassAfterRuns::noteRun(const db::PipelineRun& run)
{
    if (PipelineRunQueue::leftWaitingInSortbay(run))
        m_leftWaiting = true;
}

void SortbayPassAfterRuns::release()
{
    --m_holds;
    startWhenIdle();
}

void SortbayPassAfterRuns::startWhenIdle()
{
    if (!m_leftWaiting || m_holds > 0 || m_queue.isRunning() || !m_startPass)
        return;
    m_leftWaiting = false;
    const std::function<void()> startPass = m_startPass;
    startPass();
}

}  // namespace pel
