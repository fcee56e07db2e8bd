// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of the media tiles, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How a picture file is shown: not a picture the program shows; decoded by the program itself; converted to JPEG through FFmpeg first.
enum class PictureRoute { none, builtIn, ffmpeg };
template <>
struct EnumInfo<PictureRoute> {
    static constexpr const char* typeName = "PictureRoute";
    static constexpr EnumEntry entries[] = {
        {"none"},
        {"builtIn"},
        {"ffmpeg"},
    };
};

}  // namespace pel
