// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of diag, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Result of one row of the connectivity self-test; a skipped row says why ("None configured" for media servers, "Offline mode is on" for the …
enum class SelfTestStatus { ok, failed, skipped };
template <>
struct EnumInfo<SelfTestStatus> {
    static constexpr const char* typeName = "SelfTestStatus";
    static constexpr EnumEntry entries[] = {
        {"ok"},
        {"failed"},
        {"skipped"},
    };
};

}  // namespace pel
