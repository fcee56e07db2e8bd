// SPDX-License-Identifier: GPL-3.0-or-later
// The show phase: every show name without a series gets one, by a sibling
// that already has it or by a search whose candidates are checked against the
// seasons and episodes on disk.
#include "library/identify/LibraryIdentify.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "database/queries/IdentifyQueries.h"
#include "library/identify/ConfidencePass.h"
#include "library/metadata/CachedEpisodes.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/LocalizedNameLookup.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"

#include <QSet>
#include "library/identify/IdentifySupport.h"

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace show_identify_detail {

// Works through the unmatched show names page by page and settles each page before reading the
// next. identifyShows first sorts the names: some are not due yet, some take the series of a
// sibling, and the rest go to lookUpShow. A lookup searches, filters the results by name, ranks
// the remaining candidates against the local episodes and puts a match or a miss into the shared
// ShowPage. Once the page's lookups are over, one transaction stores matches and misses, and the
// misses are then routed on. This helper drops blanks so that names differing only in spacing
// compare equal.
QString showKeyNoBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

// A row without a season or episode number gets the series but stays "Unidentified", since it
// cannot be tied to one episode. Season 0 counts as a number here. Ranked matches use this rule
// too, not only siblings.
QString siblingStatusForRow(const db::LibraryEpisode& row)
{
    return row.season && row.episode ? QString::fromUtf8("Matched") : QString::fromUtf8("Unidentified");
}

QString showImageUrlOf(const Json& result)
{
    if (!result.is_object() || !result.contains("image_url"))
        return {};
    return jsonScalarText(result["image_url"]).trimmed();
}

// A show already matched under another folder, with the rows it lends its match to.
struct Sibling {
    QList<db::LibraryEpisode> rows;
    qint64 tvdbId = 0;
};

}  // namespace show_identify_detail

using namespace show_identify_detail;

// Results of one page of names. The lookups share it through a shared_ptr and only append to
// matches and misses; the maps are filled before the lookups start and read again when the misses
// are stored.
struct LibraryIdentify::ShowPage {
    struct Match {
        QList<db::LibraryEpisode> rows;
        QString imageUrl;
        QString showName;
        QString displayName;
        qint64 tvdbId = 0;
        // The highest aired season number found for the series, or 0 when it is not known.
        int seasons = 0;
        ConfidenceResult confidence;
    };
    QHash<QString, qint64> previousCounts;
    QHash<QString, std::optional<QString>> fingerprints;
    QList<Match> matches;
    QStringList misses;
};

// Turns search results into candidates whose name agrees with the show name, in result order. Only
// the first eight results are looked at, and those without a usable id or with a repeated one are
// skipped. A name that normalizes to nothing gives no candidates, because an empty key could equal
// another empty one.
QList<ShowCandidate> extractShowCandidates(const QString& showName, const JsonList& results, const QString& language,
                                           bool preferOriginalTitles)
{
    QList<ShowCandidate> out;
    const QString key = showKeyNoBlanks(normalizeTitleForMatching(showName));
    if (key.isEmpty())
        return out;
    QSet<qint64> seen;
    for (qsizetype i = 0; i < results.size() && i < 8; ++i) {
        const Json& result = results[i];
        const std::optional<qint64> id = jsonIdOf(result, {"tvdb_id", "id"});
        if (!id || *id == 0 || seen.contains(*id))
            continue;
        seen.insert(*id);
        const QStringList names = collectCandidateNames(result);
        QString matched;
        NameAgreement agreement = NameAgreement::exact;
        for (const QString& n : names) {
            if (showKeyNoBlanks(normalizeTitleForMatching(n)) == key) {
                matched = n;
                break;
            }
        }
        // The looser comparison runs only after all names of the result have failed the exact one,
        // so an exact alias later in the list still wins.
        if (matched.isEmpty()) {
            agreement = NameAgreement::dressed;
            for (const QString& n : names) {
                if (titlesEquivalent(n, showName)) {
                    matched = n;
                    break;
                }
            }
        }
        if (matched.isEmpty())
            continue;
        QString display = chooseDisplayTitle(result, language, preferOriginalTitles, matched);
        if (display.isEmpty())
            display = matched;
        if (display.isEmpty())
            display = showName;
        out.append(ShowCandidate{agreement, showImageUrlOf(result), display, *id});
    }
    return out;
}

// Gives the first file name among the show's unmatched rows, or nullopt when there is none.
// identifyShows compares it with the stored one to see whether the files have changed.
QCoro::Task<std::optional<QString>> LibraryIdentify::showFingerprint(QString showName)
{
    const db::QueryResult r = co_await db::unmatchedShowFirstFileName(*m_setup.database, showName);
    if (r.rows.empty())
        co_return std::nullopt;
    co_return r.rows.front().front().text();
}

// Second chance for a name that extractShowCandidates found no candidate for. It tries an exact
// pick among the same results, then, only for names with a non-Latin letter, a lookup of localized
// names that fetches series records. Either way the candidate is rated as an exact name.
QCoro::Task<std::optional<ShowCandidate>> LibraryIdentify::fallbackShowCandidate(QString showName, JsonList results)
{
    MetadataProxyClient& client = *m_setup.client;
    const Json answers = jsonArrayOf(results);
    if (const auto pick = pickExactNameCandidate(showName, answers, client.language(), client.preferOriginalTitles()))
        co_return ShowCandidate{NameAgreement::exact, pick->imageUrl, pick->title, pick->tvdbId};
    if (!hasNonLatinLetter(showName))
        co_return std::nullopt;
    const int count = int(results.size());
    // Gives 100 or 0, nothing between. Equal normalized titles score 100; mere equivalence does so
    // only when the search returned a single result, as there is then no rival to confuse it with.
    LocalizedNameScorer scorer = [count](const QString& title, const QString& name) {
        const QString a = normalizeTitleForMatching(title);
        if (!a.isEmpty() && a == normalizeTitleForMatching(name))
            return 100;
        if (count == 1 && titlesEquivalent(title, name))
            return 100;
        return 0;
    };
    MetadataProxyClient* c = &client;
    LocalizedDetailsFetch fetch = [c](int id, const QString& language) -> QCoro::Task<std::optional<Json>> {
        const std::optional<QString> wanted = language;
        auto awaitedValue = co_await c->getSeries(id, wanted);
        co_return awaitedValue;
    };
    const std::optional<LocalizedHit> hit = co_await localizedNameLookup(showName, answers, scorer, fetch, 100);
    if (!hit)
        co_return std::nullopt;
    co_return ShowCandidate{NameAgreement::exact, showImageUrlOf(hit->result),
                            candidateDisplayTitle(hit->result, hit->localizedName, showName, client.language(),
                                                  client.preferOriginalTitles()),
                            hit->tvdbId};
}

// Gathers evidence for the candidates and lets rankSeriesCandidates choose. Local rows supply
// numbers, titles and estimated runtimes; the client supplies season numbers and episode lists. A
// failed fetch is logged and only weakens the evidence, so ranking still takes place.
QCoro::Task<std::optional<RankedSeriesMatch>> LibraryIdentify::prepareShowRanking(QList<db::LibraryEpisode> rows,
                                                                                  QList<ShowCandidate> candidates,
                                                                                  int resultCount)
{
    MetadataProxyClient& client = *m_setup.client;
    QList<LocalEpisodeFacts> facts;
    QList<int> localSeasons;
    int highestLocal = 0;
    for (const db::LibraryEpisode& r : rows) {
        // Specials in season 0 and unnumbered files say nothing about how many seasons a show must
        // have, so they are left out.
        if (!r.season || !r.episode || *r.season < 1 || *r.episode < 1)
            continue;
        facts.append(LocalEpisodeFacts{int(*r.season), int(*r.episode), r.episodeTitle,
                                       runtimeMinutesFromSize(r.bitrateKbps, r.fileSize)});
        highestLocal = std::max(highestLocal, int(*r.season));
        if (!localSeasons.contains(int(*r.season)))
            localSeasons << int(*r.season);
    }

    // Records are fetched only until four candidates are kept: the ones after
    // would be cut anyway.
    QHash<qint64, int> highestAired;
    QList<ShowCandidate> kept;
    for (const ShowCandidate& c : candidates) {
        int aired = 0;
        try {
            const std::optional<QString> language = client.language();
            const std::optional<Json> record = co_await client.getSeries(c.tvdbId, language);
            if (record) {
                const QList<qint64> seasons = officialSeasonNumbers(*record);
                // The last entry is taken as the highest season, which relies on the list being in
                // ascending order.
                aired = seasons.isEmpty() ? 0 : int(seasons.last());
            }
        } catch (...) {
            logLine(QString::fromUtf8("identify"), QString::fromUtf8("series %1 record skipped: %2")
                                                       .arg(c.tvdbId)
                                                       .arg(errorText(std::current_exception())));
        }
        highestAired.insert(c.tvdbId, aired);
        // A series with fewer seasons than the disk is ruled out: files up to season 5 exclude one
        // that ends at 3. An unknown count, 0, does not exclude a candidate.
        if (!(aired > 0 && aired < highestLocal))
            kept << c;
        if (kept.size() >= 4)
            break;
    }
    // If the season test ruled out everything, the first four candidates are ranked after all.
    if (kept.isEmpty())
        kept = candidates.mid(0, 4);

    QHash<QString, JsonList> batch;
    if (!facts.isEmpty()) {
        QList<QPair<qint64, qint64>> pairs;
        // The request takes season first and series second, while the answer is looked up below
        // under series:season, such as 81189:2.
        for (const ShowCandidate& c : kept)
            for (int season : localSeasons)
                pairs.append({qint64(season), c.tvdbId});
        try {
            batch = co_await client.getSeasonsBatch(pairs);
        } catch (...) {
            logLine(QString::fromUtf8("identify"),
                    QString::fromUtf8("episode lists skipped: %1").arg(errorText(std::current_exception())));
        }
    }
    QList<SeriesCandidate> ranked;
    for (const ShowCandidate& c : kept) {
        SeriesCandidate sc;
        sc.tvdbId = int(c.tvdbId);
        sc.nameAgreement = c.nameAgreement;
        sc.seasonCount = highestAired.value(c.tvdbId, 0);
        for (int season : localSeasons) {
            const JsonList entries = batch.value(QString::fromUtf8("%1:%2").arg(c.tvdbId).arg(season));
            for (const Json& e : entries) {
                if (!e.is_object() || !e.contains("episode_number") || !e["episode_number"].is_number_integer())
                    continue;
                AiredEpisode aired;
                if (e.contains("name") && e["name"].is_string())
                    aired.name = QString::fromStdString(e["name"].get<std::string>());
                if (e.contains("runtime") && e["runtime"].is_number())
                    aired.runtime = int(e["runtime"].get<double>());
                sc.airedEpisodes.insert({season, int(e["episode_number"].get<qint64>())}, aired);
            }
        }
        ranked << sc;
    }
    co_return rankSeriesCandidates(ranked, facts, resultCount);
}

// Handles one name and leaves a single match or miss in the page, except when the search itself
// failed. The total grows by one only after the search has returned. The unmatched rows are read
// after the search, just before the ranking needs them.
QCoro::Task<> LibraryIdentify::lookUpShow(std::shared_ptr<ShowPage> page, QString name)
{
    MetadataProxyClient& client = *m_setup.client;
    const JsonList results = co_await client.searchSeries(name);
    addTotal(1);
    if (results.isEmpty()) {
        // An empty answer can mean a failed search. That is shown as an error and not stored as a
        // miss, so no attempt is recorded against the name.
        const std::optional<QString> failure =
            client.searchErrorFor(QString::fromUtf8("ss:") + name.toLower().trimmed());
        if (failure)
            setError(lookupFailureText(*failure));
        else
            page->misses << name;
        co_return;
    }
    QList<ShowCandidate> candidates =
        extractShowCandidates(name, results, client.language(), client.preferOriginalTitles());
    if (candidates.isEmpty()) {
        const std::optional<ShowCandidate> fallback = co_await fallbackShowCandidate(name, results);
        if (fallback)
            candidates << *fallback;
    }
    if (candidates.isEmpty()) {
        page->misses << name;
        co_return;
    }
    const QList<db::LibraryEpisode> rows = co_await db::unmatchedEpisodesOfShow(*m_setup.database, name);
    const std::optional<RankedSeriesMatch> ranked = co_await prepareShowRanking(rows, candidates, int(results.size()));
    if (!ranked) {
        page->misses << name;
        co_return;
    }
    // The episode lists the ranking fetched name the matched episodes.
    EpisodeNames titles;
    for (auto it = ranked->best.airedEpisodes.cbegin(); it != ranked->best.airedEpisodes.cend(); ++it)
        if (const QString title = it->name.value_or(QString()).trimmed(); !title.isEmpty())
            titles.insert(it.key(), title);
    QList<db::LibraryEpisode> titled = rows;
    takeEpisodeTitles(titled, titles);
    // The ranking result carries no picture or display name, so the winner is found again among
    // the candidates by its id.
    for (const ShowCandidate& c : candidates) {
        if (c.tvdbId != ranked->best.tvdbId)
            continue;
        page->matches.append(ShowPage::Match{titled, c.imageUrl, name, c.displayName, c.tvdbId,
                                             ranked->best.seasonCount.value_or(0), ranked->result});
        co_return;
    }
    page->misses << name;
}

QCoro::Task<> LibraryIdentify::identifyShows()
{
    db::AppDatabase& database = *m_setup.database;
    // This copy keeps the flag readable after a suspension even if the object is gone by then; it
    // has to be tested before members are used again.
    const std::shared_ptr<bool> alive = m_alive;
    const QDateTime phaseStart = now();
    const QHash<QString, db::IdentifyAttempt> attempts = co_await storedAttempts(QString::fromUtf8("show"));

    QString cursor;
    while (!m_cancelRequested) {
        co_await giveWayAtTheGate();
        if (!*alive || m_cancelRequested)
            co_return;
        const db::QueryResult pageRows = co_await db::unmatchedShowNamesAfter(database, cursor, kPageSize);
        if (pageRows.rows.empty())
            break;
        QStringList names;
        for (const db::Values& row : pageRows.rows)
            if (!row[0].text().trimmed().isEmpty())
                names << row[0].text();
        if (names.isEmpty())
            break;
        // The next page starts after this name. Moving on by name, not by offset, keeps the loop
        // advancing even though matched names drop out of the query and missed ones may stay.
        cursor = names.last();

        auto page = std::make_shared<ShowPage>();
        QStringList lookups;
        QList<Sibling> siblings;
        for (const QString& name : names) {
            const auto attempt = attempts.constFind(name);
            std::optional<QString> fingerprint;
            // Needed because an empty fingerprint is also a valid answer; it saves asking the
            // database twice.
            bool fingerprintKnown = false;
            qint64 previous = 0;
            if (attempt != attempts.constEnd()) {
                if (attempt->fileName) {
                    fingerprint = co_await showFingerprint(name);
                    fingerprintKnown = true;
                }
                // With the same first file, or none to compare, the old attempt still holds: the
                // name waits until its due time, then goes on from the old count. If a.mkv was
                // stored and b.mkv is now first, the wait is ignored and the count restarts at 0.
                if (!attempt->fileName || !fingerprint || *fingerprint == *attempt->fileName) {
                    if (attempt->nextDueAt && *attempt->nextDueAt > phaseStart)
                        continue;
                    previous = attempt->attemptCount;
                }
            }
            const db::QueryResult sibling = co_await db::matchedSeriesOfShow(database, name);
            if (!sibling.rows.empty()) {
                Sibling found;
                found.tvdbId = sibling.rows.front().front().integer();
                const QList<db::LibraryEpisode> unmatched = co_await db::unmatchedEpisodesOfShow(database, name);
                found.rows = co_await withCachedEpisodeTitles(database, found.tvdbId, unmatched);
                siblings.append(found);
                continue;
            }
            if (!fingerprintKnown)
                fingerprint = co_await showFingerprint(name);
            lookups << name;
            page->previousCounts.insert(name, previous);
            page->fingerprints.insert(name, fingerprint);
        }
        // Stored before the lookups start, so these matches do not depend on how the searches go.
        if (!siblings.isEmpty()) {
            std::function<QCoro::Task<>(db::AppDatabase&)> write = [siblings](db::AppDatabase& tx) -> QCoro::Task<> {
                for (const Sibling& s : siblings) {
                    for (db::LibraryEpisode row : s.rows) {
                        row.seriesTvdbId = s.tvdbId;
                        row.matchStatus = siblingStatusForRow(row);
                        co_await tx.upsertLibraryEpisode(row);
                    }
                }
            };
            co_await database.transaction(write);
        }

        // The closure holds its own share of the page and a copy of the names, so both stay valid
        // while lookups are suspended.
        std::function<QCoro::Task<>(int)> lookup = [this, page, lookups](int i) -> QCoro::Task<> {
            co_await lookUpShow(page, lookups[i]);
        };
        co_await runIdentifyLookups(int(lookups.size()), lookup, lookupControl());
        // Only the flag is tested, not a cancel, so results of lookups that finished before a
        // cancel are still stored below.
        if (!*alive)
            co_return;

        QStringList routing;
        if (!page->matches.isEmpty() || !page->misses.isEmpty()) {
            const QDateTime attemptTime = phaseStart;
            // One transaction covers the page, so a match and its series row, or a miss and its
            // attempt record, are stored together or not at all. Confidence follows once the
            // matched rows have their series.
            std::function<QCoro::Task<>(db::AppDatabase&)> write = [page,
                                                                    attemptTime](db::AppDatabase& tx) -> QCoro::Task<> {
                for (const ShowPage::Match& m : page->matches) {
                    db::CachedSeriesRow series;
                    series.tvdbId = m.tvdbId;
                    series.name = m.displayName;
                    series.posterUrl = m.imageUrl;
                    series.totalSeasons = m.seasons;
                    co_await tx.upsertCachedSeries(series);
                    for (db::LibraryEpisode row : m.rows) {
                        row.seriesTvdbId = m.tvdbId;
                        row.matchStatus = siblingStatusForRow(row);
                        co_await tx.upsertLibraryEpisode(row);
                    }
                }
                for (const ShowPage::Match& m : page->matches)
                    co_await MatchConfidenceScorer::writeShowConfidence(tx, m.showName, m.confidence);
                for (const QString& name : page->misses) {
                    const std::optional<QString> fingerprint = page->fingerprints.value(name);
                    const qint64 previous = page->previousCounts.value(name);
                    co_await recordIdentifyAttempt(tx, QString::fromUtf8("show"), name, fingerprint, attemptTime,
                                                   previous);
                    const QString status = missStatusForShowName(name);
                    co_await db::markShowMissed(tx, status, name);
                }
            };
            co_await database.transaction(write);
            routing = page->misses;
        }
        if (!page->matches.isEmpty())
            addDone(int(page->matches.size()));
        // Runs after the transaction, when the misses already carry their status.
        if (!routing.isEmpty()) {
            const QList<qint64> noFilms;
            co_await routeUnmatchedGuarded(database, m_homeVideos, routing, noFilms);
        }
        if (!*alive)
            co_return;
        co_await pause(std::chrono::milliseconds(50));
    }
}

}  // namespace pel
