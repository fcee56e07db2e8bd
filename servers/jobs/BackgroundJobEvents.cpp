// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/jobs/BackgroundJobEvents.h"

#include "core/types/BackgroundJobEntry.h"

namespace pel::servers {

void reportBackgroundJobEvent(ProcessingCenter& processing, const QString& jobId, const QString& jobTitle,
                              const QString& phase, const std::optional<QString>& message, const QDateTime& now)
{
    if (phase == QLatin1String("start")) {
        BackgroundJobEntry entry;
        entry.id = jobId;
        entry.title = jobTitle;
        entry.state = ProcessingState::running;
        entry.startedAt = now;
        processing.upsert(entry);
        return;
    }
    BackgroundJobEntry entry = processing.findById(jobId).value_or(BackgroundJobEntry{});
    entry.id = jobId;
    if (entry.title.isEmpty())
        entry.title = jobTitle;
    entry.finishedAt = now;
    if (phase == QLatin1String("done")) {
        entry.state = ProcessingState::done;
    } else {
        entry.state = ProcessingState::failed;
        entry.error = message.value_or(QStringLiteral("failed"));
    }
    processing.upsert(entry);
}

}  // namespace pel::servers
