// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The gate every heavy background job passes: two run slots handed over first
// come, first served, held shut while the user has paused background work or
// while a video plays. Everything runs on one event loop; waiting means
// parking a pending completion, never blocking.

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QStringList>

#include <functional>
#include <memory>

namespace pel {

class BackgroundJobGate : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 2;

    explicit BackgroundJobGate(QObject* parent = nullptr);

    // Runs the job once the gate is open and a slot is free; its failure is
    // passed on after the slot has been given back.
    template <class T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> job, QString label = QStringLiteral("background job"));

    QCoro::Task<> waitWhilePaused();
    // Finished once work may run again (at once while the gate is open), for
    // callers that chain on it: nothing of theirs stays suspended when the
    // gate goes while still paused.
    QFuture<void> resumed();
    QCoro::Task<> acquireSlot();
    void releaseSlot();
    QCoro::Task<> yieldToWaiters();

    void setPaused(bool paused);
    void holdForPlayback();
    void releasePlaybackHold();
    void clearPlaybackHolds();
    void releasePauseWaiters();

    bool isOpen() const { return !m_paused && m_playbackHolds == 0; }
    int running() const { return m_running; }
    int playbackHolds() const { return m_playbackHolds; }
    bool paused() const { return m_paused; }
    // Callers parked until the gate opens again (each resumed() handed out
    // while it was shut).
    int pauseWaiters() const { return int(m_pauseWaiters.size()); }
    QStringList runningLabels() const { return m_runningLabels; }
    QStringList waitingLabels() const { return m_waitingLabels; }

signals:
    void changes();

private:
    using Waiter = std::shared_ptr<QPromise<void>>;
    static Waiter newWaiter();
    static void complete(const Waiter& w);
    void enterRunning(const QString& label);
    void leaveRunning(const QString& label);

    int m_running = 0;
    QList<Waiter> m_slotWaiters;
    QStringList m_runningLabels;
    QStringList m_waitingLabels;
    int m_playbackHolds = 0;
    QList<Waiter> m_pauseWaiters;
    bool m_paused = false;
};

template <class T>
QCoro::Task<T> BackgroundJobGate::run(std::function<QCoro::Task<T>()> job, QString label)
{
    m_waitingLabels << label;
    emit changes();
    co_await waitWhilePaused();
    co_await acquireSlot();
    enterRunning(label);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await job();
        } catch (...) {
            failure = std::current_exception();
        }
        leaveRunning(label);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            value = co_await job();
        } catch (...) {
            failure = std::current_exception();
        }
        leaveRunning(label);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

// Works through a fixed copy of the items with at most `workers` loops; an
// item's failure goes to onError (or is dropped) and never ends the pass. The
// stop test is asked before each item is taken.
template <class Item>
QCoro::Task<> runConcurrently(QList<Item> items, int workers, std::function<QCoro::Task<>(Item)> action,
                              std::function<bool()> stop = {},
                              std::function<void(const Item&, std::exception_ptr)> onError = {});

// Lets the event loop run once (a zero timer) before going on: a long loop
// on the interface thread awaits it between slices so the window answers.
QCoro::Task<> yieldToEventLoop();

namespace run_concurrently_detail {

template <class Item>
struct Shared {
    QList<Item> items;
    qsizetype next = 0;
    std::function<QCoro::Task<>(Item)> action;
    std::function<bool()> stop;
    std::function<void(const Item&, std::exception_ptr)> onError;
};

template <class Item>
QCoro::Task<> loop(std::shared_ptr<Shared<Item>> s)
{
    while (s->next < s->items.size()) {
        if (s->stop && s->stop())
            break;
        const Item item = s->items[s->next++];
        std::exception_ptr failure;
        try {
            co_await s->action(item);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && s->onError)
            s->onError(item, failure);
        co_await yieldToEventLoop();
    }
}
}  // namespace run_concurrently_detail

template <class Item>
QCoro::Task<> runConcurrently(QList<Item> items, int workers, std::function<QCoro::Task<>(Item)> action,
                              std::function<bool()> stop, std::function<void(const Item&, std::exception_ptr)> onError)
{
    auto shared = std::make_shared<run_concurrently_detail::Shared<Item>>();
    shared->items = std::move(items);
    shared->action = std::move(action);
    shared->stop = std::move(stop);
    shared->onError = std::move(onError);
    const qsizetype n = shared->items.size();
    const qsizetype loops =
        std::max<qsizetype>(1, std::min<qsizetype>(std::max(workers, 1), std::max<qsizetype>(n, 1)));
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < loops; ++i)
        running.push_back(run_concurrently_detail::loop(shared));
    for (auto& t : running)
        co_await t;
}

}  // namespace pel
