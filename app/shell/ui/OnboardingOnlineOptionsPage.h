// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

namespace pel {
class ToggleSwitch;
}

namespace pel::app {

// The online lookups: the TheTVDB switch.
class OnboardingOnlineOptionsPage : public OnboardingPage {
public:
    bool makePart(int part) override;
    void fill(const FirstRunChoices& choices) override;
    void read(FirstRunChoices& choices) const override;

private:
    ToggleSwitch* m_tvdb = nullptr;
};

}  // namespace pel::app
