// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/RecordFactories.h"

namespace pel::db {

TranscodeQueueItem newTranscodeQueueItem(const QString& inputPath, const QString& outputPath, qint64 profileId,
                                         const QString& profileName, const QString& status, const QString& outputMode,
                                         const std::optional<QString>& audioPreset)
{
    TranscodeQueueItem item;
    item.id = 0;
    item.inputPath = inputPath;
    item.outputPath = outputPath;
    item.profileId = profileId;
    item.profileName = profileName;
    item.status = status;
    item.outputMode = outputMode;
    item.progress = 0.0;
    item.queuedAt = QDateTime::currentDateTime();
    item.audioPreset = audioPreset;
    item.kind = QStringLiteral("transcode");
    item.hdrLost = false;
    return item;
}

}  // namespace pel::db
