// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Library Explorer charts: every indexed episode and film file
// grouped by one property, one figure per group, at most 20 groups.

#include "database/schema/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::views {

struct ExplorerChoice {
    QString key;
    QString label;
};
// The choices of the four drop-downs, in the order they list them.
const QList<ExplorerChoice>& explorerDimensions();
const QList<ExplorerChoice>& explorerMetrics();
const QList<ExplorerChoice>& explorerChartTypes();
const QList<ExplorerChoice>& explorerContentFilters();

struct ExplorerQuery {
    QString groupBy = QStringLiteral("resolution");
    QString metric = QStringLiteral("count");
    QString contentFilter = QStringLiteral("all");
    QString searchQuery;
};

struct ExplorerBucket {
    QString key;
    double value = 0;
    bool operator==(const ExplorerBucket&) const = default;
};

inline constexpr int kMaxExplorerBuckets = 20;

// The group of one file by a dimension key; "Unknown" for a missing or empty
// value and for a key the Explorer does not know.
QString explorerGroupKey(const db::LibraryEpisode& row, const QString& groupBy);
QString explorerGroupKey(const db::LibraryMovie& film, const QString& groupBy);

// Largest first (ties in order of first appearance); groups whose figure is
// not above 0 are left out; past 20, the smallest fold into "Other (<n>)".
QList<ExplorerBucket> explorerBuckets(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                                      const ExplorerQuery& query);

// The files behind the chart: those the query keeps, or only those of one of
// its buckets ("Other (<n>)" takes every group not shown on its own).
struct ExplorerFiles {
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> films;
};
ExplorerFiles explorerFiles(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                            const ExplorerQuery& query, const std::optional<QString>& bucket = std::nullopt,
                            const QList<ExplorerBucket>& shown = {});

// A figure as the legend shows it: "1.5k", "1.3 GB", "700 MB", "4500 kbps".
QString explorerValueText(const QString& metric, double value);
// The header's total: the figures cut to whole numbers, added.
qint64 explorerTotal(const QList<ExplorerBucket>& buckets);
// A pie slice's label: its whole percentage from 5 % up, else none.
std::optional<QString> explorerSliceLabel(double value, double sum);

}  // namespace pel::views
