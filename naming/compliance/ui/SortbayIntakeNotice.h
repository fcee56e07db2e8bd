// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/sortbay/SortbayIntake.h"

class QWidget;

namespace pel {

class NoticeBar;

// After files were handed to the Sortbay: a warning for 20 s over the screen
// when some were left out, saying which and why; nothing otherwise. Returns at
// once with the bar shown, or null.
NoticeBar* showSortbayIntakeNotice(QWidget* screen, const SortbayAddSkips& skips, int offered);

}  // namespace pel
