// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of timing, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Text encoding of a subtitle file.
enum class SubtitleEncoding { utf8, utf8Bom, utf16le, utf16be, cp1252 };
template <>
struct EnumInfo<SubtitleEncoding> {
    static constexpr const char* typeName = "SubtitleEncoding";
    static constexpr EnumEntry entries[] = {
        {"utf8"}, {"utf8Bom"}, {"utf16le"}, {"utf16be"}, {"cp1252"},
    };
};

// Result of an audio-sync check over several samples: they agree on one offset; the offset drifts along the file; the offsets scatter; too …
enum class MultiSampleVerdict { insufficient, agreed, drift, scatter };
template <>
struct EnumInfo<MultiSampleVerdict> {
    static constexpr const char* typeName = "MultiSampleVerdict";
    static constexpr EnumEntry entries[] = {
        {"insufficient"},
        {"agreed"},
        {"drift"},
        {"scatter"},
    };
};

// Result of applying an offset to a subtitle file.
enum class SubtitleOffsetOutcome { applied, belowThreshold, unsupportedFormat, nothingToShift };
template <>
struct EnumInfo<SubtitleOffsetOutcome> {
    static constexpr const char* typeName = "SubtitleOffsetOutcome";
    static constexpr EnumEntry entries[] = {
        {"applied"},
        {"belowThreshold"},
        {"unsupportedFormat"},
        {"nothingToShift"},
    };
};

}  // namespace pel
