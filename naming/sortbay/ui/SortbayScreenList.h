// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's list: its keys, and what the list's place shows (the list,
// the adding panel, "Nothing matches" or the drop hint). The screen builds
// and refreshes it in SortbayScreenList.cpp.

#include <QHash>
#include <QStringList>

#include <optional>

class QWidget;

namespace pel::sortbay {

// The panel shown while folders are being added: each folder with its spinner,
// or with the files it added (from `counts`) once done.
QWidget* sortbayAddingPanel(const QStringList& adding, const QHash<QString, std::optional<int>>& counts);

}  // namespace pel::sortbay
