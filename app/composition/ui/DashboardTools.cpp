// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/DashboardTools.h"

#include "core/work/PoolRun.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/FileEnrichment.h"
#include "support/tools/BinaryUpdate.h"

#include <memory>

namespace pel::app {

// Fills the dashboard's links with closures over the program's tools, in steps: the ffprobe check
// is always set, the installation links need an installer, and the codec backfill needs both an
// installer and a database. An early return leaves the later links as the caller passed them. The
// closures keep plain pointers, so the objects behind them must outlive the links.
void linkDashboardTools(dashboard::DashboardLinks& links, const DashboardToolLinks& tools)
{
    const ToolResolver ffprobe = tools.ffprobe;
    links.ffprobePresent = [ffprobe]() -> QCoro::Task<bool> {
        // A named copy made before the await, so nothing captured is read after the coroutine
        // suspends.
        const std::function<std::optional<QString>()> look = ffprobe;
        const std::optional<QString> path = co_await runInPool(look);
        co_return path.has_value();
    };
    FfmpegInstallController* installer = tools.installer;
    if (!installer)
        return;
    links.installFfprobe = [installer] { return installer->reinstall(); };
    links.followFfprobeInstall = [installer](QObject* context,
                                             std::function<void(const dashboard::FfprobeInstallState&)> changed) {
        const auto send = [installer, changed] {
            const FfmpegInstallState& s = installer->state();
            changed(dashboard::FfprobeInstallState{s.busy, s.status, s.error});
        };
        QObject::connect(installer, &FfmpegInstallController::stateChanged, context, send);
        // Reports the current state at once, so a dashboard that begins to follow during an
        // installation need not wait for the next change.
        send();
    };
    db::AppDatabase* database = tools.database;
    if (!database)
        return;
    PreferencesAccess* preferences = tools.preferences;
    ChildProcesses* children = tools.children;
    const std::function<void()> refresh = tools.refreshStatsCache;
    links.backfillCodecData = [database, preferences, children, ffprobe, refresh]() -> QCoro::Task<int> {
        ProbeBacklog::Options options;
        options.database = database;
        options.quality = std::make_shared<QualityAnalysisService>(ffprobe, kToolTimeLimit, children);
        options.preferences = preferences;
        options.refreshStatsCache = refresh;
        // Held by the coroutine's frame until the backfill has finished.
        const auto backlog = std::make_shared<ProbeBacklog>(std::move(options));
        const int filled = co_await backlog->backfillCodecData();
        co_return filled;
    };
}

}  // namespace pel::app
