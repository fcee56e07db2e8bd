// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/timing/SyncEstimate.h"

#include "database/queries/LibraryReads.h"
#include "subtitles/timing/MediaProbes.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pel {

namespace {

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool digitsAt(const char16_t* p, int count)
{
    for (int i = 0; i < count; ++i)
        if (!isAsciiDigit(p[i]))
            return false;
    return true;
}

qint64 digitsValue(const char16_t* p, int count)
{
    qint64 v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i] - u'0');
    return v;
}

// From the colon after the hours: ":MM:SS", the separator and the fraction.
// The minutes, seconds and fraction in milliseconds, or -1.
qint64 clockTail(const char16_t* p, const char16_t* end, bool srt)
{
    const int fraction = srt ? 3 : 2;
    if (end - p < 7 + fraction || p[3] != u':' || !digitsAt(p + 1, 2) || !digitsAt(p + 4, 2))
        return -1;
    if (!(p[6] == u'.' || (srt && p[6] == u',')) || !digitsAt(p + 7, fraction))
        return -1;
    return digitsValue(p + 1, 2) * 60000 + digitsValue(p + 4, 2) * 1000 + digitsValue(p + 7, fraction) * (srt ? 1 : 10);
}

// Hours of any length read as the text's own number conversion reads them:
// a number too large for 64 bits is 0.
quint64 hoursValue(const char16_t* p, const char16_t* end)
{
    while (p < end && *p == u'0')
        ++p;
    if (end - p > 19)
        return 0;
    quint64 v = 0;
    for (; p < end; ++p)
        v = v * 10 + quint64(*p - u'0');
    return v > quint64(std::numeric_limits<qint64>::max()) ? 0 : v;
}

}  // namespace

// A scan from colon to colon rather than a pattern match: the batch estimate
// reads every subtitle of the library, and the pattern engine was most of its
// time. Matches are taken left to right without overlap, as a global pattern
// match takes them: srt "(?<!\d)(\d{1,2}):(\d{2}):(\d{2})[,.](\d{3})",
// ass "(\d+):(\d{2}):(\d{2})\.(\d{2})".
std::optional<double> subtitleSpanSeconds(const QString& text, const QString& format)
{
    const bool isSrt = format == QStringLiteral("srt");
    if (!isSrt && format != QStringLiteral("ass") && format != QStringLiteral("ssa"))
        return std::nullopt;
    const QStringView view(text);
    const char16_t* const begin = view.utf16();
    const char16_t* const end = begin + view.size();
    qsizetype matchedUpTo = 0;  // where the previous match ended
    qint64 largest = 0;
    for (qsizetype colon = view.indexOf(u':'); colon >= 0; colon = view.indexOf(u':', colon + 1)) {
        qsizetype first = colon;
        while (first > 0 && isAsciiDigit(begin[first - 1]))
            --first;
        if (isSrt) {
            // One or two hour digits that follow no digit.
            if (colon - first < 1 || colon - first > 2 || first < matchedUpTo)
                continue;
        } else {
            first = std::max(first, matchedUpTo);
            if (first >= colon)
                continue;
        }
        const qint64 tail = clockTail(begin + colon, end, isSrt);
        if (tail < 0)
            continue;
        // Wraps as the 64-bit product did for absurd hours.
        const quint64 ms = hoursValue(begin + first, begin + colon) * 3600000u + quint64(tail);
        largest = std::max(largest, qint64(ms));
        matchedUpTo = colon + (isSrt ? 10 : 9);
        colon = matchedUpTo - 1;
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
    const QList<db::LibraryEpisode> episodes = co_await db::subtitledEpisodes(m_db);
    for (const db::LibraryEpisode& e : episodes)
        if (e.subtitlePath)
            pairs.append({*e.subtitlePath, e.filePath});
    const QList<db::LibraryMovie> movies = co_await db::subtitledMovies(m_db);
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
