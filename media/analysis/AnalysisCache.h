// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last savings analysis, kept in one JSON file of the program's data
// folder so that Shrink & Convert shows it again after a restart. A file of
// another estimation-model version is discarded.

#include "core/json/Json.h"
#include "database/state/TranscodeAnalysisState.h"
#include "media/analysis/TranscodeSavingsSummary.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

// Keys in field order; optional keys only when present, `isCalibrated` only
// when true.
Json estimateToJson(const db::FileSavingsEstimate& estimate);
// Throws PelError on a missing required key or a value of the wrong type.
db::FileSavingsEstimate estimateFromJson(const Json& json);
// "movie", "tv", "home" or "photo"; anything else is "movie".
QString normalizeEstimateKind(const std::optional<QString>& kind);

struct CachedTranscodeAnalysis {
    QList<db::FileSavingsEstimate> estimates;
    std::optional<TranscodeSavingsSummary> summary;
    QDateTime lastScanAt;
    std::optional<QString> targetCodec;
};

class TranscodeAnalysisCacheService {
public:
    static constexpr int kModelVersion = 5;
    explicit TranscodeAnalysisCacheService(QString appDataFolder);

    QString path() const { return m_path; }
    // Never fails: a failure is logged.
    QCoro::Task<> write(QList<db::FileSavingsEstimate> estimates, QDateTime scannedAt, TranscodeSavingsSummary summary,
                        std::optional<QString> targetCodec);
    // None when there is no file, it is empty, of another version or
    // unreadable in any part (logged).
    QCoro::Task<std::optional<CachedTranscodeAnalysis>> read();

private:
    QString m_path;
};

}  // namespace pel
