// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/AnalysisText.h"

#include "library/parse/TitleSimilarity.h"
#include "naming/analysis/QueueItemAnalysis.h"

#include <algorithm>

namespace pel::analysis_text {

// Reads paths, title scores and JSON text for the analysis code through stateless functions, whose
// text results are empty when nothing is found.
QString itemPathOf(const db::MediaItem& row)
{
    return row.originalPath.isEmpty() ? row.fileName : row.originalPath;
}

QString folderOfPath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const qsizetype slash = p.lastIndexOf(u'/');
    // The index comes from the copy but cuts the original, which works because the replacement
    // swaps one character for one: C:\TV\a.mkv gives C:\TV.
    return slash < 0 ? QString() : path.left(slash);
}

int episodeTitleScore(const QString& wanted, const QString& name)
{
    return std::max(titleMatchScore(wanted, name), bestPartScore(wanted, name));
}

QString firstMemberText(const Json& record, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString text = jsonMemberText(record, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

}  // namespace pel::analysis_text
