// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which episodes that TheTVDB lists the library lacks, per series, from the
// cached episode lists; future air dates are upcoming rather than missing.
// On the way, library episodes known only by a show name get the series id
// that the index, the caches or a search give them. Interface thread; SQL on
// the database worker, lookups through the one metadata client.

#include "core/types/MatchingEnums.h"
#include "library/metadata/MetadataEnums.h"
#include "core/types/NetworkEnums.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ErrorJournal;
class MetadataProxyClient;
class PreferencesAccess;
class SeriesMetadataCache;

namespace missing_scan {
struct EpisodeGroups;
struct Group;
}  // namespace missing_scan

struct MissingEpisode {
    qint64 seriesId = 0;
    QString seriesName;
    int season = 0;
    int episode = 0;
    std::optional<QString> title;
    std::optional<QString> airDate;
    bool upcoming = false;
    bool operator==(const MissingEpisode&) const = default;
};

struct MissingEpisodesSummary {
    QString name;
    std::optional<qint64> seriesId;
    SeriesCompareStatus status = SeriesCompareStatus::allPresent;
    int localEpisodeCount = 0;
    int missingCount = 0;
    std::optional<NetworkFailureKind> errorKind;
    std::optional<QString> errorText;
};

struct MissingEpisodeScanResult {
    QMap<QString, QList<MissingEpisode>> missingBySeries;
    QList<MissingEpisodesSummary> summaries;
    bool offline = false;
};

// The newest scan and the local time it was kept; memory only.
struct LastMissingEpisodeScan {
    std::optional<MissingEpisodeScanResult> result;
    std::optional<QDateTime> storedAt;
};

// The comparison key of a show name: " - E01" style suffixes dropped, lower-cased.
QString stripEpisodeSuffix(const QString& showName);

// "just now", "5m ago", "3h ago", "2d ago": the whole units elapsed since `past`.
QString relativeTimeText(const QDateTime& past, const QDateTime& now);

// The name a row shows: the map's trimmed entry for "tvdb:<id>" when there is
// a non-empty one, else the given name.
QString seriesDisplayName(const QString& name, std::optional<qint64> seriesId, const QHash<QString, QString>& names);

// Display names of the cached series by "tvdb:<id>" (trimmed, empty ones left out).
QCoro::Task<QHash<QString, QString>> cachedSeriesDisplayNames(db::AppDatabase& database);

// The result after one series was compared anew: its entry replaced (or
// dropped when nothing is missing) and the summaries of that name or id made
// over; `offline` kept.
MissingEpisodeScanResult withRefreshedSeries(const MissingEpisodeScanResult& result, const QString& seriesName,
                                             qint64 seriesId, const QList<MissingEpisode>& fresh);

class MissingEpisodeService {
public:
    struct Setup {
        std::shared_ptr<db::AppDatabase> database;
        SeriesMetadataCache* seriesCache = nullptr;      // none: nothing is fetched
        MetadataProxyClient* client = nullptr;           // none: nothing is searched
        std::shared_ptr<PreferencesAccess> preferences;  // use_online_mode
        ErrorJournal* journal = nullptr;
        std::function<QDateTime()> now = {};  // local time
    };

    explicit MissingEpisodeService(Setup setup);

    // Lookup failures stay with their series; a database failure reaches the caller.
    QCoro::Task<MissingEpisodeScanResult> scan();
    QCoro::Task<QList<MissingEpisode>> compareSeries(qint64 seriesId, bool refresh = true);
    static std::optional<int> multiEpisodeEnd(const QString& fileName, int season, int episode);

    // Series ids among the indexed series rows; a folder claims only files
    // inside it (its path followed by a separator), never a longer-named
    // neighbour's.
    static std::optional<qint64> findSeriesIdInIndex(const QList<db::IndexedSeriesRow>& index, const QString& groupName,
                                                     const QStringList& filePaths);
    static bool namesAgree(const QString& groupName, const QString& seriesName);

    LastMissingEpisodeScan& last() { return m_last; }
    // Makes the result the newest, stamped with the service's clock; the one
    // before is freed on the pool.
    void keepResult(const MissingEpisodeScanResult& result);
    QDateTime now() const { return m_setup.now(); }

private:
    struct SearchOutcome {
        std::optional<qint64> id;
        std::exception_ptr failure;
    };
    QCoro::Task<SearchOutcome> searchSeriesId(QString name);
    bool online() const;
    // The steps of a scan.
    // Notes in `assigned` each series id given to rows, with their ids.
    QCoro::Task<> matchNamedGroups(missing_scan::EpisodeGroups& groups, bool isOnline, MissingEpisodeScanResult& result,
                                   QList<std::pair<qint64, QList<qint64>>>& assigned);
    // Rows given a series by this scan take the titles of their episodes from its cached list.
    QCoro::Task<> storeTitlesOfAssigned(QList<std::pair<qint64, QList<qint64>>> assigned);
    MissingEpisodesSummary unmatchedSummary(const missing_scan::Group& group, std::exception_ptr failure);
    QCoro::Task<> refreshStaleSeries(const QList<qint64>& ids);

    Setup m_setup;
    LastMissingEpisodeScan m_last;
};

}  // namespace pel
