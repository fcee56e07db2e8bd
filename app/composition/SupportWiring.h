// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The support desk client and the diagnostics file over the running program.

#include "support/cases/SupportService.h"
#include "support/diag/ConnectivitySelfTest.h"
#include "support/diag/DiagnosticsBundle.h"
#include "support/updates/PreviousVersion.h"

#include <memory>

namespace pel::app {

class CompositionRoot;

std::unique_ptr<SupportService> makeSupportService(CompositionRoot& root);

// This build's number beside its version, the same in the About page and the
// diagnostics file. No build numbering yet: every build is build 1 of its version.
QString programBuildNumber();

// Collects the diagnostics file with the program's sources; `pickSavePath`
// is the screen's save dialog. None when the user cancelled.
QCoro::Task<std::optional<QString>> saveProgramDiagnostics(
    CompositionRoot& root, std::function<QCoro::Task<std::optional<QString>>(QString)> pickSavePath);

// The self-test's checks over the saved media servers and the metadata lookup.
std::function<QCoro::Task<SelfTestChecks>()> programSelfTestChecks(CompositionRoot& root);
// An older signed release on the program's release site.
std::function<QCoro::Task<std::optional<DowngradeOffer>>()> programDowngradeOffer(CompositionRoot& root);

}  // namespace pel::app
