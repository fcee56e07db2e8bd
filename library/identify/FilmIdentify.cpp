// SPDX-License-Identifier: GPL-3.0-or-later
// The film phase: every film row without a record is searched with a short
// ladder of queries and taken only by an exact name, a localized name in the
// title's own script, or (for shortened queries) a close name whose runtime
// agrees with the file.
#include "library/identify/LibraryIdentify.h"

#include "core/work/BackgroundJobGate.h"
#include "database/queries/IdentifyQueries.h"
#include "library/identify/ConfidencePass.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/CandidateRanking.h"
#include "library/parse/FilmPickers.h"
#include "library/parse/LocalizedNameLookup.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"

#include <QRegularExpression>
#include "library/identify/IdentifySupport.h"

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace film_identify_detail {

// Goes through the unmatched films page by page in order of id and stores what the metadata
// service finds for them. identifyFilms picks the rows that are due and hands each to lookUpFilm,
// which derives a title, a year and a runtime from the row and lets findFilm send the queries and
// pickFilm judge the answers. The outcomes gather in a FilmPage shared by the page's lookups.
// After the lookups, one transaction writes matches, confidences and misses, and only then are the
// misses offered to home-video routing.
std::optional<int> filmResultYear(const Json& result)
{
    if (!result.is_object() || !result.contains("year"))
        return std::nullopt;
    const std::optional<qint64> y = jsonIntegerOrDigits(result["year"]);
    return y ? std::optional<int>(int(*y)) : std::nullopt;
}

// One rung of the query ladder. Results of a shortened query may also be accepted by a close name,
// while results of the others need pickFilm to agree.
struct FilmQueryEntry {
    bool withYear = false;
    QString query;
    bool shortened = false;
};

// The main name of the search result with the chosen id.
QString chosenFilmName(const Json& results, int tvdbId)
{
    if (!results.is_array())
        return QString();
    for (const Json& result : results) {
        const std::optional<qint64> id = jsonIdOf(result, {"tvdb_id", "id"});
        if (id && *id == tvdbId)
            return jsonPrimaryName(result);
    }
    // An empty name tells the write step to keep the title the row already has.
    return QString();
}

}  // namespace film_identify_detail

using namespace film_identify_detail;

// Held through a shared pointer by the lookups and by the write step. lookUpFilm puts a row in
// matches or in misses; a row whose search failed goes in neither, so nothing is written for it.
struct LibraryIdentify::FilmPage {
    struct Match {
        db::LibraryMovie row;
        FilmChoice choice;
        QString overview;
        QString name;  // the service's title of the film; empty: keep the row's
        int resultCount = 1;
        std::optional<int> matchYear;
        std::optional<int> runtime;
        bool chosenByRuntime = false;
    };
    // Earlier attempts by file path, 0 for a file without a usable attempt record. A miss passes
    // its number on when the new attempt is recorded.
    QHash<QString, qint64> previousCounts;
    QList<Match> matches;
    QList<db::LibraryMovie> misses;
};

// Tries the three spellings of the key in order. A value that is zero, negative or unreadable does
// not end the search: "runtime" 0 with "runtime_minutes" "118" gives 118.
std::optional<int> filmRuntimeMinutes(const std::optional<Json>& record)
{
    if (!record || !record->is_object())
        return std::nullopt;
    for (const char* key : {"runtime", "runtime_minutes", "runtimeMinutes"}) {
        if (!record->contains(key))
            continue;
        const Json& v = (*record)[key];
        std::optional<qint64> minutes;
        if (v.is_number()) {
            // The fraction is cut off, not rounded: 97.8 becomes 97.
            minutes = qint64(v.get<double>());
        } else {
            bool ok = false;
            const qint64 n = jsonScalarText(v).trimmed().toLongLong(&ok, 10);
            if (ok)
                minutes = n;
        }
        if (minutes && *minutes > 0)
            return int(*minutes);
    }
    return std::nullopt;
}

// Title and year come from the same source. When the file name yields a title, the row's own year
// is not consulted, even if the name has none.
std::pair<QString, std::optional<int>> filmTitleAndYear(const db::LibraryMovie& row)
{
    const ParsedContext parsed = parseMediaFileName(row.fileName, row.filePath, QString::fromUtf8("Movie"));
    const QString parsedTitle = parsed.value(QString::fromUtf8("showName")).toString().trimmed();
    QString title;
    QString yearText;
    if (!parsedTitle.isEmpty()) {
        title = parsedTitle;
        yearText = parsed.value(QString::fromUtf8("year")).toString();
    } else {
        static const QRegularExpression runs(QString::fromUtf8("[._]+"));
        // Each run of dots and underscores becomes a single space, so "The._Third.Man" turns into
        // "The Third Man".
        title = row.title.value_or(QString()).replace(runs, QString::fromUtf8(" ")).trimmed();
        yearText = row.year.value_or(QString());
    }
    bool ok = false;
    // Empty or non-numeric text fails the conversion and leaves the year unknown.
    const int year = yearText.toInt(&ok, 10);
    return {title, ok ? std::optional<int>(year) : std::nullopt};
}

// An exact pick needs no further request. The localized lookup, which fetches film details, is
// kept for titles with a non-Latin letter.
QCoro::Task<std::optional<FilmChoice>> LibraryIdentify::pickFilm(QString title, std::optional<int> year,
                                                                 JsonList results)
{
    if (auto exact = pickExactFilm(title, year, jsonArrayOf(results)))
        co_return exact;
    if (!hasNonLatinLetter(title))
        co_return std::nullopt;
    JsonList candidates;
    for (const Json& r : results) {
        const std::optional<int> y = filmResultYear(r);
        // One year of difference is tolerated, and a missing year on either side excludes nothing.
        // For 1999, results from 1998 to 2000 and undated ones stay, and 2001 is dropped.
        if (!year || !y || std::abs(*y - *year) <= 1)
            candidates << r;
    }
    const int count = int(candidates.size());
    // All or nothing: the lookup below asks for 100, so a score of 0 can never win. The looser
    // titlesEquivalent test counts only when a single candidate is left after the year filter,
    // since there is then no rival to confuse it with.
    LocalizedNameScorer scorer = [count](const QString& t, const QString& name) {
        const QString a = normalizeTitleForMatching(t);
        // Without the empty test, two titles that normalize to nothing would count as equal.
        if (!a.isEmpty() && a == normalizeTitleForMatching(name))
            return 100;
        if (count == 1 && titlesEquivalent(t, name))
            return 100;
        return 0;
    };
    MetadataProxyClient* c = m_setup.client;
    LocalizedDetailsFetch fetch = [c](int id, const QString& language) -> QCoro::Task<std::optional<Json>> {
        const std::optional<QString> wanted = language;
        auto awaitedValue = co_await c->getMovie(id, wanted);
        co_return awaitedValue;
    };
    const std::optional<LocalizedHit> hit =
        co_await localizedNameLookup(title, jsonArrayOf(candidates), scorer, fetch, 100);
    if (!hit)
        co_return std::nullopt;
    QString image;
    if (hit->result.is_object() && hit->result.contains("image_url"))
        image = jsonScalarText(hit->result["image_url"]).trimmed();
    // An empty image is allowed; the write step then keeps the row's poster.
    co_return FilmChoice{image, hit->tvdbId};
}

// Builds the whole ladder first, then sends one query after another until a rung settles the
// matter: the title and its spelling variants, the title with its year, truncated titles, and
// titles with parts omitted.
QCoro::Task<FilmLookup> LibraryIdentify::findFilm(QString title, std::optional<int> year, std::optional<double> runtime)
{
    FilmLookup lookup;
    if (title.isEmpty())
        co_return lookup;
    MetadataProxyClient& client = *m_setup.client;

    QList<FilmQueryEntry> entries;
    QStringList firstGroup{title};
    for (const QString& v : searchVariantsBySpelling(title))
        if (!firstGroup.contains(v))
            firstGroup << v;
    for (const QString& q : firstGroup)
        entries.append({false, q, false});
    if (year)
        entries.append({true, title, false});
    QStringList truncations;
    // Variants already used on an earlier rung are left out, here and for the omissions, so that
    // no plain query is sent twice.
    for (const QString& v : searchVariantsByTruncation(title))
        if (!firstGroup.contains(v) && !truncations.contains(v))
            truncations << v;
    for (const QString& q : truncations)
        entries.append({false, q, true});
    QStringList omissions;
    for (const QString& v : searchVariantsByOmission(title))
        if (!firstGroup.contains(v) && !truncations.contains(v) && !omissions.contains(v))
            omissions << v;
    for (const QString& q : omissions)
        entries.append({false, q, true});

    // The first non-empty answer is kept so that a lookup without a choice can still hand back
    // results.
    JsonList firstResults;
    for (const FilmQueryEntry& entry : entries) {
        const std::optional<int> entryYear = entry.withYear ? year : std::nullopt;
        const JsonList results = co_await client.searchMovies(entry.query, entryYear);
        if (!results.isEmpty()) {
            // Results are judged against the full title, also when the query was a shortened one.
            const std::optional<FilmChoice> choice = co_await pickFilm(title, year, results);
            if (choice) {
                lookup.choice = choice;
                lookup.results = results;
                // The record is fetched only when the file's own runtime is known. Otherwise
                // serviceRuntime stays empty and the row keeps the runtime it has.
                if (runtime) {
                    const std::optional<Json> record = co_await client.getMovie(choice->tvdbId);
                    lookup.serviceRuntime = filmRuntimeMinutes(record);
                }
                co_return lookup;
            }
            if (firstResults.isEmpty())
                firstResults = results;
            if (entry.shortened) {
                const QList<FilmCandidate> candidates = fuzzyFilmCandidates(title, year, jsonArrayOf(results));
                if (!candidates.isEmpty()) {
                    QHash<int, int> runtimes;
                    if (runtime) {
                        // Fetches records for the first two candidates at most, to bound the extra
                        // requests per film.
                        for (qsizetype i = 0; i < candidates.size() && i < 2; ++i) {
                            const std::optional<Json> record = co_await client.getMovie(candidates[i].tvdbId);
                            if (const auto minutes = filmRuntimeMinutes(record))
                                runtimes.insert(candidates[i].tvdbId, *minutes);
                        }
                    }
                    const std::optional<FilmCandidate> pick = pickFilmByRuntime(candidates, runtime, runtimes);
                    lookup.results = results;
                    if (pick) {
                        lookup.choice = FilmChoice{pick->imageUrl, pick->tvdbId};
                        lookup.chosenByRuntime = true;
                        if (runtimes.contains(pick->tvdbId))
                            lookup.serviceRuntime = runtimes.value(pick->tvdbId);
                    }
                    // Close candidates end the ladder whether or not one of them was picked; later
                    // rungs are not tried.
                    co_return lookup;
                }
            }
        } else if (!entry.withYear) {
            // An empty answer can mean "nothing found" or a failed request, so the client is asked
            // for an error under the query's key, for example "sm:heat" for the query "Heat". A
            // failure ends the lookup, which keeps an outage from being recorded as a miss.
            const std::optional<QString> failure =
                client.searchErrorFor(QString::fromUtf8("sm:") + entry.query.toLower().trimmed());
            if (failure) {
                lookup.failureCode = failure;
                lookup.results = firstResults;
                co_return lookup;
            }
        }
    }
    lookup.results = firstResults;
    co_return lookup;
}

// Counts the row in the total whatever the outcome, then files it under matches or misses.
QCoro::Task<> LibraryIdentify::lookUpFilm(std::shared_ptr<FilmPage> page, db::LibraryMovie row)
{
    const auto [title, year] = filmTitleAndYear(row);
    const std::optional<double> runtime = runtimeMinutesFromSize(row.bitrateKbps, row.fileSize);
    const FilmLookup lookup = co_await findFilm(title, year, runtime);
    addTotal(1);
    if (lookup.failureCode) {
        // Without a recorded attempt, nothing new puts off this row's next search.
        setError(lookupFailureText(*lookup.failureCode));
        co_return;
    }
    if (!lookup.choice) {
        page->misses << row;
        co_return;
    }
    const Json results = jsonArrayOf(lookup.results);
    FilmPage::Match match;
    match.row = row;
    match.choice = *lookup.choice;
    match.overview = resultOverview(results, lookup.choice->tvdbId);
    match.name = chosenFilmName(results, lookup.choice->tvdbId);
    match.resultCount = lookup.results.isEmpty() ? 1 : int(lookup.results.size());
    match.matchYear = resultYear(results, lookup.choice->tvdbId);
    match.runtime = lookup.serviceRuntime;
    match.chosenByRuntime = lookup.chosenByRuntime;
    page->matches << match;
}

QCoro::Task<> LibraryIdentify::identifyFilms()
{
    db::AppDatabase& database = *m_setup.database;
    // A copy of the shared flag, readable even when the object itself is gone after a suspension.
    const std::shared_ptr<bool> alive = m_alive;
    // One time for the whole phase: it decides which rows are due and is stored as the time of
    // each miss.
    const QDateTime phaseStart = now();
    const QHash<QString, db::IdentifyAttempt> attempts = co_await storedAttempts(QString::fromUtf8("movie"));

    qint64 cursor = 0;
    while (!m_cancelRequested) {
        co_await giveWayAtTheGate();
        // The flag has to be tested first, because m_cancelRequested belongs to the object.
        if (!*alive || m_cancelRequested)
            co_return;
        const QList<db::LibraryMovie> rows = co_await db::unmatchedFilmsAfter(database, cursor, kPageSize);
        if (rows.isEmpty())
            break;
        // Moving past the last id, rather than asking again for unmatched rows, keeps misses and
        // skipped rows from coming back in this phase. It relies on the page being sorted by id.
        cursor = rows.last().id;

        auto page = std::make_shared<FilmPage>();
        QList<db::LibraryMovie> lookups;
        for (const db::LibraryMovie& row : rows) {
            if (row.title.value_or(QString()).trimmed().isEmpty())
                continue;
            qint64 previous = 0;
            const auto attempt = attempts.constFind(row.filePath);
            // An attempt recorded under another file name is ignored: a renamed file is searched
            // at once and its count starts again at 0.
            if (attempt != attempts.constEnd() && (!attempt->fileName || *attempt->fileName == row.fileName)) {
                if (attempt->nextDueAt && *attempt->nextDueAt > phaseStart)
                    continue;
                previous = attempt->attemptCount;
            }
            lookups << row;
            page->previousCounts.insert(row.filePath, previous);
        }

        std::function<QCoro::Task<>(int)> lookup = [this, page, lookups](int i) -> QCoro::Task<> {
            co_await lookUpFilm(page, lookups[i]);
        };
        co_await runIdentifyLookups(int(lookups.size()), lookup, lookupControl());
        // Only the object's end stops the work here. After a cancel request, lookups that finished
        // are still written.
        if (!*alive)
            co_return;

        QList<qint64> routing;
        if (!page->matches.isEmpty() || !page->misses.isEmpty()) {
            const QDateTime attemptTime = phaseStart;
            // Runs as one transaction, so a page is stored completely or not at all. Empty service
            // values are skipped below, so that they do not wipe what the row holds.
            std::function<QCoro::Task<>(db::AppDatabase&)> write = [page,
                                                                    attemptTime](db::AppDatabase& tx) -> QCoro::Task<> {
                for (FilmPage::Match& m : page->matches) {
                    m.row.tvdbId = m.choice.tvdbId;
                    // The film is shown under the name the service gives it, not the file's.
                    if (!m.name.isEmpty())
                        m.row.title = m.name;
                    if (!m.choice.imageUrl.isEmpty())
                        m.row.posterUrl = m.choice.imageUrl;
                    if (!m.overview.isEmpty())
                        m.row.overview = m.overview;
                    if (m.runtime)
                        m.row.runtimeMinutes = *m.runtime;
                    m.row.matchStatus = QString::fromUtf8("Matched");
                    co_await tx.upsertLibraryMovie(m.row);
                }
                // The rows carry the service's title and runtime by now, and scoreFilm sees those
                // values.
                for (const FilmPage::Match& m : page->matches) {
                    // A film chosen by runtime counts as loneResult even out of seven results. One
                    // chosen by name is dressed when it was the only result and exact when there
                    // were several.
                    const NameAgreement agreement = m.chosenByRuntime    ? NameAgreement::loneResult
                                                    : m.resultCount == 1 ? NameAgreement::dressed
                                                                         : NameAgreement::exact;
                    const ConfidenceResult result =
                        MatchConfidenceScorer::scoreFilm(m.row, agreement, m.resultCount, m.matchYear);
                    co_await MatchConfidenceScorer::writeFilmConfidence(tx, m.row.id, result);
                }
                for (const db::LibraryMovie& row : page->misses) {
                    const std::optional<QString> fileName = row.fileName;
                    const qint64 previous = page->previousCounts.value(row.filePath);
                    co_await recordIdentifyAttempt(tx, QString::fromUtf8("movie"), row.filePath, fileName, attemptTime,
                                                   previous);
                    co_await db::markFilmUnidentified(tx, row.id);
                }
            };
            // Misses are collected for routing only after the commit, because routing deletes the
            // rows it moves.
            co_await database.transaction(write);
            for (const db::LibraryMovie& row : page->misses)
                routing << row.id;
        }
        if (!page->matches.isEmpty())
            addDone(int(page->matches.size()));
        if (!routing.isEmpty()) {
            const QStringList noShows;
            // Routing errors are logged and swallowed by the callee, so they do not end the film
            // phase.
            co_await routeUnmatchedGuarded(database, m_homeVideos, noShows, routing);
        }
        if (!*alive)
            co_return;
        co_await pause(std::chrono::milliseconds(50));
    }
}

}  // namespace pel
