// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ContentTimeline.h"

#include <QMap>

#include <algorithm>

namespace pel::dashboard {

namespace {

// Groups library rows into calendar buckets and builds running totals for charts.
// buildContentTimeline gets a row's date from dateOf, turns it into a key with timelineBucketKey
// and adds the file to that key's bucket; a source other than "created" or "modified" means
// addedAt. Keys are padded with zeros so that the text order of QMap is also the order in time. An
// unknown grouping is treated as months by the key, noun and word functions alike. The two point
// builders work on counts that are already grouped.
template <class Row>
std::optional<QDateTime> dateOf(const Row& row, const QString& source)
{
    if (source == QLatin1String("created"))
        return row.fileCreatedAt;
    if (source == QLatin1String("modified"))
        return row.fileModifiedAt;
    return row.addedAt;
}

}  // namespace

QString timelineBucketKey(const QDate& date, const QString& grouping)
{
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    if (grouping == QLatin1String("year"))
        return year;
    // Integer division finds the quarter: August gives (8 - 1) / 3 + 1 = 3.
    if (grouping == QLatin1String("quarter"))
        return year + QStringLiteral(" Q") + QString::number((date.month() - 1) / 3 + 1);
    return year + QLatin1Char('-') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
}

ContentTimeline buildContentTimeline(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies,
                                     const TimelineChoices& choices)
{
    QMap<QString, TimelineBucket> byKey;
    ContentTimeline out;
    const auto add = [&](const auto& rows, bool tv) {
        for (const auto& row : rows) {
            const std::optional<QDateTime> at = dateOf(row, choices.dateSource);
            // A row without a usable date is left out of the buckets and of datedItems.
            if (!at || !at->isValid())
                continue;
            // The local date decides the bucket: 23:30 UTC on 31 March counts as April where the
            // clock is two hours ahead.
            const QString key = timelineBucketKey(at->toLocalTime().date(), choices.grouping);
            // The first row of a key creates its bucket with all counts at 0.
            TimelineBucket& b = byKey[key];
            b.key = key;
            // A file of unknown size still counts as a file but adds no bytes.
            const qint64 bytes = row.fileSize.value_or(0);
            if (tv) {
                ++b.tvCount;
                b.tvBytes += bytes;
            } else {
                ++b.movieCount;
                b.movieBytes += bytes;
            }
            ++out.datedItems;
        }
    };
    // Each test excludes the opposite kind, so "all" or an unknown choice adds both.
    if (choices.content != QLatin1String("movies"))
        add(episodes, true);
    if (choices.content != QLatin1String("tv"))
        add(movies, false);
    // Peaks are taken over episodes and films together, and the two may come from different
    // buckets.
    for (const TimelineBucket& b : byKey) {
        out.buckets << b;
        out.peakFiles = std::max(out.peakFiles, b.tvCount + b.movieCount);
        out.peakBytes = std::max(out.peakBytes, b.tvBytes + b.movieBytes);
    }
    return out;
}

QString timelineChoiceLabel(const QString& key)
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("indexed"), QStringLiteral("Date indexed")},
        {QStringLiteral("created"), QStringLiteral("Date created")},
        {QStringLiteral("modified"), QStringLiteral("Date modified")},
        {QStringLiteral("all"), QStringLiteral("All content")},
        {QStringLiteral("tv"), QStringLiteral("TV only")},
        {QStringLiteral("movies"), QStringLiteral("Movies only")},
        {QStringLiteral("month"), QStringLiteral("Monthly")},
        {QStringLiteral("quarter"), QStringLiteral("Quarterly")},
        {QStringLiteral("year"), QStringLiteral("Yearly")},
    };
    return labels.value(key, key);
}

QString timelineBucketNoun(const QString& grouping)
{
    if (grouping == QLatin1String("year"))
        return QStringLiteral("years");
    if (grouping == QLatin1String("quarter"))
        return QStringLiteral("quarters");
    return QStringLiteral("months");
}

QString timelineBucketWord(const QString& grouping)
{
    if (grouping == QLatin1String("year"))
        return QStringLiteral("Year");
    if (grouping == QLatin1String("quarter"))
        return QStringLiteral("Quarter");
    return QStringLiteral("Month");
}

bool timelineLabelShown(int position, int bucketCount)
{
    // With 20 buckets the step is 2, which labels the even positions and 19. The minimum of 1
    // avoids a remainder by zero below 8 buckets.
    const int step = std::max(bucketCount / 8, 1);
    return position % step == 0 || position == bucketCount - 1;
}

QList<CumulativeCountPoint> buildReleaseYearPoints(const QMap<int, qint64>& films, int currentYear)
{
    QList<CumulativeCountPoint> out;
    qint64 running = 0;
    for (auto it = films.cbegin(); it != films.cend(); ++it) {
        // Skipped years add nothing to the running total, unlike the months dropped in
        // buildFileMonthPoints.
        if (it.key() < 1900 || it.key() > currentYear + 2)
            continue;
        running += it.value();
        out.append({QString::number(it.key()), it.value(), running});
    }
    return out;
}

QList<CumulativeCountPoint> buildFileMonthPoints(const QMap<QString, qint64>& months)
{
    QList<CumulativeCountPoint> out;
    // With 30 months, 6 are dropped and the first point carries the sum of the first 7. This
    // relies on keys whose text order is their order in time.
    const qsizetype dropped = std::max<qsizetype>(0, months.size() - 24);
    qint64 running = 0;
    qsizetype i = 0;
    for (auto it = months.cbegin(); it != months.cend(); ++it, ++i) {
        running += it.value();
        if (i >= dropped)
            out.append({it.key(), it.value(), running});
    }
    return out;
}

}  // namespace pel::dashboard
