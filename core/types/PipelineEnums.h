// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of pipelines, background work and notifications.

#include "core/types/Enum.h"

namespace pel {

// Kind of a pipeline trigger.
enum class PipelineTriggerKind { schedule, newFiles, driveAttached };
template <>
struct EnumInfo<PipelineTriggerKind> {
    static constexpr const char* typeName = "PipelineTriggerKind";
    static constexpr EnumEntry entries[] = {
        {"schedule", "schedule"},
        {"newFiles", "new_files"},
        {"driveAttached", "drive_attached"},
    };
};

// Cadence of a schedule trigger: every few hours or daily at a time of day; labels "Every few hours" and "Daily at a time" (offered in the …
enum class ScheduleCadence { intervalHours, dailyAt };
template <>
struct EnumInfo<ScheduleCadence> {
    static constexpr const char* typeName = "ScheduleCadence";
    static constexpr EnumEntry entries[] = {
        {"intervalHours", nullptr, "Every few hours"},
        {"dailyAt", nullptr, "Daily at a time"},
    };
};

// State of one entry of the background task list; queued and running entries are active, the others finished.
enum class ProcessingState { queued, running, done, failed, cancelled };
template <>
struct EnumInfo<ProcessingState> {
    static constexpr const char* typeName = "ProcessingState";
    static constexpr EnumEntry entries[] = {
        {"queued"}, {"running"}, {"done"}, {"failed"}, {"cancelled"},
    };
};

}  // namespace pel
