// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Grouping the library's copies into duplicate groups (same bytes, same
// title, same matched item) and choosing the copy to keep in a group.

#include "jobs/duplicates/DuplicateModel.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pel {
struct QualityAnalysisResult;
}

namespace pel::dup {

struct GroupingResult {
    QList<DuplicateGroup> groups;
    int foldedPaths = 0;  // paths of one file folded into another copy
};

// Copies with one file identity become one copy with an `also` list.
QList<DuplicateCopy> foldSameFileCopies(const QList<DuplicateCopy>& copies, int* foldedPaths);

QString releaseNameKey(const QString& fileName);
QString titleKey(const QString& name, std::optional<qint64> season, std::optional<qint64> episode,
                 const std::optional<QString>& year);
bool namesSimilar(const QString& a, const QString& b);
bool hasConflictingEpisodeTags(const QList<DuplicateCopy>& copies);

// Pure; safe on any thread.
GroupingResult groupDuplicateCopies(const QList<DuplicateCopy>& copies);

// The reason texts of a kept copy.
QString recommendationReason(const DuplicateCopy& keep, const QList<DuplicateCopy>& others);
std::optional<QString> subtitleAdvantageNote(const DuplicateCopy& keep, const QList<DuplicateCopy>& others);

// Probes one file for its quality (ffprobe); the tests answer without a process.
using QualityProbe = std::function<QCoro::Task<QualityAnalysisResult>(QString path)>;

// The copy to keep in one group, or none (fewer than two copies, a
// `sameMatch` group, or nothing could be ranked).
QCoro::Task<std::optional<DuplicateRecommendation>> smartRecommend(DuplicateGroup group, QualityProbe probe);

}  // namespace pel::dup
