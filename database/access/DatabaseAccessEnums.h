// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of access, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Decision taken on the database key at start-up: use the key read from the keyring; fail, because no key could be read while an encrypted …
enum class DbKeyAction { useExisting, failUnavailable, generate };
template <>
struct EnumInfo<DbKeyAction> {
    static constexpr const char* typeName = "DbKeyAction";
    static constexpr EnumEntry entries[] = {
        {"useExisting"},
        {"failUnavailable"},
        {"generate"},
    };
};

}  // namespace pel
