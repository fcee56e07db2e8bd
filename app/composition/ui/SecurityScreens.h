// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/lock/ui/ChooserWatch.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/reset/ui/FactoryResetFlow.h"

#include <functional>

class QWidget;

namespace pel::app {

class CompositionRoot;

// The app lock's screens: its prompts (installed as the root's PIN check),
// the factory reset it offers and the lock screen. Lives as long as the shell.
class SecurityScreens {
public:
    explicit SecurityScreens(CompositionRoot& root);
    ~SecurityScreens();

    security::PinPrompts& prompts() { return m_prompts; }
    security::FactoryResetFlow& resetFlow() { return m_resetFlow; }
    // The lock screen; `unlock` runs once the right PIN or password is given.
    QWidget* lockScreen(std::function<void()> unlock);

private:
    CompositionRoot& m_root;
    security::PinPrompts m_prompts;
    security::FactoryResetFlow m_resetFlow;
    security::ChooserWatch m_chooserWatch;
};

}  // namespace pel::app
