// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"
#include "core/types/AppEnums.h"

#include <functional>

class QLabel;

namespace pel {
class SetupChoiceCard;
}

namespace pel::app {

// The update channel. A press on a card goes to `picked`; the screen shows
// the channel and the online mode back.
class OnboardingUpdatesPage : public OnboardingPage {
public:
    explicit OnboardingUpdatesPage(std::function<void(UpdateChannel)> picked);
    bool makePart(int part) override;
    void showChannel(UpdateChannel channel);
    void showOnlineMode(bool online);

private:
    std::function<void(UpdateChannel)> m_picked;
    SetupChoiceCard* m_releaseCard = nullptr;
    SetupChoiceCard* m_betaCard = nullptr;
    QLabel* m_intro = nullptr;
    QWidget* m_betaNote = nullptr;
};

}  // namespace pel::app
