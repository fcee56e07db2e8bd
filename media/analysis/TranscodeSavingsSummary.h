// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"
#include "database/state/TranscodeAnalysisState.h"
#include "media/analysis/SavingsModel.h"

#include <QList>
#include <QMap>
#include <QString>

namespace pel {

struct TierSavings {
    QString tier;  // sd, 720p, 1080p, 1440p or 2160p
    qint64 fileCount = 0;
    qint64 currentBytes = 0;
    qint64 savingsBytes = 0;
    QString dominantSourceCodec = QStringLiteral("unknown");
    QString targetCodec = QStringLiteral("unknown");
    Json toJson() const;
    // Throws PelError on a value of the wrong type.
    static TierSavings fromJson(const Json& json);
    bool operator==(const TierSavings&) const = default;
};

struct TranscodeSavingsSummary {
    qint64 totalCurrentBytes = 0;
    qint64 totalEstimatedBytes = 0;
    qint64 totalSavingsBytes = 0;
    double totalSavingsPercent = 0;
    qint64 fileCount = 0;
    qint64 worthwhileCount = 0;
    QMap<QString, qint64> codecDistribution;
    QList<TierSavings> resolutionBreakdown;  // largest saving first
    Json toJson() const;
    // Absent keys take their defaults; throws PelError on a value of the
    // wrong type.
    static TranscodeSavingsSummary fromJson(const Json& json);
    bool operator==(const TranscodeSavingsSummary&) const = default;
};

// Totals of an analysis, and its worthwhile videos by resolution tier
// (pictures count in the totals only).
TranscodeSavingsSummary summarizeTranscodeAnalysis(const QList<db::FileSavingsEstimate>& estimates);

}  // namespace pel
