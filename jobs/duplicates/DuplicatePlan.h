// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Duplicates page shows of a group (title, description, the bytes
// a delete would free) and the copies that applying recommendations deletes.

#include "jobs/duplicates/DuplicateModel.h"
#include "jobs/duplicates/DuplicateEnums.h"

#include <QDateTime>
#include <QHash>

namespace pel::dup {

struct DuplicateGroupSummary {
    DuplicateGroup group;
    std::optional<DuplicateRecommendation> recommendation;  // never for `sameMatch`
    QString title;
    QString description;
    qint64 reclaimableBytes = 0;

    static DuplicateGroupSummary of(const DuplicateGroup& group,
                                    const std::optional<DuplicateRecommendation>& recommendation);
    static DuplicateGroupSummary of(const DuplicateGroup& group, const DuplicateRecommendation* recommendation);
};

// What a plan would delete, without the copies themselves.
struct PlanTotals {
    int files = 0;
    qint64 bytes = 0;
    int contributingGroups = 0;
};

struct RecommendationPlan {
    QList<DuplicateCopy> toDelete;
    QSet<QString> keptPaths;
    QHash<QString, DuplicateCopy> keepFor;    // by path of a copy to delete
    QHash<QString, DuplicateGroup> groupFor;  // by path of a copy to delete
    qint64 totalBytes = 0;
    int contributingGroups = 0;

    static RecommendationPlan of(const QList<DuplicateGroupSummary>& summaries);
    static RecommendationPlan of(const QList<const DuplicateGroupSummary*>& summaries);
    static PlanTotals totalsOf(const QList<const DuplicateGroupSummary*>& summaries);
    // Distinct kept copies of the copies to delete.
    int keptCount() const;
};

}  // namespace pel::dup

namespace pel::dup {

using pel::DupSortMode;

// The page's filter: focus paths (none: no focus), the kind ("All",
// "Content", "Naming", "Both", "Match"; anything else shows every kind) and
// the search text.
bool cardShown(const DuplicateGroupSummary& card, const QString& filter, const QString& query,
               const std::optional<QSet<QString>>& focus);
void sortCards(QList<DuplicateGroupSummary>& cards, DupSortMode mode);
// "Last scan: just now", "... 5m ago", "... 3h ago", "... 2d ago"; empty without a time.
QString lastScanLabel(const std::optional<QDateTime>& at, const QDateTime& now);

}  // namespace pel::dup
