// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of storage, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Class of an operating-system error met while reading a folder: not found, permission denied, a network failure, the device went away, anything else.
enum class OsErrorKind { notFound, denied, network, deviceGone, other };
template <>
struct EnumInfo<OsErrorKind> {
    static constexpr const char* typeName = "OsErrorKind";
    static constexpr EnumEntry entries[] = {
        {"notFound"}, {"denied"}, {"network"}, {"deviceGone"}, {"other"},
    };
};

}  // namespace pel
