// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MissingEpisodes.h"

#include "core/diag/ErrorJournal.h"
#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "core/net/NetworkFailure.h"
#include "core/regex/EcmaRegex.h"
#include "core/settings/OnlineMode.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"
#include "database/queries/LibraryReads.h"
#include "library/metadata/CachedEpisodes.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "library/parse/CandidateRanking.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleSimilarity.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace pel {

namespace missing_scan {

// One library episode row as the grouping reads it.
struct LocalRow {
    // The SQL row id, which matchNamedGroups hands back to the database when it assigns a series.
    // It stays 0 in rows built by compareSeries, which fills only season, episode and file name.
    qint64 id = 0;
    QString filePath;
    QString showName;
    std::optional<qint64> seriesId;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    QString fileName;
};

// A set of rows believed to be one show. The name comes from the first row met, so later spellings
// of the same show don't change it.
struct Group {
    QString name;
    QList<LocalRow> rows;
};

// The library's episodes grouped by series id, and by show name for those
// without one.
struct EpisodeGroups {
    // byId and idOrder grow together in forId, so both hold the groups in the same order, and
    // indexOfId gives a group's position in byId. Append through forId only, or the three drift
    // apart.
    QList<Group> byId;
    QHash<qint64, int> indexOfId;
    QList<qint64> idOrder;  // the order in which the groups were first met
    QList<Group> byName;

    // The group of a series id, named `name` when it is new.
    Group& forId(qint64 id, const QString& name)
    {
        // The returned reference points into byId, so a later call that adds a group may move the
        // storage; use it at once and don't keep it. An id already known keeps its first name and
        // ignores `name`.
        auto it = indexOfId.constFind(id);
        if (it == indexOfId.constEnd()) {
            it = indexOfId.insert(id, int(byId.size()));
            byId.append(Group{name, {}});
            idOrder.append(id);
        }
        return byId[*it];
    }
};

// What comparing the series groups adds to a scan's result.
struct ComparedGroups {
    // Keyed by the group's name, not by the cached series name, and holding only series that lack
    // something; withRefreshedSeries removes entries by the same rule.
    QMap<QString, QList<MissingEpisode>> missingBySeries;
    QList<MissingEpisodesSummary> summaries;
};

}  // namespace missing_scan

namespace {

using missing_scan::ComparedGroups;
using missing_scan::EpisodeGroups;
using missing_scan::Group;
using missing_scan::LocalRow;

const QString kLog = QStringLiteral("MissingEpisodeService");

// A real is cut toward zero, so 5.0 becomes 5. Null, text and other kinds give nothing, which
// callers read as an unknown season, episode or series.
std::optional<qint64> integerOf(const db::Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return qint64(v.real());
    return std::nullopt;
}

// Null and non-text values become an empty string, so the grouping needs just one check for a
// nameless row.
QString textOf(const db::Value& v)
{
    return v.isText() ? v.text() : QString();
}

// The air date's moment, a date alone at local midnight; none when unreadable.
std::optional<QDateTime> airMoment(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Ten characters is the length of a plain ISO date such as 2024-05-01. If such a text is no
    // valid date, it still falls through to the date-time parse below. startOfDay also copes with
    // zones whose clock change skips midnight.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return d.startOfDay();
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return dt;
    return std::nullopt;
}

// The listed episodes that none of the local ones covers, in season and
// episode order; `cached` holds one record per season and episode.
QList<MissingEpisode> missingAgainst(qint64 seriesId, const QString& seriesName, const QList<db::CachedEpisode>& cached,
                                     const QList<LocalRow>& local, const QDateTime& now)
{
    // Season and episode pairs the library holds. Duplicate files of one episode collapse into one
    // entry here.
    QSet<QPair<qint64, qint64>> present;
    for (const LocalRow& row : local) {
        // A row without both numbers can't be placed, so it covers nothing, though it still counts
        // in the summary's localEpisodeCount.
        if (!row.season || !row.episode)
            continue;
        present.insert({*row.season, *row.episode});
        // One file may hold several episodes while its row names only the first. For a row at
        // season 1, episode 1 whose file name ends the range at 3, the loop adds episodes 2 and 3.
        if (const std::optional<int> end =
                MissingEpisodeService::multiEpisodeEnd(row.fileName, int(*row.season), int(*row.episode)))
            for (qint64 e = *row.episode + 1; e <= *end; ++e)
                present.insert({*row.season, e});
    }
    QList<MissingEpisode> missing;
    for (const db::CachedEpisode& c : cached) {
        // Season 0 is where TheTVDB lists specials; they are not reported as missing.
        if (c.season == 0 || present.contains({c.season, c.episode}))
            continue;
        MissingEpisode m;
        m.seriesId = seriesId;
        m.seriesName = seriesName;
        m.season = int(c.season);
        m.episode = int(c.episode);
        m.title = c.name;
        m.airDate = c.firstAired;
        const std::optional<QDateTime> aired = c.firstAired ? airMoment(*c.firstAired) : std::nullopt;
        // An episode without a readable air date is not upcoming. Upcoming ones stay in the list
        // with the flag set, so they count in missingCount as well.
        m.upcoming = aired && *aired > now;
        missing.append(m);
    }
    std::sort(missing.begin(), missing.end(), [](const MissingEpisode& a, const MissingEpisode& b) {
        return std::pair(a.season, a.episode) < std::pair(b.season, b.episode);
    });
    return missing;
}

// One record per season and episode, the newest row winning, in that order
// (as the per-series read gives them).
QList<db::CachedEpisode> newestPerEpisode(const QList<db::CachedEpisode>& rows)
{
    // The map's key order gives the season and episode order, and comparing row ids makes the
    // outcome independent of the order of the input: of rows 12 and 40 for one episode, 40 stays.
    QMap<QPair<qint64, qint64>, db::CachedEpisode> byPair;
    for (const db::CachedEpisode& row : rows) {
        const QPair<qint64, qint64> key{row.season, row.episode};
        auto it = byPair.find(key);
        if (it == byPair.end() || it->id < row.id)
            byPair.insert(key, row);
    }
    return byPair.values();
}

// Rows with a series id join that series' group; the others are grouped by
// show name, less any episode suffix, and rows without a name are left out.
EpisodeGroups groupEpisodeRows(const db::QueryResult& rows)
{
    EpisodeGroups groups;
    QHash<QString, int> nameGroupOf;
    for (const db::Values& v : rows.rows) {
        LocalRow row;
        // The columns are read by position, so this order must match the select list of
        // presentEpisodeFacts: id, path, show name, series id, season, episode, file name.
        row.id = integerOf(v.at(0)).value_or(0);
        row.filePath = textOf(v.at(1));
        row.showName = textOf(v.at(2));
        row.seriesId = integerOf(v.at(3));
        row.season = integerOf(v.at(4));
        row.episode = integerOf(v.at(5));
        row.fileName = textOf(v.at(6));
        // A null, zero or negative series id counts as none, and the row goes on to be grouped by
        // name.
        if (row.seriesId.value_or(0) >= 1) {
            const qint64 id = *row.seriesId;
            const QString name =
                row.showName.isEmpty() ? QStringLiteral("Series ") + QString::number(id) : row.showName;
            groups.forId(id, name).rows.append(row);
            continue;
        }
        const QString trimmed = row.showName.trimmed();
        if (trimmed.isEmpty())
            continue;
        // "Show - E01" and "show" both give the key "show" and land in one group. A name that is
        // nothing but a suffix gives an empty key and is left out.
        const QString key = stripEpisodeSuffix(trimmed);
        if (key.isEmpty())
            continue;
        auto it = nameGroupOf.constFind(key);
        if (it == nameGroupOf.constEnd()) {
            it = nameGroupOf.insert(key, int(groups.byName.size()));
            // The group keeps the trimmed name as written, suffix and capitals included; only the
            // lookup uses the key.
            groups.byName.append(Group{trimmed, {}});
        }
        groups.byName[*it].rows.append(row);
    }
    return groups;
}

// The series each named group finds in the library index or among the
// cached series, in the order of the groups; a search is for the others.
QList<std::optional<qint64>> localSeriesIds(const QList<Group>& named, const QList<db::IndexedSeriesRow>& index,
                                            const QList<db::CachedSeriesRow>& cachedSeries)
{
    // The result has one entry per group at the same index, empty where nothing matched.
    // matchNamedGroups pairs the two lists by position, so a group must not be skipped here.
    QList<std::optional<qint64>> ids;
    ids.reserve(named.size());
    for (const Group& group : named) {
        QStringList paths;
        paths.reserve(group.rows.size());
        for (const LocalRow& r : group.rows)
            paths.append(r.filePath);
        // The index goes first because it can match by folder as well as by name; the cached
        // series offer only a name, and the first that agrees wins.
        std::optional<qint64> id = MissingEpisodeService::findSeriesIdInIndex(index, group.name, paths);
        if (!id)
            for (const db::CachedSeriesRow& c : cachedSeries)
                if (MissingEpisodeService::namesAgree(group.name, c.name)) {
                    id = c.tvdbId;
                    break;
                }
        ids.append(id);
    }
    return ids;
}

// Each series group against its listed episodes, in the order the groups
// were met. Every listed episode and series name is read once, rather than
// three reads per series.
QCoro::Task<ComparedGroups> compareWithListed(db::AppDatabase& database, std::shared_ptr<const EpisodeGroups> groups,
                                              QDateTime now)
{
    // This is a coroutine, so `groups` and `now` are taken by value: its frame then owns them
    // across the awaits, whatever becomes of the lambda that started it.
    const QList<db::CachedEpisode> allListed = co_await database.selectRecords<db::CachedEpisode>();
    QHash<qint64, QList<db::CachedEpisode>> listedBySeries;
    for (const db::CachedEpisode& c : allListed)
        listedBySeries[c.seriesTvdbId].append(c);
    const QList<db::CachedSeriesRow> namedSeries = co_await database.allCachedSeries();
    QHash<qint64, QString> seriesNames;
    for (const db::CachedSeriesRow& row : namedSeries)
        seriesNames.insert(row.tvdbId, row.name);
    ComparedGroups compared;
    for (const qint64 id : std::as_const(groups->idOrder)) {
        const Group& group = groups->byId.at(groups->indexOfId.value(id));
        MissingEpisodesSummary summary;
        summary.name = group.name;
        summary.seriesId = id;
        summary.localEpisodeCount = int(group.rows.size());
        const auto listed = listedBySeries.constFind(id);
        // Without a list there is nothing to compare against, so the series gets its own status
        // instead of passing for complete.
        if (listed == listedBySeries.constEnd() || listed->isEmpty()) {
            summary.status = SeriesCompareStatus::episodeListNotCached;
        } else {
            // "Unknown" goes only into the episodes' seriesName; the summary and the map key use
            // the group's name.
            const QList<MissingEpisode> missing = missingAgainst(id, seriesNames.value(id, QStringLiteral("Unknown")),
                                                                 newestPerEpisode(*listed), group.rows, now);
            if (!missing.isEmpty())
                compared.missingBySeries.insert(group.name, missing);
            summary.status = missing.isEmpty() ? SeriesCompareStatus::allPresent : SeriesCompareStatus::hasMissing;
            summary.missingCount = int(missing.size());
        }
        compared.summaries.append(summary);
    }
    co_return compared;
}

}  // namespace

QString stripEpisodeSuffix(const QString& showName)
{
    const QString trimmed = showName.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The dash may be a hyphen, en dash or em dash, with or without spaces. At most three digits
    // followed by a word boundary are accepted, so " - E1234" stays in the name. The match isn't
    // tied to the end: "Show - E01 Pilot" becomes "show pilot".
    static const QRegularExpression suffix(QStringLiteral(u"\\s*[-\u2013\u2014]\\s*E[0-9]{1,3}\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString key = trimmed;
    key.remove(suffix);
    return key.trimmed().toLower();
}

QString relativeTimeText(const QDateTime& past, const QDateTime& now)
{
    // A `past` later than `now`, as after a clock change, is clamped to zero and reads "just now".
    // Units are cut, not rounded: 3599 seconds give "59m ago" and 3600 give "1h ago".
    const qint64 seconds = std::max<qint64>(0, past.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 24 * 3600)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    return QString::number(seconds / (24 * 3600)) + QStringLiteral("d ago");
}

QString seriesDisplayName(const QString& name, std::optional<qint64> seriesId, const QHash<QString, QString>& names)
{
    // A missing id and 0 both mean that no series is known, so the map isn't consulted.
    if (seriesId.value_or(0) == 0)
        return name;
    const QString shown = names.value(QStringLiteral("tvdb:") + QString::number(*seriesId)).trimmed();
    return shown.isEmpty() ? name : shown;
}

QCoro::Task<QHash<QString, QString>> cachedSeriesDisplayNames(db::AppDatabase& database)
{
    const QList<db::CachedSeriesRow> rows = co_await database.allCachedSeries();
    // The keys must be built just as seriesDisplayName builds them, for instance "tvdb:42", or its
    // lookup falls back to the given name.
    QHash<QString, QString> names;
    for (const db::CachedSeriesRow& row : rows) {
        const QString name = row.name.trimmed();
        if (!name.isEmpty())
            names.insert(QStringLiteral("tvdb:") + QString::number(row.tvdbId), name);
    }
    co_return names;
}

MissingEpisodeScanResult withRefreshedSeries(const MissingEpisodeScanResult& result, const QString& seriesName,
                                             qint64 seriesId, const QList<MissingEpisode>& fresh)
{
    // Works on a copy and leaves `result` untouched, so the caller decides when the new result
    // takes over, for instance through keepResult.
    MissingEpisodeScanResult next = result;
    if (fresh.isEmpty())
        next.missingBySeries.remove(seriesName);
    else
        next.missingBySeries.insert(seriesName, fresh);
    for (MissingEpisodesSummary& summary : next.summaries) {
        // Matching on either name or id also reaches a summary that had no id yet, and one listed
        // under another name for the same series.
        if (summary.name != seriesName && summary.seriesId != seriesId)
            continue;
        // Built from a blank summary rather than edited in place, so that errorKind and errorText
        // of an earlier failed lookup don't survive next to the new status.
        MissingEpisodesSummary made;
        made.name = summary.name;
        made.localEpisodeCount = summary.localEpisodeCount;
        made.seriesId = seriesId;
        made.status = fresh.isEmpty() ? SeriesCompareStatus::allPresent : SeriesCompareStatus::hasMissing;
        made.missingCount = int(fresh.size());
        summary = made;
    }
    return next;
}

MissingEpisodeService::MissingEpisodeService(Setup setup) : m_setup(std::move(setup))
{
    // Filling in the clock here lets the rest of the class call m_setup.now without checking it.
    if (!m_setup.now)
        m_setup.now = [] { return QDateTime::currentDateTime(); };
}

bool MissingEpisodeService::online() const
{
    // Without a preferences object the service counts as online.
    return !m_setup.preferences || onlineModeOn(*m_setup.preferences);
}

bool MissingEpisodeService::namesAgree(const QString& groupName, const QString& seriesName)
{
    // An empty key would equal another empty key, so two names that are blank or only a suffix
    // must not agree.
    const QString a = stripEpisodeSuffix(groupName);
    const QString b = stripEpisodeSuffix(seriesName);
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Equal keys settle it without scoring. Otherwise the names as given are scored, and 80 is the
    // same threshold that searchSeriesId applies to search results.
    return a == b || titleMatchScore(groupName, seriesName) >= 80;
}

std::optional<qint64> MissingEpisodeService::findSeriesIdInIndex(const QList<db::IndexedSeriesRow>& index,
                                                                 const QString& groupName, const QStringList& filePaths)
{
    if (index.isEmpty())
        return std::nullopt;
    // Lower-cased once up front, since each path is compared with many folders; the comparison
    // thus ignores case.
    QStringList lowered;
    lowered.reserve(filePaths.size());
    for (const QString& p : filePaths)
        lowered.append(p.toLower());
    // Folders of the whole index are tried before any name, so where a file lies outweighs what
    // its show is called. A single file inside a folder is enough to claim the group.
    for (const db::IndexedSeriesRow& row : index) {
        if (row.tvdbId.value_or(0) < 1 || row.folderPath.isEmpty())
            continue;
        const QString folder = row.folderPath.toLower();
        const bool endsWithSeparator = folder.endsWith(u'/');
        for (const QString& path : std::as_const(lowered)) {
            if (!path.startsWith(folder))
                continue;
            // The character after the prefix must be a separator: "/tv/lost" takes
            // "/tv/lost/a.mkv" but not "/tv/lost girl/a.mkv", where a space follows. The size
            // check comes before at(), which would otherwise read past the end of an equal path.
            if (endsWithSeparator || path.size() == folder.size() || path.at(folder.size()) == u'/')
                return row.tvdbId;
        }
    }
    for (const db::IndexedSeriesRow& row : index)
        if (row.tvdbId.value_or(0) >= 1 && namesAgree(groupName, row.name))
            return row.tvdbId;
    return std::nullopt;
}

std::optional<int> MissingEpisodeService::multiEpisodeEnd(const QString& fileName, int season, int episode)
{
    // Names without a range marker leave here, before the full parse.
    if (!multiEpisodeMarkerPattern().test(fileName))
        return std::nullopt;
    const ParsedContext ctx = parseMediaFileName(fileName, QString(), QStringLiteral("TV"));
    const std::optional<int> s = parsed::s(ctx);
    const std::optional<int> e = parsed::e(ctx);
    const std::optional<int> end = parsed::eEnd(ctx);
    // The parsed season and first episode must agree with the row, since a range read from a name
    // that disagrees can't be relied on. The range must run forward and span at most ten episodes:
    // 1 to 10 passes, 1 to 11 gives nothing. An unparsed season or episode also differs from the
    // number and ends here.
    if (s != season || e != episode || !end || *end <= episode || *end - episode + 1 > 10)
        return std::nullopt;
    return end;
}

QCoro::Task<MissingEpisodeService::SearchOutcome> MissingEpisodeService::searchSeriesId(QString name)
{
    SearchOutcome outcome;
    // No client gives neither id nor failure, which unmatchedSummary reports as no match rather
    // than as a failed lookup.
    if (!m_setup.client)
        co_return outcome;
    try {
        const JsonList results = co_await m_setup.client->searchSeries(name);
        std::optional<qint64> best;
        int bestScore = -1;
        for (const Json& r : results) {
            const std::optional<qint64> id = jsonIdOf(r, {"id", "tvdb_id"});
            if (!id || *id < 1)
                continue;
            const int score = bestNameScore(name, r).first;
            // Strictly greater, so on equal scores the earlier result stays.
            if (score > bestScore) {
                best = id;
                bestScore = score;
            }
        }
        if (best && bestScore >= 80)
            outcome.id = best;
    } catch (const net::HttpTransportError&) {
        // Only transport failures are kept for the summary of this one group; other exceptions
        // pass through and end the scan.
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<QList<MissingEpisode>> MissingEpisodeService::compareSeries(qint64 seriesId, bool refresh)
{
    db::AppDatabase& database = *m_setup.database;
    // Must finish before the cached episodes are read, so that the comparison sees the refreshed
    // list. A failure here reaches the caller, whereas refreshStaleSeries logs it and goes on.
    if (refresh && m_setup.seriesCache)
        co_await m_setup.seriesCache->ensureFresh(seriesId);
    const QList<db::CachedEpisode> cached = co_await getCachedEpisodes(database, seriesId);
    const db::QueryResult rows = co_await db::presentEpisodesOfSeries(database, seriesId);
    QList<LocalRow> local;
    for (const db::Values& v : rows.rows) {
        LocalRow row;
        // Only the three fields that missingAgainst reads are filled, in the column order of
        // presentEpisodesOfSeries.
        row.season = integerOf(v.at(0));
        row.episode = integerOf(v.at(1));
        row.fileName = textOf(v.at(2));
        local.append(row);
    }
    const std::optional<db::CachedSeriesRow> series = co_await database.cachedSeriesByTvdbId(seriesId);
    const QString seriesName = series ? series->name : QStringLiteral("Unknown");
    co_return missingAgainst(seriesId, seriesName, cached, local, m_setup.now());
}

void MissingEpisodeService::keepResult(const MissingEpisodeScanResult& result)
{
    // A library's worth of series and their missing episodes.
    db::releaseOffInterfaceThread(std::exchange(m_last.result, result));
    m_last.storedAt = m_setup.now();
}

QCoro::Task<MissingEpisodeScanResult> MissingEpisodeService::scan()
{
    db::AppDatabase& database = *m_setup.database;
    // Read once, so that a switch of the setting during the scan can't leave the result's offline
    // flag at odds with what was looked up.
    const bool isOnline = online();
    MissingEpisodeScanResult result;
    result.offline = !isOnline;

    db::QueryResult rows = co_await db::presentEpisodeFacts(database);
    // Reading, grouping and comparing 100k episode rows is tenths of a second
    // of work: on the pool, which also frees the rows. The interface thread
    // only holds the groups between the steps, and lets go of them on the pool.
    std::function<std::shared_ptr<EpisodeGroups>()> group = [rows = std::move(rows)] {
        return std::make_shared<EpisodeGroups>(groupEpisodeRows(rows));
    };
    std::shared_ptr<EpisodeGroups> groups = co_await runInPool(std::move(group));
    QList<std::pair<qint64, QList<qint64>>> assigned;
    // Comes before the refresh and the comparison because it adds groups to byId and idOrder; a
    // series found only now is then refreshed and compared in the same scan.
    if (!groups->byName.isEmpty())
        co_await matchNamedGroups(*groups, isOnline, result, assigned);
    if (isOnline && m_setup.seriesCache)
        co_await refreshStaleSeries(groups->idOrder);
    // Nothing else names these episodes: the show phase of identification passes over rows that have a series.
    if (!assigned.isEmpty())
        co_await storeTitlesOfAssigned(std::move(assigned));
    // One moment serves the whole comparison, so series are judged upcoming or not by the same
    // clock reading.
    const QDateTime now = m_setup.now();
    // The groups are shared as const from here on: the comparison reads them away from the
    // interface thread, so nothing may change them any more.
    std::function<QCoro::Task<ComparedGroups>(db::AppDatabase&)> compare =
        [held = std::shared_ptr<const EpisodeGroups>(groups), now](db::AppDatabase& reader) {
            return compareWithListed(reader, held, now);
        };
    ComparedGroups compared = co_await database.runOffMainIsolate(std::move(compare));
    db::releaseOffInterfaceThread(std::move(groups));
    result.missingBySeries = std::move(compared.missingBySeries);
    // Unmatched groups are put first, and the stable sort keeps them ahead of compared series
    // whose names differ only in case or not at all.
    std::function<QList<MissingEpisodesSummary>()> sorting = [unmatched = std::move(result.summaries),
                                                              listed = std::move(compared.summaries)]() mutable {
        QList<MissingEpisodesSummary> all = std::move(unmatched);
        all.append(std::move(listed));
        std::stable_sort(all.begin(), all.end(), [](const MissingEpisodesSummary& a, const MissingEpisodesSummary& b) {
            return a.name.toLower() < b.name.toLower();
        });
        return all;
    };
    QList<MissingEpisodesSummary> sorted = co_await runInPool(std::move(sorting));
    result.summaries = std::move(sorted);
    co_return result;
}

// A named group's series id from the index, the cached series or a search;
// groups that find one join that series' group (their rows are given the id).
QCoro::Task<> MissingEpisodeService::matchNamedGroups(EpisodeGroups& groups, bool isOnline,
                                                      MissingEpisodeScanResult& result,
                                                      QList<std::pair<qint64, QList<qint64>>>& assigned)
{
    db::AppDatabase& database = *m_setup.database;
    QList<db::IndexedSeriesRow> index = co_await database.selectRecords<db::IndexedSeriesRow>();
    QList<db::CachedSeriesRow> cachedSeries = co_await database.allCachedSeries();
    // Every named group against the whole index is a pass over each group's
    // paths per indexed series: on the pool, which also frees both lists.
    std::function<QList<std::optional<qint64>>()> local = [named = groups.byName, index = std::move(index),
                                                           cachedSeries = std::move(cachedSeries)] {
        return localSeriesIds(named, index, cachedSeries);
    };
    const QList<std::optional<qint64>> localIds = co_await runInPool(std::move(local));
    // Searches run one after another, and only for groups that found nothing locally while online.
    for (qsizetype i = 0; i < groups.byName.size(); ++i) {
        // The reference stays valid across the awaits because forId appends to byId and leaves
        // byName alone.
        const Group& group = groups.byName.at(i);
        std::optional<qint64> id = localIds.at(i);
        std::exception_ptr failure;
        if (!id && isOnline) {
            const SearchOutcome found = co_await searchSeriesId(group.name);
            id = found.id;
            failure = found.failure;
        }
        if (id) {
            QList<qint64> ids;
            for (const LocalRow& r : group.rows)
                ids.append(r.id);
            // The database is written before the groups in memory. If the write throws, the scan
            // ends there, but assignments of earlier groups are already stored.
            co_await database.assignSeriesToEpisodes(ids, *id);
            assigned.append({*id, ids});
            // If the series already has a group, the rows join it under its existing name, so two
            // spellings of one show end in one summary. The named group stays in byName, which the
            // comparison doesn't read.
            groups.forId(*id, group.name).rows.append(group.rows);
            continue;
        }
        result.summaries.append(unmatchedSummary(group, failure));
    }
}

QCoro::Task<> MissingEpisodeService::storeTitlesOfAssigned(QList<std::pair<qint64, QList<qint64>>> assigned)
{
    db::AppDatabase& database = *m_setup.database;
    for (const std::pair<qint64, QList<qint64>>& group : assigned) {
        const qint64 series = group.first;
        QList<db::LibraryEpisode> rows;
        for (const qint64 id : group.second) {
            // Read again rather than taken from the scan's rows, because searches and refreshes
            // have run since and the row may have changed or gone.
            std::optional<db::LibraryEpisode> row = co_await db::libraryEpisodeById(database, id);
            // A row another pass moved to another series meanwhile keeps its title.
            if (row && row->seriesTvdbId == series)
                rows.append(std::move(*row));
        }
        const QList<db::LibraryEpisode> titled = co_await withCachedEpisodeTitles(database, series, rows);
        QList<db::LibraryEpisode> changed;
        // Old and new titles are paired by index, so this relies on withCachedEpisodeTitles
        // returning the rows in the order and number given. Rows whose title didn't change are not
        // written.
        for (qsizetype i = 0; i < titled.size(); ++i)
            if (titled[i].episodeTitle != rows[i].episodeTitle)
                changed.append(titled[i]);
        if (!changed.isEmpty())
            co_await database.saveLibraryEpisodes(std::move(changed));
    }
}

// A named group without a series: its search failed, or nothing matched.
MissingEpisodesSummary MissingEpisodeService::unmatchedSummary(const Group& group, std::exception_ptr failure)
{
    MissingEpisodesSummary summary;
    summary.name = group.name;
    summary.localEpisodeCount = int(group.rows.size());
    // A null failure covers a search without a good enough match as well as no search at all, as
    // when offline.
    if (!failure) {
        summary.status = SeriesCompareStatus::noSeriesMatch;
        return summary;
    }
    const QString shortText = net::describeNetworkFailure(failure);
    const NetworkFailureKind kind = net::classifyNetworkFailure(failure);
    // The log takes the full error text, while the journal and the summary take the short
    // description.
    logLine(kLog, QStringLiteral("search \"") + group.name + QStringLiteral("\" failed: ") + errorText(failure));
    if (m_setup.journal)
        m_setup.journal->append(QStringLiteral("missing episodes lookup: ") + shortText, QStringLiteral("action"),
                                enumName(kind), {}, QStringLiteral("MissingEpisodeService.scan"));
    summary.status = SeriesCompareStatus::lookupFailed;
    summary.errorKind = kind;
    summary.errorText = shortText;
    return summary;
}

// A fresh record would come back from the cache unchanged: only the others
// are fetched, six at a time.
QCoro::Task<> MissingEpisodeService::refreshStaleSeries(const QList<qint64>& ids)
{
    // Uses m_setup.seriesCache without a check, so callers must make sure there is one, as scan
    // does.
    const QList<db::CachedSeriesRow> cachedRows = co_await m_setup.database->allCachedSeries();
    QHash<qint64, db::CachedSeriesRow> known;
    for (const db::CachedSeriesRow& row : cachedRows)
        known.insert(row.tvdbId, row);
    // The cache's own clock, not the service's, so that staleness is judged by the time source the
    // cache works with.
    const QDateTime cacheNow = m_setup.seriesCache->now();
    QList<qint64> stale;
    for (const qint64 id : ids) {
        const auto it = known.constFind(id);
        // A series with no cached row counts as stale, which is how newly matched ids get their
        // first list.
        if (it == known.constEnd() || SeriesMetadataCache::isStale(*it, cacheNow))
            stale.append(id);
    }
    // With 14 stale series the batches are 6, 6 and 2; the next one starts when the whole batch
    // before it has ended.
    for (qsizetype start = 0; start < stale.size(); start += 6) {
        const QList<qint64> batch = stale.mid(start, 6);
        std::vector<QCoro::Task<std::optional<db::CachedSeriesRow>>> running;
        // A QCoro task starts running when it is called, so filling this vector already sets the
        // fetches of the batch going side by side; the loop below only collects them.
        for (const qint64 id : batch)
            running.push_back(m_setup.seriesCache->ensureFresh(id));
        for (size_t i = 0; i < running.size(); ++i) {
            // Caught per task, so one failing series neither stops the others nor ends the scan.
            // It is then compared with whatever list the cache holds, or reported as
            // episodeListNotCached.
            try {
                co_await running[i];
            } catch (...) {
                logLine(kLog, QStringLiteral("seed ") + QString::number(batch.at(qsizetype(i))) +
                                  QStringLiteral(" failed: ") + errorText(std::current_exception()));
            }
        }
    }
}

}  // namespace pel
