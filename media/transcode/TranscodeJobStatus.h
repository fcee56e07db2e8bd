// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the queue marks a job as it ends, and the label its track-record
// entries carry; shared by the queue and the run of its jobs.

#include "media/transcode/TranscodeJob.h"

#include <QString>

namespace pel {

// Named, not anonymous: its values live in coroutine frames.
namespace transcode_queue {

inline const QString kTranscodeQueueLog = QStringLiteral("TranscodeQueueService");

QString sourceLabelOf(const TranscodeJob& job);
void completeJob(TranscodeJob& job);
void failJob(TranscodeJob& job, const QString& message);

}  // namespace transcode_queue

}  // namespace pel
