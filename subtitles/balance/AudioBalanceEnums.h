// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of balance, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How badly dialogue is drowned out in a file; stored by name.
enum class AudioBalanceSeverity { none, mild, strong, severe };
template <>
struct EnumInfo<AudioBalanceSeverity> {
    static constexpr const char* typeName = "AudioBalanceSeverity";
    static constexpr EnumEntry entries[] = {
        {"none"},
        {"mild"},
        {"strong"},
        {"severe"},
    };
};

// Threshold set of the audio balance check: "Lenient" ("Only flagrant cases"), "Standard" ("TV / film defaults"), "Strict" ("Catch subtler …
enum class AudioBalanceSensitivity { lenient, standard, strict };
template <>
struct EnumInfo<AudioBalanceSensitivity> {
    static constexpr const char* typeName = "AudioBalanceSensitivity";
    static constexpr AudioBalanceSensitivity fallback = AudioBalanceSensitivity::standard;
    static constexpr EnumEntry entries[] = {
        {"lenient", nullptr, "Lenient"},
        {"standard", nullptr, "Standard"},
        {"strict", nullptr, "Strict"},
    };
};

}  // namespace pel
