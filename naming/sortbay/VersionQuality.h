// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Comparing a queued file with the other version of it already at its
// destination: both measured at once, the destination judged from its
// library row when it cannot be read, and the texts the comparison shows.

#include "core/types/MediaEnums.h"
#include "library/probe/QualityAnalysis.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::sortbay {

// Whole, lower-cased words only; "dv" is no HDR here.
HdrFormat hdrKindFromText(const std::optional<QString>& text);

// The technical data the library stored for a path (its episode row, else
// its film row), when that row has a video codec; a failed read is nothing.
QCoro::Task<std::optional<QualityAnalysisResult>> storedQualityForPath(db::AppDatabase& database, QString path);

enum class QualityLead { thisFile, existing, similar };
// Scores that are equal or not numbers count as similar.
QualityLead compareQualityScores(const QualityAnalysisResult& mine, const QualityAnalysisResult& existing);
QString qualityLeadText(QualityLead lead);

// One side's column of the comparison; "?" for what is not known.
struct QualityFactTexts {
    QString resolution, codec, bitrate, audio, size, score;
};
QualityFactTexts qualityFactTexts(const QualityAnalysisResult& result);

struct VersionQualityPair {
    QualityAnalysisResult mine;
    QualityAnalysisResult existing;
};
using QualityMeasure = std::function<QCoro::Task<QualityAnalysisResult>(QString path)>;
using StoredQuality = std::function<QCoro::Task<std::optional<QualityAnalysisResult>>(QString path)>;

// Measures both files at the same time; a destination without a video codec
// and a resolution is replaced by its stored data when there is some.
// Failures of the measure or the lookup are passed on to the caller.
QCoro::Task<VersionQualityPair> measureVersionQuality(QualityMeasure measure, StoredQuality stored, QString mine,
                                                      QString existing);

}  // namespace pel::sortbay
