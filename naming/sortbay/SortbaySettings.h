// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

struct SortbaySettings {
    static constexpr BoolPreference welcomeDismissed{"sortbay_welcome_dismissed", false};
    // Days a pipeline's rename-queue item may wait for the user.
    static constexpr IntPreference queueRetentionDays{"smart_rename_queue_retention_days", 60};
};

}  // namespace pel
