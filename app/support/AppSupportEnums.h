// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of support, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Kind of a notice built from the service-status document.
enum class ServiceNoticeKind { announcement, upcomingMaintenance, activeMaintenance, outage };
template <>
struct EnumInfo<ServiceNoticeKind> {
    static constexpr const char* typeName = "ServiceNoticeKind";
    static constexpr EnumEntry entries[] = {
        {"announcement"},
        {"upcomingMaintenance"},
        {"activeMaintenance"},
        {"outage"},
    };
};

}  // namespace pel
