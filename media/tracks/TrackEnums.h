// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of the track plan, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Which kept subtitle track is marked default after track editing: "Forced only", "First kept", "None".
enum class DefaultSubtitlePolicy { forcedOnly, firstKept, none };
template <>
struct EnumInfo<DefaultSubtitlePolicy> {
    static constexpr const char* typeName = "DefaultSubtitlePolicy";
    static constexpr EnumEntry entries[] = {
        {"forcedOnly", nullptr, "Forced only"},
        {"firstKept", nullptr, "First kept"},
        {"none", nullptr, "None"},
    };
};

}  // namespace pel
