// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of steps, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Phase of a subtitle generation as watched by a pipeline step; a failure reads "Subtitle generation failed for " followed by the file name …
enum class SubtitleGenPhase { running, completed, failed, cancelled };
template <>
struct EnumInfo<SubtitleGenPhase> {
    static constexpr const char* typeName = "SubtitleGenPhase";
    static constexpr EnumEntry entries[] = {
        {"running"},
        {"completed"},
        {"failed"},
        {"cancelled"},
    };
};

// Phase of a transcode as watched by a pipeline step.
enum class TranscodeRunPhase { queued, running, completed, failed, cancelled };
template <>
struct EnumInfo<TranscodeRunPhase> {
    static constexpr const char* typeName = "TranscodeRunPhase";
    static constexpr EnumEntry entries[] = {
        {"queued"}, {"running"}, {"completed"}, {"failed"}, {"cancelled"},
    };
};

}  // namespace pel
