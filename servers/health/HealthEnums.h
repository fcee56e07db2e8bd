// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of health, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Why a Plex library may number episodes differently from TheTVDB: it uses the legacy agent, the library's episode ordering, or per-show overrides.
enum class PlexTvdbReason { legacyAgent, libraryOrdering, showOverrides };
template <>
struct EnumInfo<PlexTvdbReason> {
    static constexpr const char* typeName = "PlexTvdbReason";
    static constexpr EnumEntry entries[] = {
        {"legacyAgent"},
        {"libraryOrdering"},
        {"showOverrides"},
    };
};

}  // namespace pel
