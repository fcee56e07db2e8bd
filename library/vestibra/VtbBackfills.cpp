// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser's open-time maintenance passes: file hashes, episode
// titles and rows that describe one file twice. Each runs at most once a day
// and writes only the columns it fills, by id, so a scan that changed a row
// while the pass was reading files keeps its change.
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferenceKey.h"
#include "library/vestibra/VtbController.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/queries/VestibraQueries.h"
#include "library/identify/ConfidencePass.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/storage/Fingerprint.h"
#include "library/vestibra/VestibraSql.h"
#include "library/vestibra/VtbBackfills.h"
#include "library/vestibra/VtbDaily.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>

namespace pel {

using db::Value;
using db::Values;

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace vtb_backfills_detail {

constexpr IntPreference kHashBackfillKey{"vtb_last_hash_backfill_ms"};
constexpr IntPreference kTitleBackfillKey{"vtb_last_title_backfill_ms"};
constexpr IntPreference kPathDedupeKey{"vtb_last_path_dedupe_ms"};
constexpr qsizetype kPathsPerLookup = 500;
constexpr db::Table kHashTables[] = {db::tables::libraryEpisodes, db::tables::libraryMovies};

// --- file hashes ------------------------------------------------------------

struct HashCandidate {
    qint64 id = 0;
    QString path;
    bool sizeMissing = false;
};

bool usableFingerprint(const QString& fingerprint)
{
    return !fingerprint.isEmpty() && !fingerprint.startsWith(QLatin1String("hash_error_"));
}

// Rows are read into records outside the coroutines: GCC 12 destroys some
// temporaries of a coroutine body twice (conditional expressions among them).
QString textOrEmpty(const Value& v)
{
    return v.isText() ? v.text() : QString();
}

std::optional<qint64> optionalInteger(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    return std::nullopt;
}

QList<HashCandidate> hashCandidatesOf(const db::QueryResult& r)
{
    QList<HashCandidate> out;
    out.reserve(qsizetype(r.rows.size()));
    for (const Values& row : r.rows) {
        HashCandidate c;
        c.id = row[0].integer();
        c.path = textOrEmpty(row[1]);
        c.sizeMissing = row[2].integer() != 0;
        out.append(std::move(c));
    }
    return out;
}

// Rows without a usable fingerprint, in id order; the others would be skipped anyway.
QCoro::Task<QList<HashCandidate>> hashCandidates(db::AppDatabase& database, db::Table table)
{
    const db::QueryResult r = co_await db::rowsWithoutFingerprint(database, table);
    QList<HashCandidate> out = hashCandidatesOf(r);
    co_return out;
}

std::optional<qint64> fileLengthNow(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

// The pool's work is started before the wait: GCC 12 destroys a capturing
// temporary inside an awaited expression twice.
QCoro::Task<qint64> fileLengthOf(QString path)
{
    std::function<std::optional<qint64>()> reading = [path] { return fileLengthNow(path); };
    const std::optional<qint64> length = co_await runInPool(std::move(reading));
    if (!length)
        throw std::runtime_error(("the length of " + path + " could not be read").toStdString());
    co_return *length;
}

// --- episode titles ---------------------------------------------------------

struct UntitledEpisode {
    qint64 id = 0;
    QString filePath;
    QString fileName;
    std::optional<qint64> seriesTvdbId;
    std::optional<qint64> season;
    std::optional<qint64> episode;

    bool hasEpisodeKey() const { return seriesTvdbId && season && episode; }
};

QList<UntitledEpisode> untitledEpisodesOf(const db::QueryResult& r)
{
    QList<UntitledEpisode> out;
    out.reserve(qsizetype(r.rows.size()));
    for (const Values& row : r.rows) {
        UntitledEpisode e;
        e.id = row[0].integer();
        e.filePath = textOrEmpty(row[1]);
        e.fileName = textOrEmpty(row[2]);
        e.seriesTvdbId = optionalInteger(row[3]);
        e.season = optionalInteger(row[4]);
        e.episode = optionalInteger(row[5]);
        out.append(std::move(e));
    }
    return out;
}

QCoro::Task<QList<UntitledEpisode>> selectEpisodesWithoutTitle(db::AppDatabase& database)
{
    const db::QueryResult r = co_await db::episodesWithoutTitle(database);
    QList<UntitledEpisode> out = untitledEpisodesOf(r);
    co_return out;
}

QString titleKey(qint64 series, qint64 season, qint64 episode)
{
    return QStringLiteral("%1:%2:%3").arg(series).arg(season).arg(episode);
}

// Trimmed non-empty names by title key; a later row of a key replaces an earlier one.
void addCachedTitles(QHash<QString, QString>& titles, qint64 series, const QList<db::CachedEpisode>& cached)
{
    for (const db::CachedEpisode& e : cached) {
        const QString name = e.name.value_or(QString()).trimmed();
        if (!name.isEmpty())
            titles.insert(titleKey(series, e.season, e.episode), name);
    }
}

QSet<quint32> loadTitleParseFailures(const PreferencesAccess* preferences, qint64 nowMs)
{
    if (!preferences)
        return {};
    return TitleParseFailures::load(*preferences, nowMs);
}

void saveTitleParseFailures(PreferencesAccess* preferences, const QSet<quint32>& failures, bool knewNone, qint64 nowMs)
{
    if (!preferences)
        return;
    std::optional<qint64> startedAt;
    if (knewNone)
        startedAt = nowMs;
    TitleParseFailures::save(*preferences, failures, startedAt, nowMs);
}

bool onlineMode(const PreferencesAccess* preferences)
{
    return !preferences || onlineModeOn(*preferences);
}

struct TitlePlan {
    QHash<qint64, QString> updates;  // row id -> title
    QSet<quint32> failures;
};

// Cached names first, then what the file name says; names that failed before
// are not parsed again. Pure, so it runs on a pool thread.
TitlePlan planEpisodeTitles(const QList<UntitledEpisode>& rows, const QHash<QString, QString>& titles,
                            const QSet<quint32>& known)
{
    TitlePlan plan;
    for (const UntitledEpisode& row : rows) {
        if (row.hasEpisodeKey()) {
            const auto it = titles.constFind(titleKey(*row.seriesTvdbId, *row.season, *row.episode));
            if (it != titles.constEnd()) {
                plan.updates.insert(row.id, *it);
                continue;
            }
        }
        const quint32 fp = titleParseFailureFingerprint(row.id, row.filePath, row.fileName);
        if (known.contains(fp)) {
            plan.failures.insert(fp);
            continue;
        }
        const bool tv = guessMediaKind(row.fileName, row.filePath) == QLatin1String("TV");
        const ParsedContext parsedName =
            parseMediaFileName(row.fileName, row.filePath, tv ? QStringLiteral("TV") : QStringLiteral("Movie"));
        const QString candidate = parsed::candidateTitle(parsedName).trimmed();
        if (!candidate.isEmpty())
            plan.updates.insert(row.id, candidate);
        else
            plan.failures.insert(fp);
    }
    return plan;
}

// One write batch, one transaction. A title stored meanwhile (by a match or a
// rename) stays.
QCoro::Task<> writeEpisodeTitles(db::AppDatabase& database, QHash<qint64, QString> updates)
{
    co_await db::fillEpisodeTitles(database, std::move(updates));
}

// --- duplicate paths --------------------------------------------------------

QCoro::Task<QStringList> selectDuplicatePaths(db::AppDatabase& database, db::Table table)
{
    const db::QueryResult r = co_await db::duplicatedPaths(database, table);
    QStringList out;
    out.reserve(qsizetype(r.rows.size()));
    for (const Values& row : r.rows)
        if (row[0].isText())
            out << row[0].text();
    co_return out;
}

QList<DuplicateRowSummary> duplicateRowsOf(const db::QueryResult& r)
{
    QList<DuplicateRowSummary> rows;
    rows.reserve(qsizetype(r.rows.size()));
    for (const Values& row : r.rows)
        rows.append({optionalInteger(row[0]), row[1].integer(), textOrEmpty(row[2])});
    return rows;
}

QCoro::Task<QList<qint64>> staleDuplicateIds(db::AppDatabase& database, db::Table table, QStringList paths)
{
    QList<qint64> ids;
    for (qsizetype start = 0; start < paths.size(); start += kPathsPerLookup) {
        const QStringList chunk = paths.mid(start, kPathsPerLookup);
        const db::QueryResult r = co_await db::rowsAtPaths(database, table, chunk);
        ids << pickStaleDuplicateIds(duplicateRowsOf(r));
    }
    co_return ids;
}

}  // namespace vtb_backfills_detail

using namespace vtb_backfills_detail;

// --- pure parts ---------------------------------------------------------------

QList<qint64> pickStaleDuplicateIds(const QList<DuplicateRowSummary>& rows)
{
    QHash<QString, QList<const DuplicateRowSummary*>> groups;
    QStringList order;
    for (const DuplicateRowSummary& row : rows) {
        auto it = groups.find(row.filePath);
        if (it == groups.end()) {
            order << row.filePath;
            it = groups.insert(row.filePath, {});
        }
        it->append(&row);
    }
    QList<qint64> stale;
    for (const QString& path : std::as_const(order)) {
        QList<const DuplicateRowSummary*> group = groups.value(path);
        if (group.size() < 2)
            continue;
        const auto newestFirst = [](const DuplicateRowSummary* a, const DuplicateRowSummary* b) {
            const qint64 ta = a->addedAt.value_or(std::numeric_limits<qint64>::min());
            const qint64 tb = b->addedAt.value_or(std::numeric_limits<qint64>::min());
            if (ta != tb)
                return ta > tb;
            return a->id > b->id;
        };
        std::sort(group.begin(), group.end(), newestFirst);
        for (qsizetype i = 1; i < group.size(); ++i)
            stale << group[i]->id;
    }
    return stale;
}

quint32 titleParseFailureFingerprint(qint64 id, const QString& filePath, const QString& fileName)
{
    quint32 h = 2166136261u;
    const auto mix = [&h](const QString& text) {
        for (const QChar c : text) {
            h ^= quint32(c.unicode());
            h *= 16777619u;
        }
    };
    const QString nul(QChar(u'\0'));
    mix(QString::number(id));
    mix(nul);
    mix(filePath);
    mix(nul);
    mix(fileName);
    return h;
}

namespace vtb_backfills_detail {

std::optional<Json> storedFailures(const PreferencesAccess& preferences)
{
    const std::optional<QString> text = kTitleParseFailuresKey.stored(preferences);
    if (!text)
        return std::nullopt;
    std::optional<Json> value = parseJson(*text);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

std::optional<qint64> storedAt(const Json& store)
{
    const auto it = store.find("at");
    if (it == store.end())
        return std::nullopt;
    return jsonInteger(*it);
}

}  // namespace vtb_backfills_detail

QSet<quint32> TitleParseFailures::load(const PreferencesAccess& preferences, qint64 nowMs)
{
    const std::optional<Json> store = storedFailures(preferences);
    if (!store)
        return {};
    const std::optional<qint64> at = storedAt(*store);
    if (!at || nowMs - *at > kTitleParseFailuresLifeMs)
        return {};
    const auto fp = store->find("fp");
    if (fp == store->end() || !fp->is_array())
        return {};
    QSet<quint32> out;
    for (const Json& v : *fp) {
        const std::optional<qint64> n = jsonInteger(v);
        if (!n || *n < 0 || *n > qint64(std::numeric_limits<quint32>::max()))
            return {};
        out.insert(quint32(*n));
    }
    return out;
}

void TitleParseFailures::save(PreferencesAccess& preferences, const QSet<quint32>& fingerprints,
                              std::optional<qint64> startedAt, qint64 nowMs)
{
    qint64 at = nowMs;
    if (startedAt) {
        at = *startedAt;
    } else if (const std::optional<Json> store = storedFailures(preferences)) {
        at = storedAt(*store).value_or(nowMs);
    }
    QList<quint32> sorted(fingerprints.cbegin(), fingerprints.cend());
    std::sort(sorted.begin(), sorted.end());
    Json fp = Json::array();
    for (quint32 f : sorted)
        fp.push_back(std::int64_t(f));
    Json store = Json::object();
    store["at"] = at;
    store["fp"] = std::move(fp);
    kTitleParseFailuresKey.storeLater(preferences, QString::fromUtf8(dumpJson(store, -1)));
}

// --- the controller's passes ----------------------------------------------------

qint64 VtbController::nowMs() const
{
    return (m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc()).toMSecsSinceEpoch();
}

bool VtbController::runOncePerDay(const IntPreference& key, bool force)
{
    return pel::runOncePerDay(m_services.preferences, key, force, nowMs());
}

void VtbController::holdBusy(bool hold)
{
    const bool was = busy();
    m_busy = std::max(0, m_busy + (hold ? 1 : -1));
    if (busy() != was)
        emit busyChanged(busy());
}

QCoro::Task<int> VtbController::maybeBackfillFileHashes()
{
    if (m_hashBackfillRunning)
        co_return 0;
    if (!runOncePerDay(kHashBackfillKey))
        co_return 0;
    m_hashBackfillRunning = true;
    const std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase& database = *m_services.database;
    int stamped = 0;
    try {
        for (const db::Table table : kHashTables) {
            const QList<HashCandidate> rows = co_await hashCandidates(database, table);
            if (!*alive)
                co_return stamped;
            for (const HashCandidate& row : rows) {
                const QString fingerprint = co_await fileFingerprint(row.path);
                if (!*alive)
                    co_return stamped;
                // Missing or unreadable: the row stays as it is and is tried again next time.
                if (!usableFingerprint(fingerprint))
                    continue;
                std::optional<qint64> length;
                if (row.sizeMissing) {
                    length = co_await fileLengthOf(row.path);
                    if (!*alive)
                        co_return stamped;
                }
                const qint64 written =
                    co_await db::stampFingerprint(database, table, row.id, row.path, fingerprint, length);
                if (!*alive)
                    co_return stamped;
                if (written > 0)
                    ++stamped;
            }
        }
        if (stamped > 0)
            logLine(QStringLiteral("maybeBackfillFileHashes"), QStringLiteral("stamped %1 rows").arg(stamped));
    } catch (...) {
        logLine(QStringLiteral("maybeBackfillFileHashes failed"), errorText(std::current_exception()));
    }
    if (*alive)
        m_hashBackfillRunning = false;
    co_return stamped;
}

QCoro::Task<int> VtbController::backfillEpisodeTitles()
{
    if (!runOncePerDay(kTitleBackfillKey))
        co_return 0;
    holdBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase& database = *m_services.database;
    PreferencesAccess* preferences = m_services.preferences;
    const std::function<QCoro::Task<bool>(qint64)> seedSeries = m_services.seedSeries;
    const qint64 now = nowMs();
    int updated = 0;
    std::exception_ptr failure;
    try {
        const QList<UntitledEpisode> rows = co_await selectEpisodesWithoutTitle(database);
        if (!*alive)
            co_return 0;
        QList<qint64> series;
        QSet<qint64> seen;
        for (const UntitledEpisode& row : rows)
            if (row.hasEpisodeKey() && !seen.contains(*row.seriesTvdbId)) {
                seen.insert(*row.seriesTvdbId);
                series << *row.seriesTvdbId;
            }

        int seeded = 0;
        const bool online = onlineMode(preferences);
        if (online && seedSeries) {
            for (qint64 id : std::as_const(series)) {
                const QList<db::CachedEpisode> cached = co_await getCachedEpisodes(database, id);
                if (!*alive)
                    co_return 0;
                if (!cached.isEmpty())
                    continue;
                std::optional<QString> seedError;
                try {
                    if (co_await seedSeries(id))
                        ++seeded;
                } catch (...) {
                    seedError = errorText(std::current_exception());
                }
                if (!*alive)
                    co_return 0;
                if (seedError)
                    logLine(QStringLiteral("backfillEpisodeTitles"),
                            QStringLiteral("seed tvdbId=%1 failed — %2").arg(id).arg(*seedError));
            }
        }

        QHash<QString, QString> titles;
        for (qint64 id : std::as_const(series)) {
            const QList<db::CachedEpisode> cached = co_await getCachedEpisodes(database, id);
            if (!*alive)
                co_return 0;
            addCachedTitles(titles, id, cached);
        }

        const QSet<quint32> known = loadTitleParseFailures(preferences, now);
        std::function<TitlePlan()> planning = [rows, titles, known] { return planEpisodeTitles(rows, titles, known); };
        const TitlePlan plan = co_await runInPool(std::move(planning));
        if (!*alive)
            co_return 0;
        if (!plan.updates.isEmpty()) {
            co_await writeEpisodeTitles(database, plan.updates);
            if (!*alive)
                co_return int(plan.updates.size());
        }
        saveTitleParseFailures(preferences, plan.failures, known.isEmpty(), now);
        updated = int(plan.updates.size());
        logLine(QStringLiteral("backfillEpisodeTitles"),
                QStringLiteral("updated %1 items (seeded %2 series from TVDB)").arg(updated).arg(seeded));
        if (updated > 0 && m_services.refreshStatsCache)
            m_services.refreshStatsCache();
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        holdBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return updated;
}

QCoro::Task<int> VtbController::dedupeDuplicatePaths()
{
    if (!runOncePerDay(kPathDedupeKey))
        co_return 0;
    const std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase& database = *m_services.database;
    try {
        const QStringList episodePaths = co_await selectDuplicatePaths(database, db::tables::libraryEpisodes);
        const QStringList moviePaths = co_await selectDuplicatePaths(database, db::tables::libraryMovies);
        if (episodePaths.isEmpty() && moviePaths.isEmpty())
            co_return 0;
        const QList<qint64> episodeIds =
            co_await staleDuplicateIds(database, db::tables::libraryEpisodes, episodePaths);
        const QList<qint64> movieIds = co_await staleDuplicateIds(database, db::tables::libraryMovies, moviePaths);
        if (!*alive)
            co_return 0;
        std::function<QCoro::Task<int>(db::AppDatabase&)> work = [episodeIds,
                                                                  movieIds](db::AppDatabase& tx) -> QCoro::Task<int> {
            co_await deleteEpisodeRowsByIds(tx, episodeIds);
            co_await deleteMoviesByIdBatched(tx, movieIds);
            co_return int(episodeIds.size() + movieIds.size());
        };
        const int removed = co_await database.transaction(std::move(work));
        if (!*alive)
            co_return removed;
        if (removed >= 1) {
            logLine(QStringLiteral("dedupeDuplicatePaths"), QStringLiteral("removed %1 stale rows").arg(removed));
            if (m_services.refreshStatsCache)
                m_services.refreshStatsCache();
        }
        co_return removed;
    } catch (...) {
        logLine(QStringLiteral("dedupeDuplicatePaths"),
                QStringLiteral("error — ") + errorText(std::current_exception()));
    }
    co_return 0;
}

}  // namespace pel
