// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Shrink & Convert tab shown, kept for the whole run, so that a screen
// opened again, or opened from a library row on a tab of its own, shows it.

namespace pel {

// 0 Analysis, 1 Queue, 2 Profiles, 3 HDR info, 4 Tracks.
int& shrinkConvertTab();
inline constexpr int kShrinkConvertTracksTab = 4;

}  // namespace pel
