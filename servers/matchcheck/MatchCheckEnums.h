// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of matchcheck, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// How the program's match and a media server's match of one file disagree; labels "Wrong episode number", "Different titles", "Not identified …
enum class DisagreementKind { wrongEpisode, differentTitles, notIdentified, looseMatch, spellingOnly };
template <>
struct EnumInfo<DisagreementKind> {
    static constexpr const char* typeName = "DisagreementKind";
    static constexpr EnumEntry entries[] = {
        {"wrongEpisode", nullptr, "Wrong episode number"},   {"differentTitles", nullptr, "Different titles"},
        {"notIdentified", nullptr, "Not identified in PEL"}, {"looseMatch", nullptr, "Loose match"},
        {"spellingOnly", nullptr, "Spelling only"},
    };
};

// The action advised for a disagreement.
enum class AdviceAction { fixOnServer, renameFile, watchHere, ignore, identify };
template <>
struct EnumInfo<AdviceAction> {
    static constexpr const char* typeName = "AdviceAction";
    static constexpr EnumEntry entries[] = {
        {"fixOnServer"}, {"renameFile"}, {"watchHere"}, {"ignore"}, {"identify"},
    };
};

// Result of comparing a show's episode order on a Plex server with the library's.
enum class PlexOrderKind { differs, cannotTell, same };
template <>
struct EnumInfo<PlexOrderKind> {
    static constexpr const char* typeName = "PlexOrderKind";
    static constexpr EnumEntry entries[] = {
        {"differs"},
        {"cannotTell"},
        {"same"},
    };
};

}  // namespace pel
