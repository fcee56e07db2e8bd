// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "servers/matchcheck/ui/MatchIdChips.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

namespace pel {
class PreferencesAccess;
}

namespace pel::app {

// The Match Checker's id chips open through the Sortbay's match-id link
// opener (allowed hosts only, online only), so there is one way a metadata
// page leaves the program. `launch` none: the desktop's URL handler.
matchcheck::MatchIdOpening matchIdOpening(const PreferencesAccess& settings,
                                          std::function<QCoro::Task<bool>(QUrl address)> launch = {});

}  // namespace pel::app
