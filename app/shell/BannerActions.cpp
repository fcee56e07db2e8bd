// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/BannerActions.h"

#include "app/control/AppController.h"
#include "core/settings/PreferencesAccess.h"

namespace pel::app {

// Keeps its own shared pointer, so the store stays alive through the awaited write. It needs both
// a ready controller and a non-null store.
QCoro::Task<> dismissSortbayWelcome(AppController& controller)
{
    const std::shared_ptr<PreferencesAccess> prefs = controller.preferences();
    if (!controller.isReady() || !prefs)
        co_return;
    co_await kSortbayWelcomeDismissedKey.store(*prefs, true);
}

}  // namespace pel::app
