// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of identification, review and matching.

#include "core/types/Enum.h"

namespace pel {

// How the user dismissed a review item; stored with the dismissal.
enum class DismissalOutcome { accepted, ignored };
template <>
struct EnumInfo<DismissalOutcome> {
    static constexpr const char* typeName = "DismissalOutcome";
    static constexpr EnumEntry entries[] = {
        {"accepted"},
        {"ignored"},
    };
};

// Which metadata site an identifier belongs to.
enum class MatchIdSite { tvdb, tmdb };
template <>
struct EnumInfo<MatchIdSite> {
    static constexpr const char* typeName = "MatchIdSite";
    static constexpr EnumEntry entries[] = {
        {"tvdb"},
        {"tmdb"},
    };
};

// What an identifier names.
enum class MatchIdKind { episode, show, movie };
template <>
struct EnumInfo<MatchIdKind> {
    static constexpr const char* typeName = "MatchIdKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"show"},
        {"movie"},
    };
};

}  // namespace pel
