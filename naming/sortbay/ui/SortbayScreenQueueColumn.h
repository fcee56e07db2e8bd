// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's queue column: the list's header, the list or the page
// standing in for it, and the toolbar under them. The screen builds and
// refreshes it in SortbayScreenQueueColumn.cpp.

class QWidget;

namespace pel::sortbay {

// `inner` in the middle of its area, as an empty state stands.
QWidget* centredInArea(QWidget* inner);

}  // namespace pel::sortbay
