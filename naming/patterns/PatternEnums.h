// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of patterns, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Category of a pattern in the built-in pattern library.
enum class PatternCategory { general, movies, tv, music, images, plex };
template <>
struct EnumInfo<PatternCategory> {
    static constexpr const char* typeName = "PatternCategory";
    static constexpr EnumEntry entries[] = {
        {"general"}, {"movies"}, {"tv"}, {"music"}, {"images"}, {"plex"},
    };
};

}  // namespace pel
