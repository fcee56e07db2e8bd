// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of duplicates, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Why files form a duplicate group: same content; same name; both; matched to the same episode or film.
enum class DuplicateGroupType { contentDuplicate, namingDuplicate, both, sameMatch };
template <>
struct EnumInfo<DuplicateGroupType> {
    static constexpr const char* typeName = "DuplicateGroupType";
    static constexpr DuplicateGroupType fallback = DuplicateGroupType::both;
    static constexpr EnumEntry entries[] = {
        {"contentDuplicate"},
        {"namingDuplicate"},
        {"both"},
        {"sameMatch"},
    };
};

// Sort of the duplicate groups, labelled "Wasted space", "Title", "File count".
enum class DupSortMode { wastedDesc, titleAsc, countDesc };
template <>
struct EnumInfo<DupSortMode> {
    static constexpr const char* typeName = "DupSortMode";
    static constexpr EnumEntry entries[] = {
        {"wastedDesc", nullptr, "Wasted space"},
        {"titleAsc", nullptr, "Title"},
        {"countDesc", nullptr, "File count"},
    };
};

}  // namespace pel
