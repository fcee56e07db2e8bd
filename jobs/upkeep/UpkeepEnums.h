// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of upkeep, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Whether a scheduled backup should run now: schedules are off; no backup folder is set; the interval since the last run has not passed; due …
enum class BackupDue { off, noFolder, notYet, due };
template <>
struct EnumInfo<BackupDue> {
    static constexpr const char* typeName = "BackupDue";
    static constexpr EnumEntry entries[] = {
        {"off"},
        {"noFolder"},
        {"notYet"},
        {"due"},
    };
};

}  // namespace pel
