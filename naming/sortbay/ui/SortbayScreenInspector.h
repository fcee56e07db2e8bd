// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's inspector beside the queue column: what it may ask of the
// screen, the queue and the program. The screen builds it and links it in
// SortbayScreenInspector.cpp.

#include "naming/sortbay/SortbayView.h"

#include <functional>
#include <optional>

namespace pel::sortbay {

// Where the organise step would put `item`, in the layouts `layouts` gives
// now (the default layouts without it).
std::optional<QString> inspectedTargetPath(const db::MediaItem& item, const std::function<FolderLayouts()>& layouts);

}  // namespace pel::sortbay
