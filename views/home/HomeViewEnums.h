// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of home, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Grouping of the home-media browser.
enum class HomeMediaGroup { none, folder, album, year, month, day };
template <>
struct EnumInfo<HomeMediaGroup> {
    static constexpr const char* typeName = "HomeMediaGroup";
    static constexpr HomeMediaGroup fallback = HomeMediaGroup::none;
    static constexpr EnumEntry entries[] = {
        {"none"}, {"folder"}, {"album"}, {"year"}, {"month"}, {"day"},
    };
};

}  // namespace pel
