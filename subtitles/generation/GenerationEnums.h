// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of generation, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Whether the Tessaly generates all languages of a file at once or one after the other: "Parallel — all languages at once", "Sequential — one …
enum class TessalyRunMode { parallel, sequential };
template <>
struct EnumInfo<TessalyRunMode> {
    static constexpr const char* typeName = "TessalyRunMode";
    static constexpr TessalyRunMode fallback = TessalyRunMode::parallel;
    static constexpr EnumEntry entries[] = {
        {"parallel", nullptr, "Parallel — all languages at once"},
        {"sequential", nullptr, "Sequential — one language at a time"},
    };
};

// Reading pace of generated cues; read from the setting tessaly_subtitle_pace by value name, standard when missing or unknown.
enum class SubtitlePace { relaxed, standard, quick };
template <>
struct EnumInfo<SubtitlePace> {
    static constexpr const char* typeName = "SubtitlePace";
    static constexpr SubtitlePace fallback = SubtitlePace::standard;
    static constexpr EnumEntry entries[] = {
        {"relaxed"},
        {"standard"},
        {"quick"},
    };
};

}  // namespace pel
