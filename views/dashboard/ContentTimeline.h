// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many files and bytes entered the library per month, quarter or year,
// by the date the user picks, split into episodes and films; and the
// running totals the growth charts draw.

#include "database/access/AppDatabase.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace pel::dashboard {

// "indexed", "created" or "modified"; "all", "tv" or "movies"; "month", "quarter" or "year".
struct TimelineChoices {
    QString dateSource = QStringLiteral("indexed");
    QString content = QStringLiteral("all");
    QString grouping = QStringLiteral("month");
    bool operator==(const TimelineChoices&) const = default;
};

struct TimelineBucket {
    QString key;
    qint64 tvCount = 0, movieCount = 0;
    qint64 tvBytes = 0, movieBytes = 0;
};

struct ContentTimeline {
    QList<TimelineBucket> buckets;  // keys ascending; only keys that occurred
    qint64 datedItems = 0;
    qint64 peakFiles = 0, peakBytes = 0;
};

// 2024, 2024 Q1, 2024-03.
QString timelineBucketKey(const QDate& date, const QString& grouping);
ContentTimeline buildContentTimeline(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& movies,
                                     const TimelineChoices& choices);
// "Date indexed", "All content", "Monthly"…; the key itself when unknown.
QString timelineChoiceLabel(const QString& key);
// "months", "quarters", "years".
QString timelineBucketNoun(const QString& grouping);
// "Month", "Quarter", "Year".
QString timelineBucketWord(const QString& grouping);
// The labelled positions of the bucket axis: every max(n / 8, 1)-th and the last.
bool timelineLabelShown(int position, int bucketCount);

struct CumulativeCountPoint {
    QString label;
    qint64 count = 0;
    qint64 runningTotal = 0;
    bool operator==(const CumulativeCountPoint&) const = default;
};

// Years from 1900 to two after `currentYear`, ascending, running from 0.
QList<CumulativeCountPoint> buildReleaseYearPoints(const QMap<int, qint64>& films, int currentYear);
// The newest 24 months; the months left out start the running total.
QList<CumulativeCountPoint> buildFileMonthPoints(const QMap<QString, qint64>& months);

}  // namespace pel::dashboard
