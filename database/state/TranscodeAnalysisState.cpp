// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/state/TranscodeAnalysisState.h"

#include "database/access/TableWatch.h"

#include <utility>

namespace pel::db {

void TranscodeAnalysisState::setEstimates(QList<FileSavingsEstimate> estimates)
{
    releaseOffInterfaceThread(std::exchange(m_estimates, std::move(estimates)));
    emit changed();
}

QSet<QString> shrinkCandidatePaths(const QList<FileSavingsEstimate>& estimates)
{
    QSet<QString> out;
    for (const FileSavingsEstimate& e : estimates)
        if (!e.notWorthwhile && e.estimatedSavingsBytes > 0)
            out.insert(e.filePath);
    return out;
}

}  // namespace pel::db
