// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/ui/AppShell.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/shell/ui/ProgramScreens.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel::app {

class CompositionRoot;
class OpenDatabase;
class SecurityScreens;

// The screens the home opens, by id, made over the open database: each
// domain's factory.
// The kit calls of folders the screens library does not link.
struct ProgramScreenKit {
    CleanupNoticeShow cleanupNotice;
};

// The Match Checker over the program's servers, from home or the library browser.
// `openFixMatch` gives the comparison rows their "Identify"; none: not offered.
using MatchCheckerFixMatch = std::function<QCoro::Task<>(QWidget* screen, std::optional<db::LibraryEpisode> episode,
                                                         std::optional<db::LibraryMovie> film)>;
QWidget* makeMatchCheckerScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent = nullptr,
                                MatchCheckerFixMatch openFixMatch = {});

QHash<QString, ScreenBuilder> programScreenTable(CompositionRoot& root, OpenDatabase& open, SecurityScreens& security,
                                                 ProgramScreenKit kit);

// The shell of the program: the in-app notices and the settings over the window.
AppShell::Options programShellOptions(CompositionRoot& root, SecurityScreens& security);

// The program's gate screens, made once the database is open: the lock
// screen, the terms, the first-run setup and the home with its screens.
GateScreensFor programGateScreensFor(SecurityScreens& security, ProgramScreenKit kit);

}  // namespace pel::app
