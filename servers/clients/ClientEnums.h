// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of clients, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// What happened when a media server presented a certificate that the platform does not trust: the connection has no pinned fingerprint yet …
enum class MediaServerCertEvent { firstSeen, changed };
template <>
struct EnumInfo<MediaServerCertEvent> {
    static constexpr const char* typeName = "MediaServerCertEvent";
    static constexpr EnumEntry entries[] = {
        {"firstSeen"},
        {"changed"},
    };
};

}  // namespace pel
