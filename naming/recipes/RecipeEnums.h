// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of recipes, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Which date a rename recipe's date piece uses: the date the photo or video was taken (the file's modification date when that is not known), …
enum class RecipeDateSource { taken, modified, today };
template <>
struct EnumInfo<RecipeDateSource> {
    static constexpr const char* typeName = "RecipeDateSource";
    static constexpr EnumEntry entries[] = {
        {"taken"},
        {"modified"},
        {"today"},
    };
};

// Format of a rename recipe's date piece, with the year in four digits and month, day, hours, minutes and seconds in two, padded with "0": …
enum class RecipeDateFormat {
    dateTime,
    dateHourMinute,
    date,
    compactDateTime,
    compactDate,
    dotted,
    readable,
    monthYear,
    year,
    time
};
template <>
struct EnumInfo<RecipeDateFormat> {
    static constexpr const char* typeName = "RecipeDateFormat";
    static constexpr EnumEntry entries[] = {
        {"dateTime"},  {"dateHourMinute"}, {"date"}, {"compactDateTime"}, {"compactDate"}, {"dotted"}, {"readable"},
        {"monthYear"}, {"year"},           {"time"},
    };
};

// Findings on one file when a rename recipe is previewed: the new name is empty; another file of the batch gets the same name; a file of that …
enum class RecipeIssue { empty, duplicateInBatch, existsOnDisk, missingValue, cleaned, unchanged };
template <>
struct EnumInfo<RecipeIssue> {
    static constexpr const char* typeName = "RecipeIssue";
    static constexpr EnumEntry entries[] = {
        {"empty"}, {"duplicateInBatch"}, {"existsOnDisk"}, {"missingValue"}, {"cleaned"}, {"unchanged"},
    };
};

}  // namespace pel
