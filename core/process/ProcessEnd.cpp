// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ProcessEnd.h"

#include "core/work/PreciseDeadline.h"

namespace pel {

// Ends a child without blocking the thread: kill, wait up to the limit, then either return the
// reaped process or hand it to leaveToFinish, which makes it own itself until it ends. A null or
// already ended process comes straight back.
QCoro::Task<std::unique_ptr<QProcess>> killAndReap(std::unique_ptr<QProcess> process, std::chrono::milliseconds limit)
{
    if (!process || process->state() == QProcess::NotRunning)
        co_return process;
    process->kill();
    const bool ended = co_await processFinishedWithin(*process, limit);
    if (!ended) {
        leaveToFinish(std::move(process));
        co_return std::unique_ptr<QProcess>();
    }
    co_return process;
}

void leaveToFinish(std::unique_ptr<QProcess> process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    QProcess* const left = process.release();
    // A parent going first would destroy it, and wait for the child there.
    left->setParent(nullptr);
    QObject::connect(left, &QProcess::finished, left, &QObject::deleteLater);
    // Covers an end reported only as an error; deleteLater may be asked for twice without harm.
    QObject::connect(left, &QProcess::errorOccurred, left, [left](QProcess::ProcessError) {
        if (left->state() == QProcess::NotRunning)
            left->deleteLater();
    });
}

}  // namespace pel
