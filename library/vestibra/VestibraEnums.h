// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of vestibra, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How a folder that the user adds relates to an existing library root: it is that root; it lies inside it; it contains it.
enum class RootOverlap { same, insideExisting, containsExisting };
template <>
struct EnumInfo<RootOverlap> {
    static constexpr const char* typeName = "RootOverlap";
    static constexpr EnumEntry entries[] = {
        {"same"},
        {"insideExisting"},
        {"containsExisting"},
    };
};

}  // namespace pel
