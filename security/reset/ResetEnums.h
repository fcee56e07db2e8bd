// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of reset, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Why the program resets itself: the user asked for a factory reset, or too many wrong PIN or password attempts reached the erase limit.
enum class ResetKind { factory, wrongAttempts };
template <>
struct EnumInfo<ResetKind> {
    static constexpr const char* typeName = "ResetKind";
    static constexpr ResetKind fallback = ResetKind::factory;
    static constexpr EnumEntry entries[] = {
        {"factory"},
        {"wrongAttempts"},
    };
};

}  // namespace pel
