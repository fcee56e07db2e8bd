// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of rename rules and their checks, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Kind of one rule of a rename profile; labels "Regex replace", "Counter", "Case transform", "Date insert", "Metadata insert", "Conditional", …
enum class RenameRuleType {
    regexReplace,
    counter,
    caseTransform,
    dateInsert,
    metadataInsert,
    conditional,
    template_,
    insert,
    remove,
    rearrange
};
template <>
struct EnumInfo<RenameRuleType> {
    static constexpr const char* typeName = "RenameRuleType";
    static constexpr RenameRuleType fallback = RenameRuleType::template_;
    static constexpr EnumEntry entries[] = {
        {"regexReplace", nullptr, "Regex replace"},
        {"counter", nullptr, "Counter"},
        {"caseTransform", nullptr, "Case transform"},
        {"dateInsert", nullptr, "Date insert"},
        {"metadataInsert", nullptr, "Metadata insert"},
        {"conditional", nullptr, "Conditional"},
        {"template", nullptr, "Template"},
        {"insert", nullptr, "Insert at position"},
        {"remove", nullptr, "Remove characters"},
        {"rearrange", nullptr, "Rearrange"},
    };
};

// Which part of the file name a rename rule works on.
enum class RenameRuleScope { fullName, filenameOnly, extensionOnly };
template <>
struct EnumInfo<RenameRuleScope> {
    static constexpr const char* typeName = "RenameRuleScope";
    static constexpr EnumEntry entries[] = {
        {"fullName"},
        {"filenameOnly"},
        {"extensionOnly"},
    };
};

// Severity of a note raised when a regular expression from another dialect is translated: autoFixed for a construct rewritten to an …
enum class RegexIssueSeverity { info, autoFixed, warning, error };
template <>
struct EnumInfo<RegexIssueSeverity> {
    static constexpr const char* typeName = "RegexIssueSeverity";
    static constexpr EnumEntry entries[] = {
        {"info"},
        {"autoFixed"},
        {"warning"},
        {"error"},
    };
};

// Severity of a problem found when rename rules are imported; the problem's text form shows it as ERROR or WARN in square brackets.
enum class RuleImportSeverity { warning, error };
template <>
struct EnumInfo<RuleImportSeverity> {
    static constexpr const char* typeName = "RuleImportSeverity";
    static constexpr EnumEntry entries[] = {
        {"warning"},
        {"error"},
    };
};

}  // namespace pel
