// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of naming, organising and rename rules.

#include "core/types/Enum.h"

namespace pel {

// How a capture date is written into a home-video or photo name: year (four digits), month and day (two digits) joined by a separator, "-" …
enum class CaptureDateFormat { iso, compact, dotted, dateOnly };
template <>
struct EnumInfo<CaptureDateFormat> {
    static constexpr const char* typeName = "CaptureDateFormat";
    static constexpr CaptureDateFormat fallback = CaptureDateFormat::iso;
    static constexpr EnumEntry entries[] = {
        {"iso"},
        {"compact"},
        {"dotted"},
        {"dateOnly"},
    };
};

// Kind of an item that the Organise page plans to move, and the library table
// a row identifier belongs to in the clean-up lists that mix episodes, films
// and home media.
enum class OrganiseKind { episode, movie, media };
template <>
struct EnumInfo<OrganiseKind> {
    static constexpr const char* typeName = "OrganiseKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"movie"},
        {"media"},
    };
};

// Order of the rename profile list: the order in which the profiles were added.
enum class FileSortMode { importOrder };
template <>
struct EnumInfo<FileSortMode> {
    static constexpr const char* typeName = "FileSortMode";
    static constexpr EnumEntry entries[] = {
        {"importOrder"},
    };
};

}  // namespace pel
