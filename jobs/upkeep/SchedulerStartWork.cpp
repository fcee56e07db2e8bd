// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/SchedulerStartWork.h"

#include "core/log/Log.h"
#include "core/settings/SetupSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "library/scan/FileEnrichment.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace pel {

// Provides two kinds of wait and two start-up coroutines that use them. Each coroutine tests its
// stored settings first, waits through the given sleeper or else the plain timer, and asks the
// disposed callback only after that wait, since the scheduler may go meanwhile. One continues a
// pending probe drain; the other corrects stored stamps, remembers this in a flag and may run a
// job early. Each takes its request struct by value, so the callbacks last across the waits.
Sleeper timerSleeper()
{
    return [](std::chrono::milliseconds ms) { return QCoro::sleepFor(ms); };
}

Sleeper sleeperUntilGone(QObject* owner)
{
    QPointer<QObject> guarded(owner);
    return [guarded](std::chrono::milliseconds ms) -> QCoro::Task<> {
        if (!guarded)
            co_return;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        const auto finish = [done] {
            // Both the timer and the destroyed signal may call this, for example when the owner
            // goes long after the wait ended; only the first call finishes the promise.
            if (!done->future().isFinished())
                done->finish();
        };
        QTimer::singleShot(ms, guarded.data(), finish);
        // A single-shot timer is dropped with its context object, so without this connection the
        // wait would never end once the owner is destroyed.
        QObject::connect(guarded.data(), &QObject::destroyed, finish);
        QFuture<void> ended = done->future();
        co_await ended;
    };
}

namespace startup_repairs_detail {

bool isDisposed(const DisposedFlag& flag)
{
    return flag && flag();
}

}  // namespace startup_repairs_detail

using startup_repairs_detail::isDisposed;

QCoro::Task<> resumeProbeBacklog(ProbeResume resume)
{
    PreferencesAccess* prefs = resume.preferences;
    if (!prefs || !kProbeDrainPending.read(*prefs) || !SetupSettings::onboardingCompleted.read(*prefs))
        co_return;
    const Sleeper sleep = resume.sleep ? resume.sleep : timerSleeper();
    co_await sleep(resume.delay);
    if (isDisposed(resume.disposed) || !resume.drainProbeBacklog)
        co_return;
    logLine(QStringLiteral("resumeProbeBacklogAfterRestore"),
            QStringLiteral("Resuming the probe backlog a restore started"));
    co_await resume.drainProbeBacklog();
}

QCoro::Task<> repairReadabilityStamps(ReadabilityRepair repair)
{
    PreferencesAccess* prefs = repair.preferences;
    if (!prefs || !repair.database)
        co_return;
    constexpr auto flag = kReadabilityRepairFlag;
    if (flag.stored(*prefs).value_or(false))
        co_return;
    std::optional<QString> failure;
    try {
        const qint64 changed = co_await repair.database->resetWeakReadableStamps(16);
        // Stored before the delay, so a program closed during the wait does not repeat the repair.
        // When the reset above throws, the flag stays unset and the next start tries again.
        co_await flag.store(*prefs, true);
        if (changed > 0) {
            logLine(
                QStringLiteral("ReadabilityStampRepair"),
                QString::number(changed) + QStringLiteral(" row(s) marked readable go back to the readability check"));
            const Sleeper sleep = repair.sleep ? repair.sleep : timerSleeper();
            co_await sleep(repair.delay);
            const QString job = QStringLiteral("integrity_sweep");
            // Read after the wait, so a setting changed during it counts.
            const bool schedulerOn = jobs::BackgroundMaintenanceScheduler::kEnabled.read(*prefs);
            const bool jobOn = repair.isJobEnabled ? repair.isJobEnabled(job) : true;
            if (!isDisposed(repair.disposed) && schedulerOn && jobOn && repair.runJobNow)
                co_await repair.runJobNow(job);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure)
        logLine(QStringLiteral("Readability stamp repair failed"), *failure);
}

}  // namespace pel
