// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

// Keys under which the dashboard's collapsed sections and active page are stored as preferences.
struct DashboardSettings {
    static constexpr TextListPreference collapsedSections{"dashboard_collapsed_sections"};
    static constexpr TextPreference activePageId{"dashboard_active_page_id", ""};
};

}  // namespace pel
