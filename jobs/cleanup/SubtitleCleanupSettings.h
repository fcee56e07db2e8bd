// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle clean-up's keys: which languages are kept, and which automatic
// sweeps run.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct SubtitleCleanupSettings {
    static constexpr TextListPreference retainedLanguages{"subtitle_cleanup_retained_languages"};
    static constexpr BoolPreference autoLanguages{"subtitle_cleanup_auto_languages", false};
    static constexpr BoolPreference cleanBakFiles{"subtitle_cleanup_clean_bak_files", false};
    static constexpr IntPreference bakRetentionDays{"subtitle_cleanup_bak_retention_days", 30};
    // When the .bak sweep last ran (ISO date with milliseconds).
    static constexpr TextPreference lastAutoRun{"subtitle_cleanup_last_auto_run", ""};
    static constexpr BoolPreference cleanOrphans{"subtitle_cleanup_clean_orphans", false};
};

}  // namespace pel
