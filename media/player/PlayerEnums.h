// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of player, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// What the player shows while a file opens: loading; the picture is showing (a "Buffering" spinner may overlay it); sound but no picture; the …
enum class PelPlayerLoadPhase { loading, showing, soundOnly, notFound, failed, slow };
template <>
struct EnumInfo<PelPlayerLoadPhase> {
    static constexpr const char* typeName = "PelPlayerLoadPhase";
    static constexpr EnumEntry entries[] = {
        {"loading"}, {"showing"}, {"soundOnly"}, {"notFound"}, {"failed"}, {"slow"},
    };
};

}  // namespace pel
