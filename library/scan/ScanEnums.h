// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of scan, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Outcome of one scan of a library root: it ran; a scan of that root was already running; it was refused (the folder is missing, unreadable, …
enum class RootScanStatus { ran, alreadyRunning, refused, stopped };
template <>
struct EnumInfo<RootScanStatus> {
    static constexpr const char* typeName = "RootScanStatus";
    static constexpr EnumEntry entries[] = {
        {"ran"},
        {"alreadyRunning"},
        {"refused"},
        {"stopped"},
    };
};

}  // namespace pel
