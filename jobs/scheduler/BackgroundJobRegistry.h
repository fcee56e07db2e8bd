// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The built-in housekeeping jobs and the making of the one scheduler that
// runs them. Job bodies come from their owners as a map of id to body; an id
// without a body fails when it runs, as a missing wire, so its run is
// recorded failed.

#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QHash>

namespace pel {
class ProcessingCenter;
}

namespace pel::jobs {

struct BuiltInJob {
    const char* id;
    const char* title;
    int intervalMinutes;
    bool needsOnline;
    bool counted;  // the body's count reaches the run records
    bool outsideSlots;
};

// The 16 jobs registered at creation, in registration order.
const QList<BuiltInJob>& builtInJobs();
// The two registered later by their owners: scheduled_backups, pipeline_schedules.
const QList<BuiltInJob>& laterJobs();
std::optional<BuiltInJob> findJobRow(const QString& id);

using JobBodies = QHash<QString, JobBody>;

// A body that does nothing and counts nothing (audio_balance_backfill).
JobBody idleJobBody();

// The spec of a row with its body; a job without one fails when it runs, as
// a missing wire.
BackgroundJobSpec specFor(const BuiltInJob& row, JobBody body);
// Registers one of `laterJobs()` (or a built-in one) by id with its body;
// false for an unknown id.
bool registerJobById(BackgroundMaintenanceScheduler& scheduler, const QString& id, JobBody body);

void registerBuiltInJobs(BackgroundMaintenanceScheduler& scheduler, const JobBodies& bodies);

// "start" starts the job's processing entry; "done" finishes it; "failed"
// finishes it failed with the error, or "failed" when there is none.
void forwardSchedulerEvents(BackgroundMaintenanceScheduler& scheduler, ProcessingCenter& processing);

// The application's scheduler: events forwarded, the 16 jobs registered,
// timers started. The start-up follow-ups are started by the caller.
std::unique_ptr<BackgroundMaintenanceScheduler> createBackgroundJobRegistry(SchedulerEnv env,
                                                                            ProcessingCenter& processing,
                                                                            const JobBodies& bodies,
                                                                            QObject* parent = nullptr);

}  // namespace pel::jobs
