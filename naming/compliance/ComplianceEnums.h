// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of compliance, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How an existing file name differs from the name the rules propose, tested in this order, the first that fits winning: the names differ only …
enum class FileNameReason {
    caseOnly,
    separators,
    numbering,
    releaseDetails,
    copyNumber,
    yearMissing,
    titleMissing,
    different
};
template <>
struct EnumInfo<FileNameReason> {
    static constexpr const char* typeName = "FileNameReason";
    static constexpr EnumEntry entries[] = {
        {"caseOnly"},   {"separators"},  {"numbering"},    {"releaseDetails"},
        {"copyNumber"}, {"yearMissing"}, {"titleMissing"}, {"different"},
    };
};

// Priority of a folder-name suggestion.
enum class FolderSuggestionPriority { high, medium, low };
template <>
struct EnumInfo<FolderSuggestionPriority> {
    static constexpr const char* typeName = "FolderSuggestionPriority";
    static constexpr FolderSuggestionPriority fallback = FolderSuggestionPriority::high;
    static constexpr EnumEntry entries[] = {
        {"high"},
        {"medium"},
        {"low"},
    };
};

}  // namespace pel
