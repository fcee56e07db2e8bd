// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/MatchIdOpening.h"

#include "app/work/StartedWork.h"
#include "core/settings/OnlineMode.h"
#include "naming/sortbay/ui/MatchIdLinkOpener.h"

namespace pel::app {

// Turns a click on an id chip into a started opening: the returned function copies the chip's
// site, id, kind and address into a MatchIdLink and hands it, with the online check and `launch`,
// to openMatchIdLink.
matchcheck::MatchIdOpening matchIdOpening(const PreferencesAccess& settings,
                                          std::function<QCoro::Task<bool>(QUrl address)> launch)
{
    // The returned function keeps this pointer, so the settings must outlive it.
    const PreferencesAccess* preferences = &settings;
    return [preferences, launch](QWidget* context, const matchcheck::IssueIdLink& chip) {
        MatchIdLink link;
        link.site = chip.site;
        link.id = chip.id;
        link.page = chip.kind;
        link.address = QUrl(chip.address);
        MatchIdLinkServices services;
        // Passed as a question, not an answer: the setting is read when the opener asks.
        services.onlineMode = [preferences] { return onlineModeOn(*preferences); };
        services.launch = launch;
        // The opener watches the screen itself and tells the user when it cannot open.
        startWork([context, link, services] { return openMatchIdLink(context, link, services); });
    };
}

}  // namespace pel::app
