// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of docs, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Sections of the built-in documentation.
enum class DocsSection {
    gettingStarted,
    thisInstall,
    sortbay,
    vestibra,
    pipelines,
    tessaly,
    audioQuality,
    trackRecord,
    comparisonTool,
    reportsNotifications,
    apiAndMcp,
    aiModels,
    patternAssist,
    privacyDataFlow,
    security,
    licensesAttribution,
    liabilityTerms
};
template <>
struct EnumInfo<DocsSection> {
    static constexpr const char* typeName = "DocsSection";
    static constexpr EnumEntry entries[] = {
        {"gettingStarted"}, {"thisInstall"},
        {"sortbay"},        {"vestibra"},
        {"pipelines"},      {"tessaly"},
        {"audioQuality"},   {"trackRecord"},
        {"comparisonTool"}, {"reportsNotifications"},
        {"apiAndMcp"},      {"aiModels"},
        {"patternAssist"},  {"privacyDataFlow"},
        {"security"},       {"licensesAttribution"},
        {"liabilityTerms"},
    };
};

// Kind of a highlighted note in the built-in documentation.
enum class DocCalloutKind { info, warning, success };
template <>
struct EnumInfo<DocCalloutKind> {
    static constexpr const char* typeName = "DocCalloutKind";
    static constexpr EnumEntry entries[] = {
        {"info"},
        {"warning"},
        {"success"},
    };
};

}  // namespace pel
