// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of analysis, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// State of the job that renders an SDR preview of an HDR file.
enum class SdrPreviewStatus { running, ready, failed };
template <>
struct EnumInfo<SdrPreviewStatus> {
    static constexpr const char* typeName = "SdrPreviewStatus";
    static constexpr EnumEntry entries[] = {
        {"running"},
        {"ready"},
        {"failed"},
    };
};

}  // namespace pel
