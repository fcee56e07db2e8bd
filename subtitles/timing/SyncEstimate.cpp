// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SyncEstimate.h"

#include "subtitles/balance/MediaProbes.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace pel {

std::optional<double> subtitleSpanSeconds(const QString& text, const QString& format)
{
    static const QRegularExpression srt(QStringLiteral("(?<!\\d)(\\d{1,2}):(\\d{2}):(\\d{2})[,.](\\d{3})"));
    static const QRegularExpression ass(QStringLiteral("(\\d+):(\\d{2}):(\\d{2})\\.(\\d{2})"));
    const bool isSrt = format == QStringLiteral("srt");
    if (!isSrt && format != QStringLiteral("ass") && format != QStringLiteral("ssa"))
        return std::nullopt;
    qint64 largest = 0;
    for (auto it = (isSrt ? srt : ass).globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qint64 ms = m.captured(1).toLongLong() * 3600000 + m.captured(2).toLongLong() * 60000 +
                          m.captured(3).toLongLong() * 1000 + m.captured(4).toLongLong() * (isSrt ? 1 : 10);
        largest = std::max(largest, ms);
    }
    if (largest == 0)
        return std::nullopt;
    return double(largest) / 1000.0;
}

double syncEstimateFromLengths(double videoSeconds, std::optional<double> span)
{
    if (!span)
        return 0;
    const double difference = videoSeconds - *span;
    return std::abs(difference) > 5 ? difference / 2 : 0;
}

QString SyncEstimateCounts::summary() const
{
    return QStringLiteral("Sync check complete: %1 checked, %2 may need adjustment")
        .arg(checked)
        .arg(mayNeedAdjustment);
}

QCoro::Task<QList<std::pair<QString, QString>>> SyncEstimator::collectSubtitledItems()
{
    QList<std::pair<QString, QString>> pairs;
    const QList<db::LibraryEpisode> episodes =
        co_await m_db.selectRecords<db::LibraryEpisode>(QStringLiteral("WHERE has_subtitle = 1"));
    for (const db::LibraryEpisode& e : episodes)
        if (e.subtitlePath)
            pairs.append({*e.subtitlePath, e.filePath});
    const QList<db::LibraryMovie> movies =
        co_await m_db.selectRecords<db::LibraryMovie>(QStringLiteral("WHERE has_subtitle = 1"));
    for (const db::LibraryMovie& m : movies)
        if (m.subtitlePath)
            pairs.append({*m.subtitlePath, m.filePath});
    co_return pairs;
}

QCoro::Task<double> SyncEstimator::estimateSubtitleOffset(QString videoPath, QString subtitlePath)
{
    try {
        const std::optional<qint64> ms = co_await probePreviewDurationMs(videoPath, m_ffprobe, m_children);
        if (!ms || !QFileInfo::exists(subtitlePath))
            co_return 0.0;
        const std::pair<QString, SubtitleEncoding> decoded = readSubtitleFile(subtitlePath);
        const QString format = QFileInfo(subtitlePath).suffix().toLower();
        const double estimate =
            syncEstimateFromLengths(double(*ms) / 1000.0, subtitleSpanSeconds(decoded.first, format));
        co_return estimate;
    } catch (const std::exception&) {
    }
    co_return 0.0;
}

QCoro::Task<SyncEstimateCounts> SyncEstimator::run()
{
    const QList<std::pair<QString, QString>> pairs = co_await collectSubtitledItems();
    SyncEstimateCounts counts;
    for (const std::pair<QString, QString>& pair : pairs) {
        const double estimate = co_await estimateSubtitleOffset(pair.second, pair.first);
        ++counts.checked;
        if (std::abs(estimate) > 2)
            ++counts.mayNeedAdjustment;
    }
    co_return counts;
}

}  // namespace pel
