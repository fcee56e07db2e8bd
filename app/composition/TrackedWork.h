// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pel::app {

// Work was refused or cut short because the program is closing.
class WorkClosing : public std::runtime_error {
public:
    WorkClosing() : std::runtime_error("the program is closing") {}
};

// Work started without waiting for it that uses the database or services of
// the composition root. It is counted while it runs, so that the database is
// closed only after it has ended (or after a bounded wait), and no frame of
// it wakes up to find its objects gone.
class TrackedWork : public QObject {
    Q_OBJECT
public:
    using Failure = std::function<void(const QString& error)>;

    using QObject::QObject;

    // Starts `work` now; a failure goes to `onFailure`. Once closing has begun
    // nothing starts and the answer is false.
    bool start(std::function<QCoro::Task<>()> work, Failure onFailure = {});
    // Runs `work` counted and waits for it; its failure reaches the caller.
    // Throws WorkClosing once closing has begun.
    QCoro::Task<> run(std::function<QCoro::Task<>()> work);

    // From now on nothing starts, and running work may ask `stopRequested`.
    void beginClosing();
    bool stopRequested() const { return m_state->closing.load(); }
    // Throws WorkClosing once closing has begun (between the steps of a job).
    void throwIfStopping() const;
    int running() const;
    // The same question as `stopRequested`, safe to keep beyond this object.
    std::function<bool()> stopCheck() const;
    // Finishes when closing begins.
    QFuture<void> closingFuture() const { return m_state->closingFuture; }

    // On this object's thread, without blocking it: completes once nothing
    // runs (true) or `limit` has passed (false, never earlier).
    QCoro::Task<bool> idleWithin(std::chrono::milliseconds limit);

signals:
    void becameIdle();

private:
    // Shared with the running work, so that work which outlives a bounded
    // wait still finds its counter.
    struct State {
        std::mutex mutex;
        int running = 0;
        std::atomic<bool> closing{false};
        QPromise<void> closingPromise;
        QFuture<void> closingFuture;
        State()
        {
            closingPromise.start();
            closingFuture = closingPromise.future();
        }
    };
    void enter();
    std::function<void()> leaver();

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace pel::app
