// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/DashboardFigures.h"

#include <algorithm>
#include <cmath>

namespace pel::dashboard {

// Turns counts and sizes into display text and fills one DashboardFigures from the statistics
// summary and the snapshots. from() copies the summary if there is one, derives the totals from
// the copied fields, then compares the two newest snapshots. The derived totals read fields set
// earlier, so that order matters. Snapshots are used even without a summary, so change texts can
// appear beside figures that are all zero.
QString formatStorageSize(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("?");
    const double b = double(*bytes);
    // The comparisons are strict, so a unit starts just above its threshold: exactly 1LL << 30
    // bytes reads "1024 MB", and one and a half times that reads "1.5 GB".
    if (*bytes > (1LL << 40))
        return QString::number(b / double(1LL << 40), 'f', 1) + QStringLiteral(" TB");
    if (*bytes > (1LL << 30))
        return QString::number(b / double(1LL << 30), 'f', 1) + QStringLiteral(" GB");
    if (*bytes > (1LL << 20))
        return QString::number(std::llround(b / double(1LL << 20))) + QStringLiteral(" MB");
    // Everything else ends up here, rounded to whole KB: 500 bytes give "0 KB" and 1536 bytes give
    // "2 KB".
    return QString::number(std::llround(b / 1024.0)) + QStringLiteral(" KB");
}

QString countText(qint64 count, const QString& noun)
{
    QString text = QString::number(count) + QLatin1Char(' ') + noun;
    // Zero takes the plural too: "0 files", "1 match", "2 matches".
    if (count != 1)
        text += noun.endsWith(QLatin1String("match")) ? QStringLiteral("es") : QStringLiteral("s");
    return text;
}

DashboardFigures DashboardFigures::from(const db::StatsSummary* s, const QList<db::StatsSnapshotRow>& snapshots)
{
    DashboardFigures f;
    if (s) {
        f.episodeCount = s->episodeCount;
        f.movieCount = s->movieCount;
        f.episodeBytes = s->episodeTotalBytes;
        f.movieBytes = s->movieTotalBytes;
        f.episodeSubCount = s->episodeSubCount;
        f.movieSubCount = s->movieSubCount;
        f.hdrCount = s->episodeHdrCount + s->movieHdrCount;
        f.homeVideoCount = s->homeVideoCount;
        f.resolutionBreakdown = s->resolutionBreakdown;
        f.codecBreakdown = s->codecBreakdown;
        f.audioCodecBreakdown = s->audioCodecBreakdown;
        f.audioChannelBreakdown = s->audioChannelBreakdown;
        f.hdrFormatBreakdown = s->hdrFormatBreakdown;
        f.matchStatusBreakdown = s->matchStatusBreakdown;
        f.storageByResolution = s->storageByResolution;
        f.recentWatchSummary = s->recentWatchSummary;
        f.avgQualityByResolution = s->avgQualityByResolution;
        f.totalWatchTimeSeconds = s->totalWatchTimeSeconds;
        f.openMatchIssues = s->matchIssuesSummary.value(QStringLiteral("open"));
        f.qualityVerdictBreakdown = s->qualityVerdictBreakdown;
        const db::CountBreakdown& q = s->qualityVerdictBreakdown;
        f.qualityGood = q.value(QStringLiteral("good"));
        f.qualityOverCompressed = q.value(QStringLiteral("overCompressed"));
        f.qualityLargerThanNeeded = q.value(QStringLiteral("largerThanNeeded"));
        f.qualityUnknown = q.value(QStringLiteral("unknown"));
        const db::CountBreakdown& i = s->integrityBreakdown;
        f.integrityOk = i.value(QStringLiteral("OK"));
        f.integrityHashMismatch = i.value(QStringLiteral("HashMismatch"));
        f.integrityStructuralError = i.value(QStringLiteral("StructuralError"));
        f.integrityFileNotFound = i.value(QStringLiteral("FileNotFound"));
    }
    // The sums stand outside the null check so that they also hold without a summary, where each
    // operand is still its initial zero.
    f.totalBytes = f.episodeBytes + f.movieBytes;
    // Unknown verdicts are left out of the rated total: 6 good, 3 over-compressed, 1 larger than
    // needed and 5 unknown give 10.
    f.qualityRated = f.qualityGood + f.qualityOverCompressed + f.qualityLargerThanNeeded;
    f.integrityFlagged = f.integrityHashMismatch + f.integrityStructuralError + f.integrityFileNotFound;
    // Relies on integrityFlagged from the line above, so the two must stay in this order.
    f.integrityChecked = f.integrityOk + f.integrityFlagged;
    f.totalFiles = f.episodeCount + f.movieCount;
    // With 100 episodes and 20 movies, of which 70 and 10 are counted as having subtitles, 40
    // files remain.
    f.filesWithoutSubtitles = f.totalFiles - f.episodeSubCount - f.movieSubCount;

    // A change needs two snapshots to compare. With fewer, both change texts stay unset.
    if (snapshots.size() >= 2) {
        QList<db::StatsSnapshotRow> sorted = snapshots;
        // Sorts a copy, since the caller's list is const and its order is not assumed. Being
        // stable, the sort keeps rows of equal date in their given order, so the later of them
        // counts as newer.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const db::StatsSnapshotRow& a, const db::StatsSnapshotRow& b) { return a.date < b.date; });
        const db::StatsSnapshotRow& prev = sorted[sorted.size() - 2];
        const db::StatsSnapshotRow& last = sorted.last();
        const qint64 files = (last.tvFileCount + last.movieFileCount) - (prev.tvFileCount + prev.movieFileCount);
        // An unchanged count leaves the text unset instead of showing "+0". From 120 to 117 files
        // gives "-3".
        if (files != 0)
            f.fileCountChange =
                (files > 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::abs(files));
        const qint64 bytes =
            (last.tvTotalSizeBytes + last.movieTotalSizeBytes) - (prev.tvTotalSizeBytes + prev.movieTotalSizeBytes);
        // The size is formatted from its absolute value because formatStorageSize() picks the unit
        // with greater-than tests, which a negative number would fail at every step.
        if (bytes != 0)
            f.sizeChange = (bytes > 0 ? QStringLiteral("+") : QStringLiteral("-")) + formatStorageSize(std::abs(bytes));
    }
    return f;
}

}  // namespace pel::dashboard
