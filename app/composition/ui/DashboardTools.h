// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dashboard's "Install now" on the program's packaged-tools installer:
// the same signed FFmpeg package, one installation at a time, whose state the
// dashboard follows, then the codec data read for the library.

#include "library/probe/ToolPaths.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <functional>

namespace pel {
class ChildProcesses;
class FfmpegInstallController;
class PreferencesAccess;
}  // namespace pel

namespace pel::app {

struct DashboardToolLinks {
    FfmpegInstallController* installer = nullptr;
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    ChildProcesses* children = nullptr;
    ToolResolver ffprobe = appFfprobePath;  // where the installed ffprobe is found
    std::function<void()> refreshStatsCache;
};

void linkDashboardTools(dashboard::DashboardLinks& links, const DashboardToolLinks& tools);

}  // namespace pel::app
