// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one summary of the whole library that the dashboard and several
// library views show, its aggregate computation and its cache file.

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace pel::db {

// Counts by label, in the order the labels first appeared.
template <class T>
class OrderedTally {
public:
    void add(const QString& label, T amount)
    {
        for (auto& entry : m_entries) {
            if (entry.first == label) {
                entry.second += amount;
                return;
            }
        }
        m_entries.append({label, amount});
    }
    void set(const QString& label, T amount)
    {
        for (auto& entry : m_entries) {
            if (entry.first == label) {
                entry.second = amount;
                return;
            }
        }
        m_entries.append({label, amount});
    }
    T value(const QString& label) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == label)
                return entry.second;
        return T{};
    }
    bool contains(const QString& label) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == label)
                return true;
        return false;
    }
    QStringList labels() const
    {
        QStringList out;
        for (const auto& entry : m_entries)
            out << entry.first;
        return out;
    }
    T total() const
    {
        T sum{};
        for (const auto& entry : m_entries)
            sum += entry.second;
        return sum;
    }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<QPair<QString, T>>& entries() const { return m_entries; }
    bool operator==(const OrderedTally&) const = default;

private:
    QList<QPair<QString, T>> m_entries;
};

using CountBreakdown = OrderedTally<qint64>;
using MeanBreakdown = OrderedTally<double>;

// The library's statistics summary; the cache file holds the same fields.
struct StatsSummary {
    qint64 episodeCount = 0;
    qint64 episodeTotalBytes = 0;
    qint64 episodeSubCount = 0;
    qint64 episodeHdrCount = 0;
    qint64 movieCount = 0;
    qint64 movieTotalBytes = 0;
    qint64 movieSubCount = 0;
    qint64 movieHdrCount = 0;
    qint64 homeVideoCount = 0;
    CountBreakdown resolutionBreakdown;
    CountBreakdown codecBreakdown;
    CountBreakdown integrityBreakdown;
    CountBreakdown audioCodecBreakdown;
    CountBreakdown audioChannelBreakdown;
    CountBreakdown hdrFormatBreakdown;
    CountBreakdown matchStatusBreakdown;
    CountBreakdown storageByResolution;
    CountBreakdown recentWatchSummary;
    CountBreakdown matchIssuesSummary;
    CountBreakdown qualityVerdictBreakdown;
    MeanBreakdown avgQualityByResolution;
    qint64 totalWatchTimeSeconds = 0;
    qint64 snapshotCount = 0;

    Json toJson() const;
    // Throws PelError naming the field when a value has the wrong kind.
    static StatsSummary fromJson(const Json& object);
    bool operator==(const StatsSummary&) const = default;
};

// Runs the aggregates over the library tables (on the database worker) and
// builds the summary; `now` dates the 30-day viewing window.
QCoro::Task<StatsSummary> computeStatsSummary(AppDatabase& database, QDateTime now);

// The cache file `stats_cache.json` in the application data folder; the
// only writer of that file.
class StatsCacheService {
public:
    explicit StatsCacheService(QString appDataFolder, std::function<QDateTime()> clock = {});

    QString filePath() const;
    // Aggregates, writes the cache (a failed write is only logged) and
    // returns the summary; a failing query fails it.
    QCoro::Task<StatsSummary> compute(AppDatabase& database);
    // Writes `summary` with `_cachedAt` set to now; never fails outward.
    void write(const Json& summary) const;
    // The cached object; nothing when missing, empty or unreadable.
    std::optional<Json> read() const;
    // True while the cache is younger than 30 minutes.
    bool isFresh() const;
    void invalidate() const;

private:
    QDateTime now() const;
    std::string stampedText(const Json& summary) const;
    static void saveText(const QString& folder, const QString& path, const std::string& text);

    QString m_folder;
    std::function<QDateTime()> m_clock;
};

}  // namespace pel::db
