// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stated time limits. A coarse QTimer (and QCoro's waits, which use one) may
// fire up to 5 % early; these never end a wait before the limit has passed on
// the monotonic clock.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;

namespace pel {

class PreciseDeadline : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // `now` reads the monotonic clock; tests give one of their own.
    explicit PreciseDeadline(QObject* parent = nullptr, Clock now = {});

    // (Re)starts: expired() comes once, never before `limit` has passed.
    void start(std::chrono::milliseconds limit);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

signals:
    void expired();

private:
    void check();

    QTimer m_timer;
    Clock m_now;
    TimePoint m_due;
};

// Waits for `signal` of `sender`, or for `limit` (never less); true when the
// signal came first.
template <class T, class Signal>
QCoro::Task<bool> signalWithin(T* sender, Signal signal, std::chrono::milliseconds limit)
{
    auto settled = std::make_shared<QPromise<bool>>();
    settled->start();
    auto settle = [settled](bool came) {
        if (settled->future().isFinished())
            return;
        settled->addResult(came);
        settled->finish();
    };
    QObject context;  // ends both connections with this wait
    PreciseDeadline deadline;
    QObject::connect(sender, signal, &context, [settle] { settle(true); });
    QObject::connect(&deadline, &PreciseDeadline::expired, &context, [settle] { settle(false); });
    deadline.start(limit);
    const QFuture<bool> outcome = settled->future();
    const bool came = co_await outcome;
    co_return came;
}

// Waits until the started process has ended, or for `limit` (never less);
// true when it ended.
QCoro::Task<bool> processFinishedWithin(QProcess& process, std::chrono::milliseconds limit);

}  // namespace pel
