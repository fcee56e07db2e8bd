// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/EpisodeVerifyList.h"

#include <algorithm>

namespace pel {

// Builds the rows and counts of an episode verification list and words its chips and run summary.
// Rows pass a case-insensitive filter on show name or file name, then take their place by looking
// up each row's id in the results: mismatches first, then show name, season and episode. A row
// without a result sorts with the matching ones. The counts run over the results alone, so
// filtering the rows does not change them.
QList<db::LibraryEpisode> deriveEpisodeVerifyList(const QList<db::LibraryEpisode>& rows, const QString& filter,
                                                  const QHash<qint64, VerifyResult>& results)
{
    const QString needle = filter.toLower();
    QList<db::LibraryEpisode> out;
    for (const db::LibraryEpisode& r : rows)
        if (needle.isEmpty() || r.showName.value_or(QString()).toLower().contains(needle) ||
            r.fileName.toLower().contains(needle))
            out << r;
    const auto mismatched = [&results](const db::LibraryEpisode& r) {
        const auto it = results.constFind(r.id);
        return it != results.constEnd() && it->mismatch;
    };
    // Equal rows keep their incoming order. A missing season or episode number sorts as 0, so
    // within a show those rows precede season 1. Show names compare case-sensitively here, unlike
    // in the filter.
    std::stable_sort(out.begin(), out.end(), [&](const db::LibraryEpisode& a, const db::LibraryEpisode& b) {
        const bool ma = mismatched(a);
        const bool mb = mismatched(b);
        if (ma != mb)
            return ma;
        const QString sa = a.showName.value_or(QString());
        const QString sb = b.showName.value_or(QString());
        if (sa != sb)
            return sa < sb;
        if (a.season.value_or(0) != b.season.value_or(0))
            return a.season.value_or(0) < b.season.value_or(0);
        return a.episode.value_or(0) < b.episode.value_or(0);
    });
    return out;
}

EpisodeVerifyCounts countEpisodeVerifyResults(const QHash<qint64, VerifyResult>& results)
{
    EpisodeVerifyCounts c;
    for (const VerifyResult& r : results) {
        // A result without data to compare is not counted as verified, while the mismatch count is
        // kept separately. Three results, one of them "no_data" and one a mismatch found by
        // keywords, give 2 verified and 1 mismatch.
        if (r.method != QStringLiteral("no_data"))
            ++c.verified;
        if (r.mismatch)
            ++c.mismatches;
    }
    return c;
}

QString verifiedChipText(int count)
{
    return QString::number(count) + QStringLiteral(" verified");
}

QString mismatchChipText(int count)
{
    return QString::number(count) + QStringLiteral(" mismatch") + (count == 1 ? QString() : QStringLiteral("es"));
}

QString verifyRunSummary(int episodes, int mismatches)
{
    return QStringLiteral("Verified ") + QString::number(episodes) + QStringLiteral(" episode") +
           (episodes == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" — ") + QString::number(mismatches) +
           QStringLiteral(" mismatch") + (mismatches == 1 ? QString() : QStringLiteral("es")) +
           QStringLiteral(" detected");
}

}  // namespace pel
