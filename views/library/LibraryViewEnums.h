// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of library, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Kinds of missing library information that a background fill-in pass can supply; labels "Film descriptions and running times", "Films and …
enum class LibraryGapKind { descriptions, identify, fileData };
template <>
struct EnumInfo<LibraryGapKind> {
    static constexpr const char* typeName = "LibraryGapKind";
    static constexpr EnumEntry entries[] = {
        {"descriptions", nullptr, "Film descriptions and running times"},
        {"identify", nullptr, "Films and shows to look up, and missing posters"},
        {"fileData", nullptr, "File details (codec, bitrate, tracks)"},
    };
};

}  // namespace pel
