// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of backups, security and reset.

#include "core/types/Enum.h"

namespace pel {

// What the backup service is doing, for its progress display.
enum class BackupActivity { backup, scheduledBackup, export_, restore };
template <>
struct EnumInfo<BackupActivity> {
    static constexpr const char* typeName = "BackupActivity";
    static constexpr EnumEntry entries[] = {
        {"backup"},
        {"scheduledBackup"},
        {"export"},
        {"restore"},
    };
};

// Why a backup was made; each value carries its stored key "manual", "scheduled", "before_restore", written into the backup manifest.
enum class BackupTrigger { manual, scheduled, beforeRestore };
template <>
struct EnumInfo<BackupTrigger> {
    static constexpr const char* typeName = "BackupTrigger";
    static constexpr BackupTrigger fallback = BackupTrigger::manual;
    static constexpr EnumEntry entries[] = {
        {"manual", "manual"},
        {"scheduled", "scheduled"},
        {"beforeRestore", "before_restore"},
    };
};

}  // namespace pel
