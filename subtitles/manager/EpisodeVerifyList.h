// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Episode verify tab lists and counts: the library's episodes that
// pass the filter, mismatches first, and the texts of its chips and notices.

#include "database/access/AppDatabase.h"
#include "subtitles/manager/EpisodeVerifier.h"

#include <QHash>
#include <QList>
#include <QString>

namespace pel {

namespace verifydecision {
inline const QString confirmed = QStringLiteral("confirmed");
inline const QString accepted = QStringLiteral("accepted");
inline const QString ignored = QStringLiteral("ignored");
}  // namespace verifydecision

struct EpisodeVerifyCounts {
    int verified = 0;    // results that compared something
    int mismatches = 0;  // over all results, not only the listed rows
};

QList<db::LibraryEpisode> deriveEpisodeVerifyList(const QList<db::LibraryEpisode>& rows, const QString& filter,
                                                  const QHash<qint64, VerifyResult>& results);
EpisodeVerifyCounts countEpisodeVerifyResults(const QHash<qint64, VerifyResult>& results);
QString verifiedChipText(int count);
QString mismatchChipText(int count);
// "Verified N episode(s) — M mismatch(es) detected".
QString verifyRunSummary(int episodes, int mismatches);

}  // namespace pel
