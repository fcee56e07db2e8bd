// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

// Clearing entries older than a number of days. The clean-up itself runs only
// when both keys are stored; the screen shows the defaults until then.
struct TrackRecordSettings {
    static constexpr BoolPreference autoClearEnabled{"track_record_auto_clear_enabled", false};
    static constexpr IntPreference autoClearDays{"track_record_auto_clear_days", 90};
};

}  // namespace pel
