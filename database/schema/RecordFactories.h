// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/Records.h"

namespace pel::db {

// A queue job not stored yet: id 0, progress 0.0, kind "transcode", HDR kept,
// queued now, every nullable field empty. The queue time has no SQL default,
// so it comes from here.
TranscodeQueueItem newTranscodeQueueItem(const QString& inputPath, const QString& outputPath, qint64 profileId,
                                         const QString& profileName, const QString& status, const QString& outputMode,
                                         const std::optional<QString>& audioPreset = std::nullopt);

}  // namespace pel::db
