// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's queue column: the list's header, the list or the page
// standing in for it, and the toolbar under them. The screen builds and
// refreshes it in SortbayScreenQueueColumn.cpp.

#include <functional>

class QWidget;

namespace pel::sortbay {

// What the list's place shows when the search and filters hide every item:
// "Nothing matches" with "Show everything", which runs `showEverything`.
QWidget* sortbayNothingMatchesPage(std::function<void()> showEverything);
// What it shows while the queue is empty: the drop hint.
QWidget* sortbayDropHintPage();

}  // namespace pel::sortbay
