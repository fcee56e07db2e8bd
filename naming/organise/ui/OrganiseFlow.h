// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Organize command of the library screens: prepares the selection,
// shows the Organise page and starts the run in the background.

#include "core/ui/DesktopChooser.h"
#include "naming/engine/ChosenNames.h"
#include "naming/organise/OrganiseChoices.h"
#include "naming/organise/OrganiseRun.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace pel {

struct OrganiseFlowServices {
    OrganiseRunServices run;
    OrganiseChoicesStore* choices = nullptr;
    std::function<QCoro::Task<std::optional<ChosenNames>>(QString caller)> readChosenNames;
    FolderChooser chooser;  // none: the desktop's
    int openDelayMs = 300;
};

// Returns when the page has closed; the run goes on in the background.
QCoro::Task<> runOrganise(QWidget* screen, OrganiseFlowServices services, QList<OrganiseCandidate> candidates);

// Starts the run of a plan: the processing entry, the "Moving" bar, then the
// run body without waiting for it.
void startOrganiseRun(QWidget* screen, OrganiseFlowServices services, OrganisePlan plan);

// A folder's Organize…: its episodes and films through the flow above, or
// the notice that nothing in it can be organized.
QCoro::Task<> organiseFolder(QWidget* screen, OrganiseFlowServices services, QString folder);

}  // namespace pel
