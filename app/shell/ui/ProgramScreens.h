// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/FirstRunSetup.h"
#include "app/shell/ui/RetentionPrompt.h"
#include "app/shell/ui/StartGate.h"
#include "core/types/AppEnums.h"

namespace pel {
class AppSettings;
class PreferencesAccess;
class ThemeState;
}  // namespace pel

#include <QHash>

#include <functional>

namespace pel::app {

class AppController;

// Makes a screen that the home view opens; it is pushed on the window's page
// stack over the home and leaves it through `PageStack::closePageOf(screen)`.
using ScreenBuilder = std::function<QWidget*()>;

// What the program's own gate screens work with.
struct ProgramScreenLinks {
    AppController* controller = nullptr;
    ThemeState* theme = nullptr;
    PreferencesAccess* preferences = nullptr;
    FirstRunLinks firstRun;
    // The screens the home opens, by home tool id ("sortbay", "vestibra",
    // "track_record"), "settings" and "support".
    QHash<QString, ScreenBuilder> screens;
    // The PIN or password check before kept originals are deleted
    // automatically; not given while no lock exists.
    AuthorizeDeletion authorizeDeletion;
    // The setup's server connection (kind, name, URL, token).
    std::function<QCoro::Task<>(QString, QString, QString, QString)> addServer;
    // Tells the updater that the setup switched the update channel.
    std::function<QCoro::Task<>(UpdateChannel)> setChannel;
    // The home's strip saying that metadata lookups are failing; none: no strip.
    ScreenBuilder lookupStateBanner;
    ScreenBuilder unreachableFoldersBanner;
    // The home's work status indicator (in the top bar's place for it); none: none.
    ScreenBuilder workStatusIndicator;
    // Support cases with a reply the user has not seen (the top bar's badge); none: 0.
    std::function<int()> unseenSupportReplies;
};

// The gate's screens: the lock screen `lockScreen` makes, the terms of use,
// the first-run setup and the home view, with the launch checks over it.
GateScreens programGateScreens(AppSettings& settings, ProgramScreenLinks links, LockScreenBuilder lockScreen);

// Logs that the screen `what` could not be opened (its opener sits in no page stack).
void logNotOpened(const QString& what);

// Pushes the screen `builder` makes over the page holding `from`; false when
// there is no builder, no screen or no page stack around `from`.
bool openScreen(QWidget* from, const ScreenBuilder& builder);

}  // namespace pel::app
