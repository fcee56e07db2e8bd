// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of review, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Which section of the review queue an item belongs to.
enum class ReviewSection { tv, movies };
template <>
struct EnumInfo<ReviewSection> {
    static constexpr const char* typeName = "ReviewSection";
    static constexpr EnumEntry entries[] = {
        {"tv"},
        {"movies"},
    };
};

// Filter of the review queue.
enum class ReviewView { all, tv, movies };
template <>
struct EnumInfo<ReviewView> {
    static constexpr const char* typeName = "ReviewView";
    static constexpr EnumEntry entries[] = {
        {"all"},
        {"tv"},
        {"movies"},
    };
};

// Sort of the review queue.
enum class ReviewSort { show, name, reason, added };
template <>
struct EnumInfo<ReviewSort> {
    static constexpr const char* typeName = "ReviewSort";
    static constexpr EnumEntry entries[] = {
        {"show"},
        {"name"},
        {"reason"},
        {"added"},
    };
};

// What the fix-match dialog treats the file as.
enum class FixMatchKind { show, movie, episode, homeVideo };
template <>
struct EnumInfo<FixMatchKind> {
    static constexpr const char* typeName = "FixMatchKind";
    static constexpr EnumEntry entries[] = {
        {"show"},
        {"movie"},
        {"episode"},
        {"homeVideo"},
    };
};

// Why an item waits in the needs-review queue: the name came from the folder; no season or episode number was found; its match needs a …
enum class ReviewReason { nameFromFolder, noEpisodeNumber, matchNeedsDecision, groupNameGuessed };
template <>
struct EnumInfo<ReviewReason> {
    static constexpr const char* typeName = "ReviewReason";
    static constexpr EnumEntry entries[] = {
        {"nameFromFolder", nullptr, "Named after its folder"},
        {"noEpisodeNumber", nullptr, "No season or episode number"},
        {"matchNeedsDecision", nullptr, "The match needs a decision"},
        {"groupNameGuessed", nullptr, "The show name came from the folder"},
    };
};

}  // namespace pel
