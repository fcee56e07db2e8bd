// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of parse, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How well a candidate's name agrees with the title searched for: one of the candidate's names equals it (blanks ignored); a name agrees only …
enum class NameAgreement { exact, dressed, loneResult, none };
template <>
struct EnumInfo<NameAgreement> {
    static constexpr const char* typeName = "NameAgreement";
    static constexpr EnumEntry entries[] = {
        {"exact"},
        {"dressed"},
        {"loneResult"},
        {"none"},
    };
};

}  // namespace pel
