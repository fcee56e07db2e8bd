// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/sortbay/SortbaySettings.h"

#include <QCoro/QCoroTask>

namespace pel::app {

class AppController;

inline constexpr auto kSortbayWelcomeDismissedKey = SortbaySettings::welcomeDismissed;

// Remembers that the Sortbay welcome page was dismissed; before the start-up
// work has the preferences it does nothing, so the page shows again.
QCoro::Task<> dismissSortbayWelcome(AppController& controller);

}  // namespace pel::app
