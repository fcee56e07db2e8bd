// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Maintenance page says about each scheduled job: its purpose, the
// outcome of its last run, when it runs next, and the page's summary.

#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QColor>

namespace pel::jobs {

// Empty for a job without one.
QString jobDescription(const QString& id);
QString runCountNoun(const QString& id, qint64 count);

QString formatRelativeTime(const QDateTime& time, const QDateTime& now);
QString formatRunDuration(std::chrono::milliseconds duration);

QString scheduledJobStatusText(const ScheduledJobStatus& status, const QDateTime& now);
QString scheduledJobNextRunText(const ScheduledJobStatus& status, const QDateTime& now);
QString maintenanceSummary(const ScheduledJobsState& state);

bool lastRunFailed(const ScheduledJobStatus& status);
QList<ScheduledJobStatus> failedJobs(const ScheduledJobsState& state);
// Failed jobs first, then the others, each in registration order.
ScheduledJobsState scheduledJobRowOrder(const ScheduledJobsState& state);

enum class JobRowState { running, failed, succeeded, neverRun };
JobRowState jobRowState(const ScheduledJobStatus& status);
// The row icon's colour; none: the muted text colour.
std::optional<QColor> jobRowIconColor(JobRowState state, bool dark);
// The status line's colour; none: the row's ordinary colour for its state
// (muted for a job that never ran, the text colour after a success).
std::optional<QColor> jobRowStatusColor(JobRowState state, bool dark);
QString runButtonLabel(const ScheduledJobStatus& status);
QString runButtonToolTip(const ScheduledJobStatus& status);

}  // namespace pel::jobs
