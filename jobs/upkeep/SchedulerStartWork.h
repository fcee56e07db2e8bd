// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work started once when the scheduler is created: resuming a probe backlog
// that a restore left unfinished, and the one-time repair of weak readability
// stamps followed by an early readability check.

#include "core/settings/PreferenceKey.h"
#include "core/work/Sleeper.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace pel {

namespace db {
class AppDatabase;
}
class PreferencesAccess;

// QCoro's timer.
Sleeper timerSleeper();
// The timer, ended early once `owner` is destroyed, so that a wait does not
// outlive what it waits for.
Sleeper sleeperUntilGone(QObject* owner);

// Set when the scheduler goes; the start-up pieces stop before their next step.
using DisposedFlag = std::function<bool()>;

struct ProbeResume {
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<>()> drainProbeBacklog;
    DisposedFlag disposed;
    Sleeper sleep;  // none: the timer
    std::chrono::milliseconds delay{20000};
};
// Only when `probe_drain_pending` and `onboarding_completed` are both true:
// waits, then drains unless disposed meanwhile.
QCoro::Task<> resumeProbeBacklog(ProbeResume resume);

struct ReadabilityRepair {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    // The scheduler's enabled test and run-now of a job.
    std::function<bool(QString jobId)> isJobEnabled;
    std::function<QCoro::Task<>(QString jobId)> runJobNow;
    DisposedFlag disposed;
    Sleeper sleep;  // none: the timer
    std::chrono::milliseconds delay{25000};
};
inline constexpr BoolPreference kReadabilityRepairFlag{"pel_readability_stamp_repair_v1"};
// Once per installation: rows stamped readable below 16 kb/s or 16 MiB go
// back to the readability check; when any did, the check runs early (if the
// scheduler and its job are on). Never throws: failures are logged.
QCoro::Task<> repairReadabilityStamps(ReadabilityRepair repair);

}  // namespace pel
