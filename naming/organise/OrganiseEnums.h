// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of organise, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Layouts offered by the Organise page, as folders below the chosen destination.
enum class OrganiseLayout { showSeason, flat, noFolders, genre, genreFiles, year, yearFiles };
template <>
struct EnumInfo<OrganiseLayout> {
    static constexpr const char* typeName = "OrganiseLayout";
    static constexpr EnumEntry entries[] = {
        {"showSeason"}, {"flat"}, {"noFolders"}, {"genre"}, {"genreFiles"}, {"year"}, {"yearFiles"},
    };
};

// Why the Organise planner moves an item or leaves it: ok moves it; alreadyThere and seriesFolder mean it is already where the layout wants …
enum class OrganiseReason {
    ok,
    alreadyThere,
    seriesFolder,
    ignored,
    noFacts,
    outsideRoot,
    layoutFolderTwice,
    secondFolder,
    collision
};
template <>
struct EnumInfo<OrganiseReason> {
    static constexpr const char* typeName = "OrganiseReason";
    static constexpr EnumEntry entries[] = {
        {"ok"},          {"alreadyThere"},      {"seriesFolder"}, {"ignored"},   {"noFacts"},
        {"outsideRoot"}, {"layoutFolderTwice"}, {"secondFolder"}, {"collision"},
    };
};

}  // namespace pel
