// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Facts about one queued file and its profile that the transcode queue asks
// for: the profile of a job, the track inventory, the HDR format and the
// expected encode time. Interface thread.

#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/TranscodeProfile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace pel {

class GpuCapabilityService;
class QualityAnalysisService;
namespace db {
class AppDatabase;
}

// Height lines and duration of ffprobe's "default=noprint_wrappers=1" output.
struct EncodeTimeProbe {
    std::optional<double> durationSeconds;
    std::optional<QString> resolutionLabel;
};
EncodeTimeProbe parseEncodeTimeProbe(const QString& output);

class TranscodeLookups {
public:
    TranscodeLookups(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const QualityAnalysisService> quality,
                     GpuCapabilityService* gpu, ToolResolver ffprobe = appFfprobePath,
                     std::chrono::milliseconds probeLimit = std::chrono::seconds(10));

    // A built-in by its negative id (the fallback for an unknown one), a
    // stored profile by its row id (nothing when the row is gone).
    QCoro::Task<std::optional<TranscodeProfile>> profileFor(qint64 profileId, QString profileName);
    QCoro::Task<std::optional<TrackInventory>> inventoryFor(QString path);
    QCoro::Task<std::optional<QString>> hdrFormatOf(QString path);
    // The file's technical facts, read now; none when it cannot be read.
    QCoro::Task<std::optional<QualityAnalysisResult>> factsOf(QString path);
    // "~12m"; empty when nothing can be said.
    QCoro::Task<QString> estimateEncodeTimeLabel(QString path, TranscodeProfile profile);

private:
    std::shared_ptr<db::AppDatabase> m_database;
    std::shared_ptr<const QualityAnalysisService> m_quality;
    GpuCapabilityService* m_gpu = nullptr;
    ToolResolver m_ffprobe;
    std::chrono::milliseconds m_probeLimit;
};

}  // namespace pel
