// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of settings, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Priority class of a coach tip.
enum class CoachTipPriority { firstRun, featureIntro, powerUser };
template <>
struct EnumInfo<CoachTipPriority> {
    static constexpr const char* typeName = "CoachTipPriority";
    static constexpr EnumEntry entries[] = {
        {"firstRun"},
        {"featureIntro"},
        {"powerUser"},
    };
};

// Moments at which screens offer coach tips.
enum class CoachTipTrigger {
    appLaunch,
    libraryOpened,
    dashboardOpened,
    sortbayOpened,
    inspectorOpened,
    subtitleManagerOpened,
    transcodeOpened,
    trackRecordOpened,
    supportOpened,
    pinSetup,
    firstTipDismissed
};
template <>
struct EnumInfo<CoachTipTrigger> {
    static constexpr const char* typeName = "CoachTipTrigger";
    static constexpr EnumEntry entries[] = {
        {"appLaunch"},       {"libraryOpened"},     {"dashboardOpened"},
        {"sortbayOpened"},   {"inspectorOpened"},   {"subtitleManagerOpened"},
        {"transcodeOpened"}, {"trackRecordOpened"}, {"supportOpened"},
        {"pinSetup"},        {"firstTipDismissed"},
    };
};

}  // namespace pel
