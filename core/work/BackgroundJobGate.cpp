// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/BackgroundJobGate.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QTimer>

namespace pel {

// Parks coroutines on promises until the gate opens or a slot comes free. A job first waits out
// pauses and playback holds, then takes a slot, and gives it back through leaveRunning(). Both
// waits share one pattern: a promise goes into a list, and whoever changes the state finishes it.
QCoro::Task<> yieldToEventLoop()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

BackgroundJobGate::BackgroundJobGate(QObject* parent) : QObject(parent) {}

BackgroundJobGate::Waiter BackgroundJobGate::newWaiter()
{
    auto w = std::make_shared<QPromise<void>>();
    w->start();
    return w;
}

void BackgroundJobGate::complete(const Waiter& w)
{
    if (!w->future().isFinished())
        w->finish();
}

QFuture<void> BackgroundJobGate::resumed()
{
    if (isOpen())
        return QtFuture::makeReadyFuture();
    const Waiter w = newWaiter();
    m_pauseWaiters << w;
    return w->future();
}

QCoro::Task<> BackgroundJobGate::waitWhilePaused()
{
    if (isOpen())
        co_return;
    const QFuture<void> open = resumed();
    co_await open;
}

QCoro::Task<> BackgroundJobGate::acquireSlot()
{
    if (m_running < kSlots) {
        ++m_running;
        co_return;
    }
    // The holder hands its slot over; running stays as it is.
    const Waiter w = newWaiter();
    m_slotWaiters << w;
    co_await w->future();
}

void BackgroundJobGate::releaseSlot()
{
    // With both slots taken and one job waiting, m_running stays 2 across the handover, so a
    // newcomer cannot slip in before the woken job resumes.
    if (!m_slotWaiters.isEmpty()) {
        complete(m_slotWaiters.takeFirst());
        return;
    }
    if (m_running > 0)
        --m_running;
}

QCoro::Task<> BackgroundJobGate::yieldToWaiters()
{
    if (m_slotWaiters.isEmpty() || m_running == 0)
        co_return;
    // Release comes first: the oldest waiter gets the slot while the count stays full, so
    // acquireSlot() queues this caller last.
    releaseSlot();
    emit changes();
    co_await acquireSlot();
    emit changes();
}

void BackgroundJobGate::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused)
        releasePauseWaiters();
    emit changes();
}

void BackgroundJobGate::holdForPlayback()
{
    ++m_playbackHolds;
    emit changes();
}

void BackgroundJobGate::releasePlaybackHold()
{
    if (m_playbackHolds == 0)
        return;
    --m_playbackHolds;
    // Wakes nobody while another hold or a user pause remains: going from two holds to one leaves
    // the gate shut.
    releasePauseWaiters();
    emit changes();
}

void BackgroundJobGate::clearPlaybackHolds()
{
    if (m_playbackHolds == 0)
        return;
    m_playbackHolds = 0;
    releasePauseWaiters();
    emit changes();
}

void BackgroundJobGate::releasePauseWaiters()
{
    if (!isOpen())
        return;
    // Emptied before the loop, since a continuation run by finish() may shut the gate and park a
    // new waiter.
    const QList<Waiter> waiters = std::exchange(m_pauseWaiters, {});
    for (const Waiter& w : waiters)
        complete(w);
}

void BackgroundJobGate::enterRunning(const QString& label)
{
    m_waitingLabels.removeOne(label);
    m_runningLabels << label;
    emit changes();
}

void BackgroundJobGate::leaveRunning(const QString& label)
{
    m_runningLabels.removeOne(label);
    releaseSlot();
    emit changes();
}

}  // namespace pel
