// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scheduler's job runs as tasks of the shared processing list.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace pel {
class ProcessingCenter;
}

namespace pel::servers {

// "start" adds a running task (id = the job id); "done" ends it as done; any
// other phase ends it as failed with the message, or "failed" without one.
void reportBackgroundJobEvent(ProcessingCenter& processing, const QString& jobId, const QString& jobTitle,
                              const QString& phase, const std::optional<QString>& message = std::nullopt,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace pel::servers
