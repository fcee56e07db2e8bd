// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One video's savings estimate and the figures it rests on: the built-in
// ratio tables and kbps curves, stored test encodes of the file, and what
// earlier conversions on this computer taught. Pure and synchronous: no
// file is read and no process started.

#include "core/types/MediaEnums.h"
#include "database/state/TranscodeAnalysisState.h"
#include "library/probe/QualityAnalysis.h"
#include "media/analysis/SavingsModel.h"
#include "media/encoding/EncodingEnums.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <tuple>

namespace pel {

// Built-in or learnt: a ratio (output over input) or a factor (measured
// kbps over modelled kbps), with how many files it rests on.
struct SavingsRatioStats {
    double typical = 1;
    double low = 1;
    double high = 1;
    int count = 0;
    friend bool operator==(const SavingsRatioStats&, const SavingsRatioStats&) = default;
};
using CalibrationStats = SavingsRatioStats;
using CalibrationMap = QHash<QString, CalibrationStats>;

struct SavingsCurve {
    QMap<QString, double> kbpsByTier;
    double lowFactor = 1;
    double highFactor = 1;
    int count = 0;
};

// One stored measurement of one file's test encodes.
struct TranscodeSample {
    qint64 size = 0;
    qint64 profile = 0;
    QString encoder;
    double videoKbps = 0;
    double sourceVideoKbps = 0;
    QString tier;
    double seconds = 0;
    int clips = 0;
    QDateTime at;

    // Keys "path" (as given) then the fields; "at" in epoch milliseconds.
    Json toJson(const QString& path) const;
    // None unless every field is in range.
    static std::optional<TranscodeSample> fromJson(const Json& json);
    friend bool operator==(const TranscodeSample&, const TranscodeSample&) = default;
};
// By lower-cased path.
using SampleMap = QHash<QString, TranscodeSample>;

std::optional<SavingsRatioStats> ratioStatsFromTable(const QString& profileName, const QString& tier, bool hdr,
                                                     bool gpu = false);
std::optional<SavingsRatioStats> builtInRatioStats(const TranscodeProfile& profile, bool hdr, EncodePlace place,
                                                   const QString& tier);
std::optional<SavingsCurve> builtInCurve(const QString& profileName, bool gpu);
double curveKbps(const SavingsCurve& curve, double sourceVideoKbps, const QString& tier);

struct CurveEstimate {
    QString basis;
    qint64 mid = 0;
    qint64 min = 0;
    qint64 max = 0;
    bool historyUsed = false;
};
std::optional<CurveEstimate> estimateFromCurve(const QualityAnalysisResult& facts, const TranscodeProfile& profile,
                                               EncodePlace place, const CalibrationMap* calibration,
                                               const std::optional<CalibrationStats>& history);

// "ratio:-2:1080p", "curve:-2:gpu".
QString ratioCalibrationKey(qint64 profileId, const QString& tier);
QString curveCalibrationKey(qint64 profileId, bool gpu);

// Ratios outside 0.2..5.0 are dropped; keys keep their first-seen order.
QList<std::pair<QString, CalibrationStats>> calibrationStatsByKey(const QList<std::pair<QString, double>>& pairs);
CalibrationMap calibrationMapOf(const QList<std::pair<QString, double>>& pairs);
// One ratio per key and lower-cased path, the last one winning.
QList<std::pair<QString, double>> latestRatioPerPath(const QList<std::tuple<QString, QString, double>>& triples);
CalibrationMap curveCalibrationFromSamples(const QList<TranscodeSample>& samples);

// A job of the queue as the calibration builders read it.
struct CompletedTranscode {
    QString inputPath;
    qint64 profileId = 0;
    QString status;
    QString kind;
    std::optional<qint64> outputSizeBytes;
    std::optional<double> durationSeconds;
    std::optional<qint64> sourceBitrateKbps;
    std::optional<double> sourceFps;
    std::optional<int> sourceHeight;
};
// Profiles by id: the built-ins, then the user's.
CalibrationMap ratioCalibrationFromJobs(const QList<CompletedTranscode>& jobs,
                                        const QHash<qint64, TranscodeProfile>& profiles);
CalibrationMap crfCalibrationFromJobs(const QList<CompletedTranscode>& jobs,
                                      const QHash<qint64, TranscodeProfile>& profiles);

QString resolutionTier(const QualityAnalysisResult& facts);
// (source video kbps, output audio kbps).
StreamKbps estimateStreamKbps(const QualityAnalysisResult& facts, const TranscodeProfile* profile);
// "—", "1023 B", "1.0 KB", "20.0 MB", "1.00 GB", "1.00 TB".
QString formatSavingsBytes(std::optional<double> bytes);

struct CodecRecommendation {
    QString targetCodec;
    double ratio = 1;
    QString profileName;
    qint64 profileId = 0;
    QString text;
};
CodecRecommendation recommendTranscodeTarget(const QString& codec, const QualityAnalysisResult& facts);
CodecRecommendation estimateTranscodeSavings(const QString& codec, const QualityAnalysisResult& facts,
                                             const QString& target);

struct EstimateInputs {
    std::optional<QString> targetCodec;
    const CalibrationMap* calibration = nullptr;
    const SampleMap* samples = nullptr;
};
db::FileSavingsEstimate estimateFileSavings(const QString& path, const QualityAnalysisResult& facts,
                                            const GpuCapabilities& gpu, const EstimateInputs& inputs = {});

}  // namespace pel
