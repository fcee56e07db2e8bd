// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

namespace pel::app {

// The setup's welcome: the mark, the title, what the program does and what comes next.
class OnboardingWelcomePage : public OnboardingPage {
public:
    bool makePart(int part) override;
};

}  // namespace pel::app
