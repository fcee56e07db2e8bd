// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One entry of the transcode queue and what happens to a replaced original.

#include "core/types/MediaEnums.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace pel {

// What happens to a replaced original once its verified copy is in place. Not
// stored with the queue row: a restored or adopted job carries the default.
struct OriginalsPolicy {
    OriginalRetention retention = OriginalRetention::keepLocal;
    std::optional<qint64> storageTierId;
    std::optional<qint64> storageSourceId;
    std::optional<QString> customFolder;
    bool keepFolderStructure = true;
    friend bool operator==(const OriginalsPolicy&, const OriginalsPolicy&) = default;
};

// Where a replaced original went: kind "deleted", "archive", "trash" or "aside".
struct OriginalOutcome {
    QString kind;
    std::optional<QString> path;
    friend bool operator==(const OriginalOutcome&, const OriginalOutcome&) = default;
};

// One job of the queue, owned by the queue service; snapshots hand out the same
// values read-only. Outside callers identify a job by `id`.
struct TranscodeJob {
    int jobNumber = 0;
    std::optional<qint64> id;
    QString inputPath;
    QString outputPath;
    QString fileName;
    qint64 profileId = 0;
    QString profileName;
    TranscodeStatus status = TranscodeStatus::queued;
    TranscodeOutputMode outputMode = TranscodeOutputMode::replaceOriginal;
    std::optional<QString> versionTag;
    OriginalsPolicy originalsPolicy;
    double progress = 0.0;
    std::optional<double> speed;
    std::optional<QString> errorMessage;
    std::optional<QString> note;
    qint64 inputSizeBytes = 0;
    std::optional<qint64> outputSizeBytes;
    std::optional<qint64> projectedSizeBytes;
    std::optional<double> durationSeconds;
    std::optional<std::chrono::seconds> estimatedRunTime;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> completedAt;
    QDateTime queuedAt;
    std::optional<QString> partialOutputPath;
    std::optional<qint64> partialOutputSize;
    std::optional<QString> audioPreset;
    QString kind = QStringLiteral("transcode");
    std::optional<QString> surgeryJson;
    bool hdrLost = false;
    std::optional<qint64> sourceBitrateKbps;
    std::optional<double> sourceDurationSec;
    std::optional<QString> sourceCodec;
    std::optional<double> sourceFps;
    std::optional<qint64> sourceHeight;
    std::optional<int> encoderLoadPercent;
    std::optional<int> decoderLoadPercent;
    bool onNetworkShare = false;

    bool isActive() const
    {
        return status == TranscodeStatus::queued || status == TranscodeStatus::pending ||
               status == TranscodeStatus::analyzing || status == TranscodeStatus::running ||
               status == TranscodeStatus::paused;
    }
    bool isFinal() const { return !isActive(); }
    bool isWaiting() const { return status == TranscodeStatus::queued || status == TranscodeStatus::pending; }
};

}  // namespace pel
