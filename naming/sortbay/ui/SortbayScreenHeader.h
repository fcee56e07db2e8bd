// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay's header: the way back, the title, the Smart / Pipelines
// switch, the search and filters, the pills of running work and the ways to
// Track Record and Settings. The screen builds and refreshes it in
// SortbayScreenHeader.cpp.

#include "core/ui/SettingsPieces.h"

#include <QFont>
#include <QString>

class QLabel;

namespace pel::sortbay {

// A label of the Sortbay's screen in the kit's text style.
QLabel* sortbayStyledText(const QString& text, double points, TextTone tone = TextTone::Primary,
                          int weight = QFont::Normal);

}  // namespace pel::sortbay
