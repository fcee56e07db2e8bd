// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/CloseGuard.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QPointer>
#include <QTimer>

namespace pel::app {

namespace close_guard {

// Turns the window's close request into a shutdown. A request enters at onWindowClose, which lets
// one sequence run at a time, passes to runGuard, which asks about running work if it can, and
// ends in quitApplication, which winds the work down, closes the database and asks for the exit.
// Once a quit is confirmed, later requests skip the question. The guard can be destroyed during an
// await, so the code checks a QPointer to itself before it touches members again.
const QString kSource = QStringLiteral("onWindowClose");

}  // namespace close_guard

QList<RunningWork> runningWorkOf(const QList<BackgroundJobEntry>& entries)
{
    QList<RunningWork> out;
    for (const BackgroundJobEntry& e : entries) {
        if (e.state != ProcessingState::running)
            continue;
        // The step becomes the detail text. The percent flag stays false, so these entries read as
        // a count.
        out.push_back({e.id, e.title, e.step, e.done, e.total, false});
    }
    return out;
}

// Without a total the detail text stands in. With done 3 and total 10 the result is "3 of 10", or
// "3%" when percent is set: done is then printed as it is, not divided by the total.
QString runningWorkProgressText(const RunningWork& work)
{
    if (!work.total)
        return work.detail;
    if (*work.total >= 1)
        return work.percent ? QString::number(work.done) + QLatin1Char('%')
                            : QStringLiteral("%1 of %2").arg(work.done).arg(*work.total);
    // A total below one gives no usable "of" part, so the bare count is shown, or nothing while
    // done is still zero.
    return work.done >= 1 ? QString::number(work.done) : QString();
}

RunningWorkDialogText runningWorkDialogText(const QList<RunningWork>& running)
{
    RunningWorkDialogText text;
    const qsizetype n = running.size();
    text.title = n == 1 ? QStringLiteral("Something is still running")
                        : QString::number(n) + QStringLiteral(" things are still running");
    // Lists at most six entries; with eight running, six lines are followed by "and 2 more".
    for (qsizetype i = 0; i < n && i < 6; ++i)
        text.lines << running[i].title + QStringLiteral(" — ") + runningWorkProgressText(running[i]);
    if (n > 6)
        text.lines << QStringLiteral("and %1 more").arg(n - 6);

    bool scan = false, transcode = false, other = false;
    // Looks at the whole list, not just the six entries shown, so the paragraph also covers work
    // hidden behind "and more". The kind comes from the id's prefix.
    for (const RunningWork& w : running) {
        if (w.id.startsWith(QLatin1String("index:")))
            scan = true;
        else if (w.id.startsWith(QLatin1String("transcode:")))
            transcode = true;
        else
            other = true;
    }
    QStringList sentences{QStringLiteral("Closing now stops them.")};
    if (scan)
        sentences << QStringLiteral("A library scan picks up where it left off next time.");
    if (transcode)
        sentences << QStringLiteral(
            "A transcode starts again from the beginning the next time PEL opens, and its unfinished file is removed.");
    if (other)
        sentences << QStringLiteral("Anything already finished is kept.");
    text.paragraph = sentences.join(QLatin1Char(' '));
    return text;
}

CloseGuard::CloseGuard(CloseActions actions, ShellTimings timings, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_timings(timings)
{}

QCoro::Task<> CloseGuard::onWindowClose()
{
    // Saved ahead of the check below, so a repeated close request still stores the latest
    // geometry.
    if (m_actions.saveGeometry) {
        try {
            m_actions.saveGeometry();
        } catch (...) {
        }
    }
    // A second request while the dialog is open or the shutdown is waiting ends here, so there is
    // never a second dialog or a parallel shutdown.
    if (m_closing)
        co_return;
    m_closing = true;
    // The shell may destroy the guard while the sequence waits.
    QPointer<CloseGuard> self(this);
    try {
        co_await runGuard();
    } catch (...) {
        logLine(close_guard::kSource, errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Cleared so that the next close request is heard, for example after the user chose to keep
    // working.
    m_closing = false;
}

QCoro::Task<> CloseGuard::runGuard()
{
    // The shell may destroy the guard while the dialog is open; the quit
    // sequence checks its own liveness after its awaits.
    QPointer<CloseGuard> self(this);
    // A request that arrives after a confirmed quit, when the process has not ended, repeats the
    // shutdown without asking again.
    if (m_quitConfirmed) {
        co_await quitApplication();
        co_return;
    }
    const QList<RunningWork> running = m_actions.runningWork ? m_actions.runningWork() : QList<RunningWork>{};
    // Nothing running, or no way to ask, counts as consent.
    if (running.isEmpty() || !m_actions.canAsk || !m_actions.canAsk() || !m_actions.ask) {
        m_quitConfirmed = true;
        co_await quitApplication();
        co_return;
    }
    // A copy in the coroutine frame, so the callable outlives a guard destroyed while the dialog
    // is open.
    const auto ask = m_actions.ask;
    const RunningWorkDialogText text = runningWorkDialogText(running);
    bool answer = false;
    try {
        answer = co_await ask(text);
    } catch (...) {
        logLine(close_guard::kSource,
                QStringLiteral("could not ask about running work — ") + errorText(std::current_exception()));
        // A dialog that fails counts as "Close anyway"; otherwise a broken dialog would keep the
        // window from closing.
        answer = true;
    }
    if (!answer || !self)
        co_return;
    m_quitConfirmed = true;
    co_await quitApplication();
}

QCoro::Task<> CloseGuard::quitApplication()
{
    emit quitStarted();
    QPointer<CloseGuard> self(this);
    if (m_actions.pauseBackgroundWork) {
        try {
            m_actions.pauseBackgroundWork(true);
        } catch (...) {
        }
    }
    if (m_actions.killChildProcesses) {
        const int n = m_actions.killChildProcesses();
        if (n > 0)
            logLine(close_guard::kSource, QStringLiteral("stopped %1 running FFmpeg process(es)").arg(n));
    }
    // Hidden ahead of the awaited database close, so that wait does not leave a window on the
    // screen.
    if (m_actions.hideWindow) {
        try {
            m_actions.hideWindow();
        } catch (...) {
        }
    }
    if (m_actions.releaseProviders) {
        try {
            m_actions.releaseProviders();
        } catch (...) {
        }
    }
    // The callable is copied out of the members because the guard may be gone before the close
    // completes. A failed close is logged and the exit goes on.
    if (m_actions.closeDatabase) {
        // Awaited, not run in a nested loop: the close itself bounds its waits.
        auto close = m_actions.closeDatabase;
        try {
            co_await close();
        } catch (...) {
            logLine(close_guard::kSource,
                    QStringLiteral("db close did not finish cleanly — ") + errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // Captured by value, so the last-resort exit does not reach into the guard when it fires.
    auto exitProcess = m_actions.exitProcess;
    std::function<void()> fire = [exitProcess] {
        logLine(close_guard::kSource, QStringLiteral("still alive 8s after asking to quit — exiting so the window "
                                                     "cannot sit there unresponsive."));
        if (exitProcess)
            exitProcess(0);
    };
    // Armed before the exit is requested, so it also covers a request that is accepted but does
    // not end the process.
    if (m_actions.armExitTimer)
        m_actions.armExitTimer(m_timings.exitAfterQuit, fire);
    else
        QTimer::singleShot(m_timings.exitAfterQuit, this, fire);
    bool exited = false;
    QString failure;
    try {
        // A missing requestExit counts as a refusal and leads to the fallback below.
        exited = m_actions.requestExit && m_actions.requestExit(0);
        logLine(close_guard::kSource, QStringLiteral("exitApplication answered ") +
                                          (exited ? QStringLiteral("exit") : QStringLiteral("cancel")));
        if (!exited)
            failure = QStringLiteral("the toolkit refused to exit");
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (exited)
        co_return;
    logLine(close_guard::kSource, QStringLiteral("exitApplication failed (%1) — destroying the window so it cannot "
                                                 "become unclosable.")
                                      .arg(failure));
    // Reached when the exit was refused or threw. The timer armed above is still pending, so
    // destroying the window is followed by a forced exit; only a throw from destroyWindow exits at
    // once.
    try {
        if (m_actions.destroyWindow)
            m_actions.destroyWindow();
    } catch (...) {
        logLine(close_guard::kSource,
                QStringLiteral("destroy() failed (%1) — exiting directly.").arg(errorText(std::current_exception())));
        if (m_actions.exitProcess)
            m_actions.exitProcess(0);
    }
}

}  // namespace pel::app
