// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/triggers/TriggerWiring.h"

#include "jobs/scheduler/BackgroundJobRegistry.h"

namespace pel {

std::function<void(QString rootPath, int newFiles)> setUpTriggerWiring(jobs::BackgroundMaintenanceScheduler& scheduler,
                                                                       PipelineTriggerRunner& runner)
{
    PipelineTriggerRunner* r = &runner;
    jobs::registerJobById(scheduler, QStringLiteral("pipeline_schedules"), [r]() -> QCoro::Task<std::optional<qint64>> {
        co_await r->checkTriggers(false);
        co_return std::nullopt;
    });
    return [r](QString, int newFiles) { checkTriggersAfterScan(*r, newFiles); };
}

}  // namespace pel
