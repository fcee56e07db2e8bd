// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/ui/SettingsScreen.h"

namespace pel::app {

class CompositionRoot;
class SecurityScreens;

// The pages of the settings window over the program's services. Pages that
// need the library are built only while it is open; without it they show the
// category's Coming soon page.
SettingsPageFactory programSettingsPages(CompositionRoot& root, SecurityScreens& security);

// The support page over the program's support client.
QWidget* makeSupportScreen(CompositionRoot& root);

}  // namespace pel::app
