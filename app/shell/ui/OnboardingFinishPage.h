// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

namespace pel::app {

// Where things are: the dashboard's three doors.
class OnboardingFinishPage : public OnboardingPage {
public:
    bool makePart(int part) override;
};

}  // namespace pel::app
