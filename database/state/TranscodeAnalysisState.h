// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace pel::db {

// One file's savings estimate of the Shrink and Convert analysis.
struct FileSavingsEstimate {
    QString filePath;
    bool notWorthwhile = false;
    qint64 estimatedSavingsBytes = 0;
};

// The current result of the Shrink and Convert analysis, as far as the
// library views read it; the analysis replaces the estimates as it runs.
class TranscodeAnalysisState : public QObject {
    Q_OBJECT
public:
    explicit TranscodeAnalysisState(QObject* parent = nullptr) : QObject(parent) {}

    const QList<FileSavingsEstimate>& estimates() const { return m_estimates; }
    void setEstimates(QList<FileSavingsEstimate> estimates)
    {
        m_estimates = std::move(estimates);
        emit changed();
    }

signals:
    void changed();

private:
    QList<FileSavingsEstimate> m_estimates;
};

// Paths whose conversion is worthwhile and would save space.
QSet<QString> shrinkCandidatePaths(const QList<FileSavingsEstimate>& estimates);

}  // namespace pel::db
