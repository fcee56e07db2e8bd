// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace pel::db {

// One file's savings estimate of the Shrink and Convert analysis.
struct FileSavingsEstimate {
    QString filePath;
    QString fileName;
    qint64 currentSizeBytes = 0;
    std::optional<QString> currentCodec;
    std::optional<QString> currentResolution;
    bool isHdr = false;
    std::optional<QString> hdrFormat;
    qint64 estimatedTargetSizeBytes = 0;
    qint64 estimatedSavingsBytes = 0;
    double estimatedSavingsPercent = 0;
    QString recommendedProfileName;
    int recommendedProfileId = 0;
    std::optional<QString> recommendedTargetCodec;
    QString recommendation;
    std::optional<QString> hardwareNote;
    double priority = 0;
    bool notWorthwhile = false;
    std::optional<qint64> measuredTargetSizeBytes;
    std::optional<qint64> measuredSavingsBytes;
    std::optional<double> measuredSavingsPercent;
    std::optional<int> measuredSampleSeconds;
    std::optional<qint64> estimatedTargetMinBytes;
    std::optional<qint64> estimatedTargetMaxBytes;
    bool isCalibrated = false;
    std::optional<QString> estimateBasis;
    QString kind = QStringLiteral("movie");  // movie, tv, home or photo

    // The same estimate under another display name (and kind, when given).
    FileSavingsEstimate copyWith(const QString& newFileName, const std::optional<QString>& newKind = {}) const
    {
        FileSavingsEstimate copy = *this;
        copy.fileName = newFileName;
        if (newKind)
            copy.kind = *newKind;
        return copy;
    }
    bool operator==(const FileSavingsEstimate&) const = default;
};

// The current result of the Shrink and Convert analysis, as far as the
// library views read it; the analysis replaces the estimates as it runs.
class TranscodeAnalysisState : public QObject {
    Q_OBJECT
public:
    explicit TranscodeAnalysisState(QObject* parent = nullptr) : QObject(parent) {}

    const QList<FileSavingsEstimate>& estimates() const { return m_estimates; }
    // The list replaced may hold every file of a large library: let go of on the pool.
    void setEstimates(QList<FileSavingsEstimate> estimates);

signals:
    void changed();

private:
    QList<FileSavingsEstimate> m_estimates;
};

// Paths whose conversion is worthwhile and would save space.
QSet<QString> shrinkCandidatePaths(const QList<FileSavingsEstimate>& estimates);

}  // namespace pel::db
