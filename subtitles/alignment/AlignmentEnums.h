// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of alignment, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Result of applying a manual alignment: applied; the shift is too small to apply; the format cannot be shifted; the file has no cues to shift; failed.
enum class SubtitleManualAlignApplyOutcome { applied, belowThreshold, unsupportedFormat, nothingToShift, failed };
template <>
struct EnumInfo<SubtitleManualAlignApplyOutcome> {
    static constexpr const char* typeName = "SubtitleManualAlignApplyOutcome";
    static constexpr EnumEntry entries[] = {
        {"applied"}, {"belowThreshold"}, {"unsupportedFormat"}, {"nothingToShift"}, {"failed"},
    };
};

}  // namespace pel
