// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/OnboardingPage.h"

#include <functional>

namespace pel {
class SetupChoiceCard;
}

namespace pel::app {

// Where the program runs: on the machine with the media or on a desktop
// reaching it over a share. A press on a card goes to `picked`; the screen
// shows the place back with showPlace().
class OnboardingInstallPlacePage : public OnboardingPage {
public:
    explicit OnboardingInstallPlacePage(std::function<void(const QString& place)> picked);
    bool makePart(int part) override;
    void showPlace(const QString& place);

private:
    std::function<void(const QString&)> m_picked;
    SetupChoiceCard* m_singleMachine = nullptr;
    SetupChoiceCard* m_separateDesktop = nullptr;
    QWidget* m_shareNote = nullptr;
};

}  // namespace pel::app
