// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library keeper's keys: where backups go and when, which server names
// follow, the integrity scan's exclusions, and when the last scans and
// snapshot ran (milliseconds since the epoch) over how many files.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct VestibraSettings {
    static constexpr TextPreference backupFolder{"vtb_backup_folder", ""};
    static constexpr TextPreference targetServer{"vtb_target_server", "plex"};
    static constexpr TextPreference subtitleLanguage{"vtb_subtitle_language", "en"};
    static constexpr TextPreference integrityExcludeDirs{"vtb_integrity_exclude_dirs", ""};
    static constexpr BoolPreference backupScheduleEnabled{"backup_schedule_enabled", false};
    static constexpr IntPreference backupScheduleIntervalHours{"backup_schedule_interval_hours", 168};
    static constexpr BoolPreference autoSnapshotEnabled{"vtb_auto_snapshot_enabled", true};
    static constexpr IntPreference lastSnapshotMs{"vtb_last_snapshot_ms", 0};
    static constexpr IntPreference lastComplianceScanMs{"vtb_last_compliance_scan_ms", 0};
    static constexpr IntPreference lastComplianceScanFileCount{"vtb_last_compliance_scan_file_count", 0};
    static constexpr IntPreference lastIntegrityScanMs{"vtb_last_integrity_scan_ms", 0};
    static constexpr IntPreference lastIntegrityScanFileCount{"vtb_last_integrity_scan_file_count", 0};
};

}  // namespace pel
