// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trash's keys: whether deleting moves files to the trash first, and how
// many days an entry stays there.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct TrashSettings {
    static constexpr BoolPreference enabled{"trash_enabled", true};
    static constexpr IntPreference retentionDays{"trash_retention_days", 30};
};

}  // namespace pel
