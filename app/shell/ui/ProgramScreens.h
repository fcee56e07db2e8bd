// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/FirstRunSetup.h"
#include "app/shell/ui/StartGate.h"

namespace pel {
class AppSettings;
class PreferencesAccess;
class ThemeState;
}  // namespace pel

namespace pel::app {

class AppController;

// What the program's own gate screens work with.
struct ProgramScreenLinks {
    AppController* controller = nullptr;
    AppSettings* settings = nullptr;  // none when the preferences file could not be read
    ThemeState* theme = nullptr;
    PreferencesAccess* preferences = nullptr;
    FirstRunLinks firstRun;
};

// The gate's screens of this build: the terms of use, the first-run setup and
// the home view; the rest are the stand-ins of `unbuiltGateScreens`.
GateScreens programGateScreens(ProgramScreenLinks links);

// An info notice over `view` saying that `what` is not in this build.
void noteNotInThisBuild(QWidget* view, const QString& what);

}  // namespace pel::app
