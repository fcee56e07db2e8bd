// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of the clean-up pages, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Categories of the program's storage footprint in the application data folder: models is "ai/models"; artworkCache is "cache/poster_art"; …
enum class FootprintKind { models, artworkCache, debugReports, database, other };
template <>
struct EnumInfo<FootprintKind> {
    static constexpr const char* typeName = "FootprintKind";
    static constexpr EnumEntry entries[] = {
        {"models", nullptr, "Speech and translation models"},
        {"artworkCache", nullptr, "Artwork cache"},
        {"debugReports", nullptr, "Debug reports and screenshots"},
        {"database", nullptr, "Library database"},
        {"other", nullptr, "Everything else"},
    };
};

}  // namespace pel
