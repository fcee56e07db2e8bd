// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

struct DiscoverySettings {
    // Off: only the subnets of the interfaces that look like the home network.
    static constexpr BoolPreference scanAllInterfaces{"discovery_scan_all_interfaces", false};
};

}  // namespace pel
