// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of sortbay, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Tabs of the rename queue's item inspector, titled "Match", "Details", "Tracks", "Rename", with the hints "Confirm what this file is", …
enum class InspectorTab { match, details, tracks, rename };
template <>
struct EnumInfo<InspectorTab> {
    static constexpr const char* typeName = "InspectorTab";
    static constexpr EnumEntry entries[] = {
        {"match", nullptr, "Match"},
        {"details", nullptr, "Details"},
        {"tracks", nullptr, "Tracks"},
        {"rename", nullptr, "Rename"},
    };
};

}  // namespace pel
