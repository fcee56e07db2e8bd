// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/TrackedWork.h"

#include "app/work/StartedWork.h"
#include "core/work/PreciseDeadline.h"

#include <QPointer>

namespace pel::app {

namespace tracked_work {

QCoro::Task<> runCounted(std::function<QCoro::Task<>()> work, std::function<void()> leave)
{
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    leave();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tracked_work

void TrackedWork::enter()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->running;
}

std::function<void()> TrackedWork::leaver()
{
    std::shared_ptr<State> state = m_state;
    QPointer<TrackedWork> self(this);
    return [state, self] {
        bool nowIdle = false;
        {
            std::lock_guard lock(state->mutex);
            nowIdle = --state->running == 0;
        }
        if (nowIdle && self)
            emit self->becameIdle();
    };
}

bool TrackedWork::start(std::function<QCoro::Task<>()> work, Failure onFailure)
{
    if (stopRequested())
        return false;
    enter();
    std::function<void()> leave = leaver();
    std::function<QCoro::Task<>()> counted = [work, leave] { return tracked_work::runCounted(work, leave); };
    startWork(std::move(counted), std::move(onFailure));
    return true;
}

QCoro::Task<> TrackedWork::run(std::function<QCoro::Task<>()> work)
{
    if (stopRequested())
        throw WorkClosing();
    enter();
    std::function<void()> leave = leaver();
    co_await tracked_work::runCounted(std::move(work), std::move(leave));
}

void TrackedWork::beginClosing()
{
    if (!m_state->closing.exchange(true))
        m_state->closingPromise.finish();
}

void TrackedWork::throwIfStopping() const
{
    if (stopRequested())
        throw WorkClosing();
}

int TrackedWork::running() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

std::function<bool()> TrackedWork::stopCheck() const
{
    std::shared_ptr<State> state = m_state;
    return [state] { return state->closing.load(); };
}

QCoro::Task<bool> TrackedWork::idleWithin(std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    const steady_clock::time_point due = steady_clock::now() + limit;
    QPointer<TrackedWork> self(this);
    while (self && self->running() > 0) {
        const milliseconds left = ceil<milliseconds>(due - steady_clock::now());
        if (left <= milliseconds(0))
            co_return false;
        // Short slices: the last work may leave on another thread just before
        // this wait connects to its signal.
        co_await signalWithin(self.data(), &TrackedWork::becameIdle, std::min(left, milliseconds(50)));
    }
    co_return true;
}

}  // namespace pel::app
