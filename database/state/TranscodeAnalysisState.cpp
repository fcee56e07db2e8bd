// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/state/TranscodeAnalysisState.h"

namespace pel::db {

QSet<QString> shrinkCandidatePaths(const QList<FileSavingsEstimate>& estimates)
{
    QSet<QString> out;
    for (const FileSavingsEstimate& e : estimates)
        if (!e.notWorthwhile && e.estimatedSavingsBytes > 0)
            out.insert(e.filePath);
    return out;
}

}  // namespace pel::db
