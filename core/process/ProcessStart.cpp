// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ProcessStart.h"

#include "core/work/PreciseDeadline.h"

#include <QAbstractEventDispatcher>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QProcess>
#include <QPromise>

#include <deque>
#include <memory>

namespace pel {

namespace process_start {

enum class ProcessStartOutcome { running, failed, timedOut };

// The connections of one wait, ended with `context`, and what they settle.
struct ProcessStartWait {
    std::unique_ptr<QObject> context;
    QFuture<ProcessStartOutcome> settled;
};

// Settled by whichever comes first. The outcome is taken when it comes: by the
// time the waiting frame resumes, a quick program may have ended already.
ProcessStartWait watchStart(QProcess& process, std::chrono::milliseconds limit)
{
    using Outcome = ProcessStartOutcome;
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    auto settle = [promise](Outcome came) {
        if (promise->future().isFinished())
            return;
        promise->addResult(came);
        promise->finish();
    };
    ProcessStartWait wait{std::make_unique<QObject>(), promise->future()};
    QObject* const context = wait.context.get();
    auto* deadline = new PreciseDeadline(context);
    QObject::connect(&process, &QProcess::started, context, [settle] { settle(Outcome::running); });
    QObject::connect(&process, &QProcess::errorOccurred, context, [settle](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle(Outcome::failed);
    });
    QObject::connect(&process, &QProcess::stateChanged, context, [settle](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            settle(Outcome::failed);
    });
    QObject::connect(deadline, &PreciseDeadline::expired, context, [settle] { settle(Outcome::timedOut); });
    deadline->start(limit);
    return wait;
}

// The starts of one thread waiting for their turn, first come first served.
struct ProcessStartTurns {
    std::deque<std::shared_ptr<QPromise<void>>> waiting;
};

ProcessStartTurns& turns()
{
    thread_local ProcessStartTurns list;
    return list;
}

void serveTurn();

// Posted events that arrive while the loop delivers its posted events wait for
// its next pass, so one turn is served per pass and input, timers and sockets
// are answered between two starts.
void postTurn()
{
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        QMetaObject::invokeMethod(loop, &serveTurn, Qt::QueuedConnection);
    else
        serveTurn();  // a thread without an event loop has nothing to answer between starts
}

void serveTurn()
{
    ProcessStartTurns& list = turns();
    if (list.waiting.empty())
        return;
    const std::shared_ptr<QPromise<void>> next = list.waiting.front();
    list.waiting.pop_front();
    next->finish();
    if (!list.waiting.empty())
        postTurn();
}

QFuture<void> nextTurn()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    ProcessStartTurns& list = turns();
    list.waiting.push_back(promise);
    if (list.waiting.size() == 1)
        postTurn();
    return promise->future();
}

}  // namespace process_start

QCoro::Task<std::optional<QString>> processStartFailure(QProcess& process, std::chrono::milliseconds limit)
{
    using process_start::ProcessStartOutcome;
    ProcessStartOutcome outcome = ProcessStartOutcome::failed;
    if (process.state() == QProcess::Running) {
        outcome = ProcessStartOutcome::running;
    } else if (process.state() == QProcess::Starting) {
        const process_start::ProcessStartWait wait = process_start::watchStart(process, limit);
        outcome = co_await wait.settled;
    }
    switch (outcome) {
        case ProcessStartOutcome::running: co_return std::nullopt;
        case ProcessStartOutcome::timedOut: co_return QProcess::tr("Process operation timed out");
        case ProcessStartOutcome::failed: break;
    }
    co_return process.errorString();
}

QCoro::Task<std::optional<QString>> startProcess(QProcess& process, QIODevice::OpenMode mode,
                                                 std::chrono::milliseconds limit)
{
    const QFuture<void> turn = process_start::nextTurn();
    co_await turn;
    process.start(mode);
    const std::optional<QString> failure = co_await processStartFailure(process, limit);
    co_return failure;
}

}  // namespace pel
