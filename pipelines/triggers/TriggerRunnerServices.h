// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small services the trigger runner is built with for the kinds that do not
// run in this build.

#include "pipelines/model/PipelineTrigger.h"
#include "pipelines/triggers/TriggerText.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <functional>

namespace pel {

class PipelineTriggerStore;

inline constexpr const char* kDriveTriggersUnavailable = "Skipped: drive triggers are not available in this build.";
inline constexpr const char* kDriveTriggerStopped =
    "Stopped by an unexpected error. Nothing more was run; it tries again the next time the drive is attached.";

// Records on the trigger that drive triggers do not run in this build; when
// that fails, logs it and records the stop instead. Never throws.
QCoro::Task<> fireDriveTrigger(PipelineTriggerStore& store, PipelineTrigger trigger, QString mountPoint,
                               std::function<QDateTime()> clock);

// The drive watcher's source of triggers in this build: none.
QList<PipelineTrigger> emptyDriveTriggerSource();

}  // namespace pel
