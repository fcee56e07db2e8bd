// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/StatsSummary.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/DashboardQueries.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <functional>
#include <string>

namespace pel::db {

namespace {

// Computes the library summary from database aggregates, converts it to and from JSON, and keeps
// it in a cache file. Results flow from query rows through small helpers into ordered tallies,
// where episode and movie figures are usually added together. The cache service stamps the JSON
// with the time of saving, and that stamp alone decides freshness. Loading tolerates missing
// fields but throws on values of the wrong kind, so a caller can fall back to a new computation.
// File errors are logged rather than passed on, while query errors reach the caller.
const QString kSource = QStringLiteral("StatsCacheService");
// In milliseconds, to match the `_cachedAt` stamp, whereas the watch window below is in seconds,
// to match the play times: 1800000 ms and 2592000 s.
constexpr qint64 kFreshMs = 30LL * 60 * 1000;
constexpr qint64 kWatchWindowSecs = 30LL * 24 * 3600;

template <class T>
Json tallyJson(const OrderedTally<T>& tally)
{
    Json out = Json::object();
    for (const auto& [label, value] : tally.entries())
        out[label.toStdString()] = value;
    return out;
}

// Missing or null reads as 0, and a fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
// Any other kind throws, which makes the whole cached summary unusable. The contains test must
// come first, because a const Json may not be indexed with an absent key.
qint64 readInteger(const Json& object, const char* key)
{
    if (!object.contains(key) || object[key].is_null())
        return 0;
    const Json& v = object[key];
    if (!v.is_number())
        throw PelError(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
    if (v.is_number_float())
        return qint64(std::trunc(v.get<double>()));
    return v.get<qint64>();
}

// Follows the same rules as readInteger: an absent tally is empty, a wrong kind throws. Entries
// arrive in the order in which the Json object iterates.
template <class T>
OrderedTally<T> readTally(const Json& object, const char* key)
{
    OrderedTally<T> out;
    if (!object.contains(key) || object[key].is_null())
        return out;
    const Json& v = object[key];
    if (!v.is_object())
        throw PelError(QStringLiteral("%1 is not an object").arg(QLatin1String(key)));
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_number())
            throw PelError(QStringLiteral("%1 holds a value that is not a number").arg(QLatin1String(key)));
        const QString label = QString::fromStdString(it.key());
        // Means keep their fraction; counts stored as floating point are truncated, so 4.0 and 4.9
        // both become 4.
        if constexpr (std::is_floating_point_v<T>)
            out.set(label, it.value().get<double>());
        else if (it.value().is_number_float())
            out.set(label, qint64(std::trunc(it.value().get<double>())));
        else
            out.set(label, it.value().get<qint64>());
    }
    return out;
}

// Takes the first row only. No row, an unknown column, or NULL, which SQL gives for a SUM over no
// rows, all read as 0, so an empty library needs no special case.
qint64 integerAt(const QueryResult& r, const QString& column)
{
    if (r.rows.empty())
        return 0;
    const int i = r.columnIndex(column);
    if (i < 0)
        return 0;
    const Value& v = r.rows.front()[size_t(i)];
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return qint64(v.real());
    return 0;
}

// The label of a grouped value: NULL becomes `nullLabel`, an empty text stays a label of its own.
QString groupLabel(const Value& v, const QString& nullLabel)
{
    if (v.isNull())
        return nullLabel;
    if (v.isText())
        return v.text();
    // Numbers become text so that they can serve as labels: an integer 6 is listed under "6".
    if (v.isInteger())
        return QString::number(v.integer());
    if (v.isReal())
        return QString::number(v.real());
    return QString::fromUtf8(v.blob());
}

// One map per grouped result, in row order.
CountBreakdown grouped(const QueryResult& r, const QString& nullLabel)
{
    CountBreakdown out;
    for (const Values& row : r.rows) {
        // Relies on the query giving the label in column 0 and the amount in column 1. A real
        // amount is truncated, and one that is no number counts as 0.
        const Value& n = row[1];
        out.set(groupLabel(row[0], nullLabel), n.isInteger() ? n.integer() : n.isReal() ? qint64(n.real()) : 0);
    }
    return out;
}

// The episode map with the film map added to it; film-only labels come last.
CountBreakdown merged(CountBreakdown episodes, const CountBreakdown& movies)
{
    // With episodes {1080p: 5, 720p: 2} and movies {1080p: 3, 2160p: 1} the result is {1080p: 8,
    // 720p: 2, 2160p: 1}.
    for (const auto& [label, count] : movies.entries())
        episodes.add(label, count);
    return episodes;
}

}  // namespace

// Named: coroutine frames hold it.
namespace stats_summary_detail {
// One breakdown of the episodes and films together, by one of their columns.
struct SummaryQueries {
    // Only borrowed: the database must outlive each query. The object itself sits in
    // computeStatsSummary's frame, which stays in place while a breakdown is awaited.
    AppDatabase& db;

    // Both texts are taken by value because they are still needed after the function has
    // suspended; a reference to a caller's temporary could dangle by then.
    QCoro::Task<CountBreakdown> byColumn(QString column, QString nullLabel)
    {
        const QueryResult e = co_await countsByColumnOf(db, column, tables::libraryEpisodes);
        const QueryResult m = co_await countsByColumnOf(db, column, tables::libraryMovies);
        const CountBreakdown out = merged(grouped(e, nullLabel), grouped(m, nullLabel));
        co_return out;
    }
};
}  // namespace stats_summary_detail

// Each key here must be spelled as in fromJson. A mismatch raises no error there, since a missing
// key reads as 0 or an empty tally; a new field therefore has to be added in both places.
Json StatsSummary::toJson() const
{
    Json o = Json::object();
    o["episodeCount"] = episodeCount;
    o["episodeTotalBytes"] = episodeTotalBytes;
    o["episodeSubCount"] = episodeSubCount;
    o["episodeHdrCount"] = episodeHdrCount;
    o["movieCount"] = movieCount;
    o["movieTotalBytes"] = movieTotalBytes;
    o["movieSubCount"] = movieSubCount;
    o["movieHdrCount"] = movieHdrCount;
    o["homeVideoCount"] = homeVideoCount;
    o["resolutionBreakdown"] = tallyJson(resolutionBreakdown);
    o["codecBreakdown"] = tallyJson(codecBreakdown);
    o["integrityBreakdown"] = tallyJson(integrityBreakdown);
    o["audioCodecBreakdown"] = tallyJson(audioCodecBreakdown);
    o["audioChannelBreakdown"] = tallyJson(audioChannelBreakdown);
    o["hdrFormatBreakdown"] = tallyJson(hdrFormatBreakdown);
    o["matchStatusBreakdown"] = tallyJson(matchStatusBreakdown);
    o["storageByResolution"] = tallyJson(storageByResolution);
    o["recentWatchSummary"] = tallyJson(recentWatchSummary);
    o["matchIssuesSummary"] = tallyJson(matchIssuesSummary);
    o["qualityVerdictBreakdown"] = tallyJson(qualityVerdictBreakdown);
    o["avgQualityByResolution"] = tallyJson(avgQualityByResolution);
    o["totalWatchTimeSeconds"] = totalWatchTimeSeconds;
    o["snapshotCount"] = snapshotCount;
    return o;
}

// A cache saved before a field existed still loads, with that field at 0 or empty until the next
// computation. Extra keys such as `_cachedAt` are ignored.
StatsSummary StatsSummary::fromJson(const Json& o)
{
    if (!o.is_object())
        throw PelError(QStringLiteral("the summary is not an object"));
    StatsSummary s;
    s.episodeCount = readInteger(o, "episodeCount");
    s.episodeTotalBytes = readInteger(o, "episodeTotalBytes");
    s.episodeSubCount = readInteger(o, "episodeSubCount");
    s.episodeHdrCount = readInteger(o, "episodeHdrCount");
    s.movieCount = readInteger(o, "movieCount");
    s.movieTotalBytes = readInteger(o, "movieTotalBytes");
    s.movieSubCount = readInteger(o, "movieSubCount");
    s.movieHdrCount = readInteger(o, "movieHdrCount");
    s.homeVideoCount = readInteger(o, "homeVideoCount");
    s.resolutionBreakdown = readTally<qint64>(o, "resolutionBreakdown");
    s.codecBreakdown = readTally<qint64>(o, "codecBreakdown");
    s.integrityBreakdown = readTally<qint64>(o, "integrityBreakdown");
    s.audioCodecBreakdown = readTally<qint64>(o, "audioCodecBreakdown");
    s.audioChannelBreakdown = readTally<qint64>(o, "audioChannelBreakdown");
    s.hdrFormatBreakdown = readTally<qint64>(o, "hdrFormatBreakdown");
    s.matchStatusBreakdown = readTally<qint64>(o, "matchStatusBreakdown");
    s.storageByResolution = readTally<qint64>(o, "storageByResolution");
    s.recentWatchSummary = readTally<qint64>(o, "recentWatchSummary");
    s.matchIssuesSummary = readTally<qint64>(o, "matchIssuesSummary");
    s.qualityVerdictBreakdown = readTally<qint64>(o, "qualityVerdictBreakdown");
    s.avgQualityByResolution = readTally<double>(o, "avgQualityByResolution");
    s.totalWatchTimeSeconds = readInteger(o, "totalWatchTimeSeconds");
    s.snapshotCount = readInteger(o, "snapshotCount");
    return s;
}

// Awaits the queries one after another and fills the summary step by step. If one of them fails,
// the exception leaves the function and no partial summary is returned.
QCoro::Task<StatsSummary> computeStatsSummary(AppDatabase& database, QDateTime now)
{
    stats_summary_detail::SummaryQueries q{database};
    const QString unknown = QStringLiteral("Unknown");
    StatsSummary s;

    const QueryResult episodes = co_await libraryTotalsOf(database, tables::libraryEpisodes);
    const QueryResult movies = co_await libraryTotalsOf(database, tables::libraryMovies);
    const QueryResult home = co_await homeVideoTotal(database);
    // These names must match the column names in the query results, because integerAt turns an
    // unknown column into 0 without complaint.
    s.episodeCount = integerAt(episodes, QStringLiteral("cnt"));
    s.episodeTotalBytes = integerAt(episodes, QStringLiteral("total_bytes"));
    s.episodeSubCount = integerAt(episodes, QStringLiteral("sub_count"));
    s.episodeHdrCount = integerAt(episodes, QStringLiteral("hdr_count"));
    s.movieCount = integerAt(movies, QStringLiteral("cnt"));
    s.movieTotalBytes = integerAt(movies, QStringLiteral("total_bytes"));
    s.movieSubCount = integerAt(movies, QStringLiteral("sub_count"));
    s.movieHdrCount = integerAt(movies, QStringLiteral("hdr_count"));
    s.homeVideoCount = integerAt(home, QStringLiteral("cnt"));

    s.resolutionBreakdown = co_await q.byColumn(QStringLiteral("resolution"), unknown);
    s.codecBreakdown = co_await q.byColumn(QStringLiteral("video_codec"), unknown);
    s.integrityBreakdown = co_await q.byColumn(QStringLiteral("integrity_status"), unknown);
    s.audioCodecBreakdown = co_await q.byColumn(QStringLiteral("audio_codec"), unknown);
    s.matchStatusBreakdown = co_await q.byColumn(QStringLiteral("match_status"), unknown);
    // The label for a missing verdict is lower case, unlike the others. Labels are compared
    // exactly, so a lookup of "Unknown" would not find it.
    s.qualityVerdictBreakdown = co_await q.byColumn(QStringLiteral("quality_verdict"), QStringLiteral("unknown"));

    // Taken from the episodes alone, so this breakdown does not add up to the same total as the
    // merged ones.
    const QueryResult channels = co_await episodeAudioChannelCounts(database);
    s.audioChannelBreakdown = grouped(channels, unknown);

    // A NULL format is listed as plain "HDR" rather than as unknown.
    const QueryResult hdrE = co_await hdrFormatCountsOf(database, tables::libraryEpisodes);
    const QueryResult hdrM = co_await hdrFormatCountsOf(database, tables::libraryMovies);
    s.hdrFormatBreakdown = merged(grouped(hdrE, QStringLiteral("HDR")), grouped(hdrM, QStringLiteral("HDR")));

    const QueryResult storE = co_await storageByResolutionOf(database, tables::libraryEpisodes);
    const QueryResult storM = co_await storageByResolutionOf(database, tables::libraryMovies);
    s.storageByResolution = merged(grouped(storE, unknown), grouped(storM, unknown));

    // Both viewing queries share this one start, so the play counts and the watch time cover the
    // same period. With now at 10000000 seconds it is 7408000.
    const qint64 since = now.toSecsSinceEpoch() - kWatchWindowSecs;
    const QueryResult watched = co_await playsByMediaTypeSince(database, since);
    s.recentWatchSummary = grouped(watched, unknown);
    const QueryResult watchTime = co_await watchTimeSince(database, since);
    s.totalWatchTimeSeconds = integerAt(watchTime, QStringLiteral("total"));

    const QueryResult issues = co_await matchIssueCounts(database);
    s.matchIssuesSummary = grouped(issues, unknown);

    // Filled directly rather than through grouped, which would cut a mean of 7.6 down to 7. An
    // integer mean is widened, and one that is no number becomes 0.0.
    const QueryResult quality = co_await averageQualityByResolution(database);
    for (const Values& row : quality.rows) {
        const Value& v = row[1];
        s.avgQualityByResolution.set(groupLabel(row[0], unknown), v.isReal()      ? v.real()
                                                                  : v.isInteger() ? double(v.integer())
                                                                                  : 0.0);
    }

    // Only the number of snapshots is shown; a count reads less than the rows.
    const QueryResult snapshots = co_await statsSnapshotTotal(database);
    s.snapshotCount = integerAt(snapshots, QStringLiteral("cnt"));
    co_return s;
}

StatsCacheService::StatsCacheService(QString appDataFolder, std::function<QDateTime()> clock)
    : m_folder(std::move(appDataFolder)), m_clock(std::move(clock))
{}

// An empty clock means the system time; passing one lets a caller control both the viewing window
// and the age of the cache.
QDateTime StatsCacheService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString StatsCacheService::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("stats_cache.json"));
}

QCoro::Task<StatsSummary> StatsCacheService::compute(AppDatabase& database)
{
    // The viewing window is dated before the queries run, while the stamp is taken after them, so
    // the cache's age counts from the end of the computation. A failing query throws here, before
    // the old file is touched.
    const StatsSummary summary = co_await computeStatsSummary(database, now());
    // Truncating a file the disk has not written yet waits for that write:
    // the save goes to the pool, and the summary is handed on once it is saved.
    std::function<void()> save = [folder = m_folder, path = filePath(), text = stampedText(summary.toJson())] {
        // Works on captured copies and a static method, so the pool thread reads no member of the
        // service.
        saveText(folder, path, text);
    };
    co_await runInPool(std::move(save));
    co_return summary;
}

// Saves on the calling thread and returns when done, unlike compute, which hands the save to the
// pool.
void StatsCacheService::write(const Json& summary) const
{
    saveText(m_folder, filePath(), stampedText(summary));
}

// Stamps a copy, leaving the caller's object as it was, and replaces a stamp already present.
// Milliseconds since the epoch do not depend on the time zone.
std::string StatsCacheService::stampedText(const Json& summary) const
{
    Json object = summary;
    object["_cachedAt"] = now().toMSecsSinceEpoch();
    return object.dump();
}

void StatsCacheService::saveText(const QString& folder, const QString& path, const std::string& text)
{
    try {
        // The result is not checked, since a folder that could not be created shows up as a failed
        // open just below.
        QDir().mkpath(folder);
        // Written in place: a reader meeting a half-written file computes afresh.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PelError(file.errorString());
        // A short write is treated as an error too, and is logged like a failed open. Neither gets
        // out of this method, so compute still returns its summary.
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw PelError(file.errorString());
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("StatsCacheService.write error: ") + QString::fromUtf8(e.what()));
    }
}

// Checks only that the content is a JSON object; whether its fields have the right kinds is left
// to StatsSummary::fromJson.
std::optional<Json> StatsCacheService::read() const
{
    QFile file(filePath());
    if (!file.exists())
        return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        const QByteArray bytes = file.readAll();
        // A file that is empty or holds only white space counts as no cache and is not logged,
        // unlike text that fails to parse.
        if (bytes.trimmed().isEmpty())
            return std::nullopt;
        Json object = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!object.is_object())
            throw PelError(QStringLiteral("the cache is not a JSON object"));
        return object;
    } catch (const std::exception& e) {
        logLine(kSource, QStringLiteral("StatsCacheService.read error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Reads and parses the file again on each call. A missing cache, or a stamp that is absent or not
// an integer, counts as stale.
bool StatsCacheService::isFresh() const
{
    const std::optional<Json> object = read();
    if (!object || !object->contains("_cachedAt") || !(*object)["_cachedAt"].is_number_integer())
        return false;
    const qint64 cachedAt = (*object)["_cachedAt"].get<qint64>();
    // The limit itself is already stale: an age of 1799999 ms is fresh, 1800000 ms is not.
    return now().toMSecsSinceEpoch() - cachedAt < kFreshMs;
}

// Deletes the file, so that the next read finds nothing and the summary is computed anew. A file
// that is already gone needs no work.
void StatsCacheService::invalidate() const
{
    QFile file(filePath());
    if (!file.exists())
        return;
    // A cache left in place would show the old figures as fresh.
    if (!file.remove())
        logLine(kSource, QStringLiteral("StatsCacheService.invalidate error: ") + file.errorString());
}

}  // namespace pel::db
