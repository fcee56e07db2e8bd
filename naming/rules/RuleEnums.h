// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of rename rules, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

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
