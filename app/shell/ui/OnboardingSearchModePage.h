// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

#include <functional>

namespace pel {
class SetupChoiceCard;
}

namespace pel::app {

// Online or offline. A press on a card goes to `picked`; the screen shows the
// mode back with showMode().
class OnboardingSearchModePage : public OnboardingPage {
public:
    explicit OnboardingSearchModePage(std::function<void(bool online)> picked);
    bool makePart(int part) override;
    void showMode(bool online);

private:
    std::function<void(bool)> m_picked;
    SetupChoiceCard* m_onlineCard = nullptr;
    SetupChoiceCard* m_offlineCard = nullptr;
    QWidget* m_offlineNote = nullptr;
};

}  // namespace pel::app
