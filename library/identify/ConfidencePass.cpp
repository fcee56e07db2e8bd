// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/identify/ConfidencePass.h"

#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/text/TitleText.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/queries/IdentifyQueries.h"
#include "database/schema/RecordSupport.h"
#include "database/services/FetchedSeriesIds.h"
#include "library/metadata/SeriesMetadataCache.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include "library/identify/IdentifySupport.h"
#include "library/identify/LibraryIdentify.h"

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace confidence_pass_detail {

std::optional<double> confidenceMedian(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::optional<int> fileYearOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int y = text->trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(y) : std::nullopt;
}

db::Value noteValue(const std::optional<QString>& text)
{
    return text ? db::Value(*text) : db::Value(nullptr);
}

bool confidenceOnlineMode(const PreferencesAccess& preferences)
{
    return onlineModeOn(preferences);
}

// A show to score and whether its match had a close runner-up.
struct ShowEntry {
    qint64 seriesId = 0;
    bool runnerUp = false;
};

}  // namespace confidence_pass_detail

using namespace confidence_pass_detail;

std::optional<double> localRuntimeOf(std::optional<qint64> bitrateKbps, std::optional<qint64> fileSize)
{
    if (!bitrateKbps || !fileSize || *bitrateKbps < 1 || *fileSize < 1)
        return std::nullopt;
    return double(*fileSize) * 8.0 / (double(*bitrateKbps) * 1000.0) / 60.0;
}

QCoro::Task<ConfidenceResult> MatchConfidenceScorer::scoreShow(QString showName, qint64 seriesTvdbId)
{
    const std::optional<db::CachedSeriesRow> series = co_await m_database.cachedSeriesByTvdbId(seriesTvdbId);
    const QList<db::CachedEpisode> cached = co_await getCachedEpisodes(m_database, seriesTvdbId);
    const QList<db::LibraryEpisode> rows = co_await db::episodesOfShow(m_database, showName);

    QSet<EpisodePair> airedPairs;
    QSet<QString> cachedNames;
    QList<double> cachedRuntimes;
    for (const db::CachedEpisode& e : cached) {
        airedPairs.insert({int(e.season), int(e.episode)});
        if (e.name) {
            const QString reduced = collapseWhitespace(*e.name);
            if (!reduced.isEmpty())
                cachedNames.insert(reduced);
        }
        if (e.runtime && *e.runtime >= 1)
            cachedRuntimes << double(*e.runtime);
    }
    std::optional<int> expectedRuntime;
    if (const auto m = confidenceMedian(cachedRuntimes))
        expectedRuntime = int(roundHalfAway(*m));

    QSet<int> localSeasons;
    QSet<EpisodePair> localPairs;
    QList<double> localRuntimes;
    int titled = 0;
    int titleMatches = 0;
    for (const db::LibraryEpisode& r : rows) {
        if (r.season)
            localSeasons.insert(int(*r.season));
        if (r.season && r.episode)
            localPairs.insert({int(*r.season), int(*r.episode)});
        if (const auto rt = localRuntimeOf(r.bitrateKbps, r.fileSize))
            localRuntimes << *rt;
        const QString reduced = r.episodeTitle ? collapseWhitespace(*r.episodeTitle) : QString();
        if (!reduced.isEmpty()) {
            ++titled;
            if (cachedNames.contains(reduced))
                ++titleMatches;
        }
    }
    std::optional<int> seasonsAired;
    if (series)
        seasonsAired = int(series->totalSeasons);
    co_return showConfidence(airedPairs, localPairs, localSeasons, confidenceMedian(localRuntimes),
                             NameAgreement::dressed, 1, expectedRuntime, titleMatches, titled, seasonsAired);
}

ConfidenceResult MatchConfidenceScorer::scoreFilm(const db::LibraryMovie& row, NameAgreement nameAgreement,
                                                  int resultCount, std::optional<int> matchYear)
{
    std::optional<int> expected;
    if (row.runtimeMinutes)
        expected = int(*row.runtimeMinutes);
    return filmConfidence(localRuntimeOf(row.bitrateKbps, row.fileSize), fileYearOf(row.year), nameAgreement,
                          resultCount, matchYear, expected);
}

QCoro::Task<> MatchConfidenceScorer::writeShowConfidence(db::AppDatabase& database, QString showName,
                                                         ConfidenceResult result)
{
    db::Value confidence(nullptr);
    db::Value note(nullptr);
    if (result.evidenceCount > 0) {
        confidence = db::Value(qint64(result.confidence));
        note = noteValue(unsureNote(result));
    }
    co_await db::writeShowMatchConfidence(database, confidence, note, showName);
}

QCoro::Task<> MatchConfidenceScorer::writeFilmConfidence(db::AppDatabase& database, qint64 movieId,
                                                         ConfidenceResult result)
{
    const qint64 confidence = qint64(result.confidence);
    const db::Value note = noteValue(unsureNote(result));
    co_await db::writeFilmMatchConfidence(database, confidence, note, movieId);
}

MatchConfidence::MatchConfidence(db::AppDatabase& database, PreferencesAccess& preferences, Fetcher fetcher)
    : m_database(database), m_preferences(preferences), m_fetcher(std::move(fetcher)), m_scorer(database)
{}

QCoro::Task<bool> MatchConfidence::hasNoCachedEpisodes(qint64 seriesTvdbId)
{
    const db::QueryResult r = co_await db::cachedEpisodeCountOf(m_database, seriesTvdbId);
    co_return r.rows.empty() || r.rows.front().front().integer() == 0;
}

QCoro::Task<ConfidencePassCounts> MatchConfidence::scoreLibrary(std::function<void(const QString&)> onShow,
                                                                std::function<bool()> shouldStop)
{
    ConfidencePassCounts counts;
    const bool rescoreShows = kShowScorerVersionKey.stored(m_preferences).value_or(1) < kCurrentScorerVersion;
    const bool rescoreFilms = kMovieScorerVersionKey.stored(m_preferences).value_or(1) < kCurrentScorerVersion;
    QList<QString> order;
    QHash<QString, ShowEntry> shows;
    {
        const bool onlyUnscored = !rescoreShows;
        const db::QueryResult r = co_await db::showsToScore(m_database, onlyUnscored);
        for (const db::Values& row : r.rows) {
            const QString name = row[0].text();
            auto it = shows.find(name);
            if (it == shows.end()) {
                order << name;
                it = shows.insert(name, {});
            }
            it->seriesId = row[1].integer();
            if (!row[2].isNull() && row[2].text().contains(kRunnerUpReason))
                it->runnerUp = true;
        }
    }

    bool showsStopped = false;
    auto& tried = db::fetchedSeriesIds();
    for (const QString& name : order) {
        if (shouldStop && shouldStop()) {
            showsStopped = true;
            break;
        }
        if (onShow)
            onShow(name);
        const ShowEntry entry = shows.value(name);
        bool fetchNow = m_fetcher && counts.fetched < kFetchesPerPass && !tried.contains(entry.seriesId);
        if (fetchNow)
            fetchNow = co_await hasNoCachedEpisodes(entry.seriesId);
        if (fetchNow) {
            tried.insert(entry.seriesId);
            bool ok = false;
            try {
                ok = co_await m_fetcher(entry.seriesId);
            } catch (...) {
                logTagged(QString::fromUtf8("MatchConfidence"), QString::fromUtf8("series %1 fetch failed: %2")
                                                                    .arg(entry.seriesId)
                                                                    .arg(errorText(std::current_exception())));
            }
            if (ok)
                ++counts.fetched;
        }
        ConfidenceResult result = co_await m_scorer.scoreShow(name, entry.seriesId);
        if (entry.runnerUp && result.confidence >= 60) {
            QStringList reasons{kRunnerUpReason};
            reasons += result.reasons;
            result = ConfidenceResult{59, result.evidenceCount, reasons};
        }
        co_await MatchConfidenceScorer::writeShowConfidence(m_database, name, result);
        ++counts.showsScored;
    }
    const qint64 current = kCurrentScorerVersion;
    if (!showsStopped && rescoreShows)
        co_await kShowScorerVersionKey.store(m_preferences, current);

    const bool onlyUnscoredFilms = !rescoreFilms;
    const QList<db::LibraryMovie> films = co_await db::filmsToScore(m_database, onlyUnscoredFilms);
    bool filmsStopped = false;
    for (const db::LibraryMovie& row : films) {
        if (shouldStop && shouldStop()) {
            filmsStopped = true;
            break;
        }
        // The year in the file's name is weighed against the year held for the film; without it an exact title
        // and year could never reach a sure score.
        db::LibraryMovie named = row;
        const std::optional<int> nameYear = filmTitleAndYear(row).second;
        named.year = nameYear ? std::optional<QString>(QString::number(*nameYear)) : std::nullopt;
        const ConfidenceResult result =
            MatchConfidenceScorer::scoreFilm(named, NameAgreement::dressed, 1, fileYearOf(row.year));
        if (result.evidenceCount < 1) {
            if (!row.matchConfidence)
                continue;
            co_await db::clearFilmMatchConfidence(m_database, row.id);
        } else {
            co_await MatchConfidenceScorer::writeFilmConfidence(m_database, row.id, result);
        }
        ++counts.filmsScored;
    }
    if (!filmsStopped && rescoreFilms)
        co_await kMovieScorerVersionKey.store(m_preferences, current);
    co_return counts;
}

QCoro::Task<int> runMatchConfidenceBackfill(MatchConfidenceServices services,
                                            std::function<void(const QString&)> onShow,
                                            std::function<bool()> shouldStop)
{
    try {
        MatchConfidence::Fetcher fetcher;
        SeriesMetadataCache* cache = services.seriesCache;
        if (cache && confidenceOnlineMode(*services.preferences))
            fetcher = [cache](qint64 id) -> QCoro::Task<bool> {
                const bool seeded = co_await cache->seedSeries(id);
                co_return seeded;
            };
        MatchConfidence pass(*services.database, *services.preferences, std::move(fetcher));
        const ConfidencePassCounts c = co_await pass.scoreLibrary(std::move(onShow), std::move(shouldStop));
        const int sum = c.showsScored + c.filmsScored;
        if (sum > 0)
            logTagged(QString::fromUtf8("MatchConfidence"),
                      QString::fromUtf8("scored %1 show(s), %2 film(s); fetched %3 episode list(s)")
                          .arg(c.showsScored)
                          .arg(c.filmsScored)
                          .arg(c.fetched));
        co_return sum;
    } catch (...) {
        logTagged(QString::fromUtf8("MatchConfidence"),
                  QString::fromUtf8("backfill failed: %1").arg(errorText(std::current_exception())));
        co_return 0;
    }
}

}  // namespace pel
