// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"

#include "naming/analysis/AnalysisText.h"

#include "core/log/Log.h"
#include "core/text/TitleText.h"
#include "core/types/PelError.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/CandidateRanking.h"
#include "library/parse/LocalizedNameLookup.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"

#include <QRegularExpression>

#include <algorithm>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace tv_item_analysis_detail {

// The parser gives plain int and the row stores qint64. An empty value stays empty here, so "not
// parsed" is never turned into season or episode 0.
std::optional<qint64> tvToQint(std::optional<int> v)
{
    return v ? std::optional<qint64>(*v) : std::nullopt;
}

QString tvNumberOrNull(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

// Gives a number only when the member exists and holds a JSON integer. A non-object record, a
// missing key, a string such as "5" or a fraction such as 5.0 all come back empty, so callers can
// tell "no number" from a real 0, which can be a valid season.
std::optional<qint64> tvIntMember(const Json& record, const char* key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

QString tvListText(const QStringList& items)
{
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

// Translates a row into the input of buildMediaFileName. It reads the numbers and title as they
// stand in the row, so callers must settle those first. A missing season or episode counts as 1 in
// the name only; the row itself is not changed.
MediaNameRequest tvNameRequest(const db::MediaItem& r, const QString& show, const AnalysisNaming& naming)
{
    MediaNameRequest q;
    q.title = show;
    q.season = int(r.season.value_or(1));
    q.episode = int(r.episode.value_or(1));
    if (r.episodeEnd)
        q.episodeEnd = int(*r.episodeEnd);
    q.episodeTitle = r.episodeTitle;
    q.kind = QStringLiteral("TV");
    q.format = naming.format;
    q.platform = naming.platform;
    q.language = naming.language;
    q.capitalization = naming.wordCapitalization;
    // Part and range end are passed on only when the row has them, so a single-episode,
    // single-part file keeps the request's defaults.
    if (r.part)
        q.part = int(*r.part);
    q.extension = r.extension;
    return q;
}

// The record and the language are taken by value because the coroutine suspends while it waits for
// the network, and its frame must own them until it resumes. The client is only referenced and has
// to outlive the task.
QCoro::Task<QString> tvLocalizedCandidateName(MetadataProxyClient& client, Json result, std::optional<qint64> id,
                                              QString language)
{
    // A result that brings its own translations, or a client set to prefer original titles, is
    // named from the data at hand. Only the other results cost a series request.
    const auto translations = result.find("translations");
    if ((translations != result.end() && translations->is_object()) || client.preferOriginalTitles())
        co_return chooseDisplayTitle(result, language, client.preferOriginalTitles(), std::nullopt);
    QString name = analysis_text::firstMemberText(result, {"name", "title"});
    // The name from the search result is the base. It is replaced only by a localized name that is
    // not blank, so a missing id, a failed request or an empty translation still leaves the
    // candidate with whatever name the search gave.
    if (id) {
        const std::optional<Json> details = co_await localizedSeriesDetails(client, *id, language);
        if (details) {
            const QString localized =
                analysis_text::firstMemberText(*details, {"name", "title", "translatedName"}).trimmed();
            if (!localized.isEmpty())
                name = localized;
        }
    }
    co_return name;
}

// Replaces the row's candidate list with the first ten search results, in search order; the series
// chosen by the caller is not moved to the front. Names are resolved one after another, so this
// can wait for up to ten series requests.
QCoro::Task<> tvStoreCandidates(MetadataProxyClient& client, db::MediaItem& r, JsonList results, QString language)
{
    Json list = Json::array();
    for (qsizetype i = 0; i < results.size() && i < 10; ++i) {
        const Json& result = results[i];
        const std::optional<qint64> id = candidateTvdbId(result);
        Json c = Json::object();
        // A result without a usable id is still listed, with 0 in place of the id.
        c["id"] = id.value_or(0);
        c["_tvdbOnly"] = true;
        c["name"] = co_await tvLocalizedCandidateName(client, result, id, language);
        QString aired = analysis_text::firstMemberText(result, {"firstAired", "first_air_date", "year"});
        c["firstAired"] = aired;
        c["image_url"] = analysis_text::firstMemberText(result, {"image_url", "thumbnail"}).trimmed();
        list.push_back(std::move(c));
    }
    r.candidatesJson = QString::fromUtf8(dumpJson(list, -1));
}

// State shared by the steps of one analysis. The references point at objects held by analyzeTvItem
// or its caller, so a run must not outlive that coroutine. The file name is parsed once into ctx,
// and each step reads that same result.
struct TvAnalysisRun {
    db::AppDatabase& database;
    AnalysedQueueItem& item;
    const AnalysisNaming& naming;
    const AnalysisProgress& progress;
    // May be null when lookups are off. The lookup steps dereference it without a check, so
    // analyzeTvItem tests it before calling them.
    MetadataProxyClient* client;
    ParsedContext ctx;
    QString lookupLanguage;
    QStringList log;
    // Text for the very end of the debug log. It is appended without a separator, so each piece
    // added to it starts with its own line break.
    QString closing;
};

// Handles a row whose series id is already set. Returns true once the row has been filled, be it
// by a match or by the fallback, and false only when no series name can be found; analyzeTvItem
// then goes on to the series search. The row must have a tvdbId and the run a client.
QCoro::Task<bool> tvKnownSeriesPath(TvAnalysisRun& run, qint64 season, qint64 episode)
{
    db::MediaItem& r = run.item.row;
    MetadataProxyClient& client = *run.client;
    // The id may have been on the row from the start or may just have been set by analyzeTvItem
    // from the consensus of other items.
    const qint64 id = *r.tvdbId;
    run.progress(QStringLiteral("TVDB episode (manual)"));
    const std::optional<QString> wanted = run.lookupLanguage;
    const std::optional<Json> found = co_await client.getSeasonEpisode(id, season, episode, wanted);
    // The first stored candidate supplies the name in case the series request yields none. A
    // localized name takes precedence and is also written back into that candidate, so the list
    // and the new file name agree.
    QString seriesName = firstJsonListEntry(r.candidatesJson.value_or(QString()));
    const std::optional<LocalizedSeriesName> localized =
        co_await localizedSeriesName(client, id, run.lookupLanguage, std::nullopt);
    if (localized) {
        seriesName = localized->name;
        storeTopCandidateName(r, localized->name);
    }
    if (seriesName.isEmpty())
        co_return false;
    Json hint = Json::object();
    hint["name"] = seriesName;
    hint["id"] = id;
    // The series is known but the episode is not. The fallback gets the series as a hint, so the
    // name is built from the series name and the numbers and title parsed from the file.
    if (!found) {
        applyTvFallback(run.item, run.ctx, run.naming, run.log, hint);
        r.status = QStringLiteral("Review");
        run.closing += QStringLiteral("\nTVDB episode S%1E%2 not found. Use Find Episode to pick the correct episode.")
                           .arg(season)
                           .arg(episode);
        co_return true;
    }
    QString name = analysis_text::firstMemberText(*found, {"name", "episodeName"});
    if (name.isEmpty())
        name = QStringLiteral("Episode ") + QString::number(episode);
    run.log << QStringLiteral("TVDB episode: S%1E%2 = '%3' (lang: %4)")
                   .arg(season)
                   .arg(episode)
                   .arg(name, run.lookupLanguage);
    QString status = QStringLiteral("Ready");
    bool keepNumbers = false;
    bool conflict = false;
    qint64 useSeason = season;
    qint64 useEpisode = episode;
    const QString title = parsed::candidateTitle(run.ctx).trimmed();
    // Cross-checks the numbers against the title in the file name. Numbers set by hand are not
    // questioned, and titles under four characters are too short to judge by.
    if (!r.manualOverride && title.size() >= 4) {
        const int score = analysis_text::episodeTitleScore(title, name);
        // A score of 39 or less counts as a conflict and 40 passes. Before the conflict is
        // accepted, a second season and episode pair found in the file name gets a try.
        if (score <= 39) {
            bool adopted = false;
            if (const auto alt = parsed::altSE(run.ctx)) {
                run.progress(QStringLiteral("TVDB episode (alternate S/E)"));
                const std::optional<Json> other = co_await client.getSeasonEpisode(id, alt->first, alt->second, wanted);
                const QString otherName = other ? episodeNameOf(*other).trimmed() : QString();
                if (!otherName.isEmpty()) {
                    // Digits, dots and spaces at the front of the title may be left over from the
                    // numbering, so "1.05 Pilot" is compared as "Pilot". A title made only of such
                    // characters, for example "24.00", would vanish and is therefore compared
                    // whole.
                    static const QRegularExpression leading(QStringLiteral("^[0-9\\s.]+"));
                    QString stripped = title;
                    stripped.remove(leading);
                    if (stripped.isEmpty())
                        stripped = title;
                    const int otherScore = analysis_text::episodeTitleScore(stripped, otherName);
                    // The bar for switching is higher than the one for raising a conflict: the
                    // second pair needs 60 or more, while the first pair only had to avoid falling
                    // to 39. Between the two, the item goes to Review with its first numbers.
                    if (otherScore >= 60) {
                        adopted = true;
                        // Without this flag applyTvMatch would read the file name again and put
                        // the rejected numbers back.
                        keepNumbers = true;
                        r.season = alt->first;
                        r.episode = alt->second;
                        // The range end belonged to the rejected numbers. Left in place, it could
                        // make applyTvMatch take the row for a multi-episode file.
                        r.episodeEnd = std::nullopt;
                        run.log << QStringLiteral(
                                       "ALTERNATE S/E ADOPTED: parsed S%1E%2 '%3' conflicted with filename title '%4' "
                                       "(score %5), but the filename pair S%6E%7 matches TVDB '%8' (score %9).")
                                       .arg(season)
                                       .arg(episode)
                                       .arg(name, title)
                                       .arg(score)
                                       .arg(alt->first)
                                       .arg(alt->second)
                                       .arg(otherName)
                                       .arg(otherScore);
                        useSeason = alt->first;
                        useEpisode = alt->second;
                        name = otherName;
                    }
                }
            }
            if (!adopted) {
                conflict = true;
                status = QStringLiteral("Review");
                run.log << QStringLiteral(
                               "EPISODE TITLE CONFLICT: filename title '%1' does not match TVDB S%2E%3 '%4' (score "
                               "%5). The episode number is likely wrong — routing to Review.")
                               .arg(title)
                               .arg(season)
                               .arg(episode)
                               .arg(name)
                               .arg(score);
            }
        }
    }
    // The episode is rebuilt from the numbers that were settled on here, not from those in the
    // fetched record, so applyTvMatch sees the adopted pair when there was a switch.
    Json ep = Json::object();
    ep["season_number"] = useSeason;
    ep["episode_number"] = useEpisode;
    ep["name"] = name;
    applyTvMatch(run.item, hint, ep, status, run.naming, QString(), keepNumbers);
    // Halves the confidence and caps it at 0.4: 0.9 becomes 0.45 and then 0.4, 0.6 becomes 0.3,
    // and an item without a confidence gets 0.4. This comes after applyTvMatch and does not touch
    // the status.
    if (conflict)
        run.item.confidence = run.item.confidence ? std::min(*run.item.confidence / 2.0, 0.4) : 0.4;
    co_return true;
}

// Searches for the title as parsed and tries its variants only if that finds nothing. The first
// variant with results wins and the remaining ones are not requested, so results of different
// spellings are never mixed. An empty list means that none of them matched.
QCoro::Task<JsonList> tvSearchSeriesWithVariants(TvAnalysisRun& run, QString show)
{
    MetadataProxyClient& client = *run.client;
    run.progress(QStringLiteral("TVDB series search"));
    run.log << QStringLiteral("Querying TVDB for episode determination...");
    JsonList results = co_await client.searchSeries(show);
    if (results.isEmpty()) {
        for (const QString& variant : showTitleSearchVariants(show)) {
            if (variant == show)
                continue;
            results = co_await client.searchSeries(variant);
            if (!results.isEmpty())
                break;
        }
    }
    co_return results;
}

// The series among several results: by the episode titles of the season,
// else by the path's years and keywords, else the first.
QCoro::Task<Json> tvChooseSeries(TvAnalysisRun& run, QString show, qint64 season, qint64 episode, JsonList results,
                                 PathHints hints, QString title)
{
    // The list must hold at least one entry, because the last resort is its first element.
    // tvSearchSeriesForItem returns before this call when the search came back empty.
    MetadataProxyClient& client = *run.client;
    // A single result without path hints needs no comparison, so it skips both stages below and is
    // returned without further requests.
    const bool disambiguate = !hints.years.isEmpty() || !hints.keywords.isEmpty() || results.size() > 1;
    std::optional<Json> chosen;
    if (results.size() > 1 && !title.isEmpty()) {
        run.progress(QStringLiteral("Checking episode titles"));
        MetadataProxyClient* c = &client;
        const QString language = client.language();
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame. The object must therefore stay alive until its tasks finish, which holds here
        // because fetch is a local of this suspended coroutine.
        SeasonFetch fetch = [c, season, language](qint64 id) -> QCoro::Task<JsonList> {
            const std::optional<QString> wanted = language;
            const JsonList episodes = co_await c->getSeasonEpisodes(id, season, wanted);
            co_return episodes;
        };
        const std::optional<EpisodeTitleVerdict> verdict =
            co_await verifyByEpisodeTitles(title, results, int(episode), fetch, run.log, int(season));
        // A verdict from episode titles settles the choice, and the path scoring below is then
        // skipped along with its series requests.
        if (verdict)
            chosen = verdict->series;
    }
    if (!chosen && disambiguate) {
        // Starting at -1 lets a series with 0 points be chosen. Path points decide first and the
        // name score breaks ties: 0 points with name score 95 beats 0 with 80, but loses to 1
        // point with 40. On a full tie the earlier result stays.
        int bestPath = -1;
        int bestName = -1;
        QString bestLabel;
        // Each result scored needs its own series request, so only the first five are considered.
        const qsizetype limit = std::min<qsizetype>(results.size(), 5);
        for (qsizetype i = 0; i < limit; ++i) {
            const Json& result = results[i];
            const std::optional<qint64> id = candidateTvdbId(result);
            if (!id)
                continue;
            run.progress(QStringLiteral("TVDB series details (disambiguation)"));
            const std::optional<Json> record = co_await client.getSeries(*id, std::nullopt);
            if (!record)
                continue;
            const auto [nameScore, matched] = bestNameScore(show, result);
            // Collects what pathHintScore is to judge. The name is the one that matched the show
            // best, the date comes from the full record or else from the search result, and
            // companies and networks are added only if the record has them.
            Json scored = Json::object();
            scored["name"] = matched.isEmpty() ? jsonMemberText(*record, "name") : matched;
            QString aired = analysis_text::firstMemberText(*record, {"firstAired", "first_air_date"});
            if (aired.isEmpty())
                aired = jsonMemberText(result, "firstAired");
            scored["firstAired"] = aired;
            if (record->contains("companies"))
                scored["companies"] = (*record)["companies"];
            if (record->contains("networks"))
                scored["networks"] = (*record)["networks"];
            const int points = pathHintScore(hints, scored);
            if (points > bestPath || (points == bestPath && nameScore > bestName)) {
                bestPath = points;
                bestName = nameScore;
                chosen = result;
                bestLabel = jsonMemberText(scored, "name");
            }
        }
        // Nothing was scored, because no result had an id or no series request succeeded, so the
        // search's own order decides. The log line below is for choices where the path really
        // earned points.
        if (!chosen)
            chosen = results.front();
        else if (bestPath > 0)
            run.log
                << QStringLiteral("TVDB path-hint disambiguation: chose %1 (score %2)").arg(bestLabel).arg(bestPath);
    }
    if (!chosen)
        chosen = results.front();
    co_return *chosen;
}

// A series whose name scores low may carry the show's name in another script.
QCoro::Task<std::optional<LocalizedHit>> tvLocalizedSeriesHit(TvAnalysisRun& run, QString show, Json chosen,
                                                              JsonList results)
{
    // The chosen series is put first and the others follow in search order without repeating it,
    // so the lookup gets the likeliest one before the rest.
    MetadataProxyClient& client = *run.client;
    run.progress(QStringLiteral("TVDB titles in the file name's script"));
    Json ordered = Json::array();
    ordered.push_back(chosen);
    for (const Json& other : std::as_const(results))
        if (other != chosen)
            ordered.push_back(other);
    LocalizedNameScorer scorer = [](const QString& a, const QString& b) { return titleMatchScore(a, b); };
    MetadataProxyClient* c = &client;
    // The lambda holds a copied pointer, and both it and the client live until the await below has
    // finished.
    LocalizedDetailsFetch details = [c](int seriesId, const QString& language) -> QCoro::Task<std::optional<Json>> {
        const std::optional<Json> d = co_await localizedSeriesDetails(*c, seriesId, language);
        co_return d;
    };
    // The threshold of 60 is the same score that tvSearchSeriesForItem requires before it assigns
    // a series.
    const std::optional<LocalizedHit> hit = co_await localizedNameLookup(show, ordered, scorer, details, 60);
    co_return hit;
}

struct TvEpisodeLookup {
    // Empty when neither the numbers nor the title led to an episode.
    std::optional<Json> episode;
    bool byTitle = false;  // found by its title, perhaps under other numbers
};

// The episode by its numbers, else by the file name's title across seasons.
QCoro::Task<TvEpisodeLookup> tvLookUpEpisode(TvAnalysisRun& run, qint64 id, qint64 season, qint64 episode,
                                             QString title)
{
    MetadataProxyClient& client = *run.client;
    run.progress(QStringLiteral("TVDB episode lookup"));
    const std::optional<QString> wanted = run.lookupLanguage;
    bool foundByTitle = false;
    std::optional<Json> ep = co_await client.getSeasonEpisode(id, season, episode, wanted);
    if (!ep) {
        run.log
            << QStringLiteral("TVDB S%1E%2 lookup failed (no such episode in that season).").arg(season).arg(episode);
        // The numbers led nowhere, so the title is the only lead left. Without a title the result
        // stays empty, and the caller stores candidates and applies the fallback.
        if (!title.isEmpty()) {
            run.log << QStringLiteral("Searching all seasons by title '%1'...").arg(title);
            const std::optional<Json> byTitle = co_await findEpisodeByTitle(client, id, title, run.lookupLanguage);
            if (byTitle) {
                run.log << QStringLiteral("TVDB title match: S%1E%2 = %3")
                               .arg(tvNumberOrNull(tvIntMember(*byTitle, "season_number")),
                                    tvNumberOrNull(tvIntMember(*byTitle, "episode_number")), episodeNameOf(*byTitle));
                ep = byTitle;
                foundByTitle = true;
            }
        }
    } else if (!title.isEmpty() && parsed::seasonInferred(run.ctx) &&
               analysis_text::episodeTitleScore(title, episodeNameOf(*ep)) < 60) {
        // The numbers did find an episode, but the season was only inferred and the title scores
        // below 60, so the title gets a chance to correct it. If the title search finds nothing,
        // the episode found by number stands. A season written in the file name is not doubted
        // here.
        run.log << QStringLiteral("TVDB S%1E%2 = '%3' does not match file title '%4'; searching by title...")
                       .arg(season)
                       .arg(episode)
                       .arg(episodeNameOf(*ep), title);
        const std::optional<Json> byTitle = co_await findEpisodeByTitle(client, id, title, run.lookupLanguage);
        if (byTitle) {
            run.log << QStringLiteral("TVDB title match: S%1E%2 = '%3' (lang: %4)")
                           .arg(tvNumberOrNull(tvIntMember(*byTitle, "season_number")),
                                tvNumberOrNull(tvIntMember(*byTitle, "episode_number")), episodeNameOf(*byTitle),
                                run.lookupLanguage);
            ep = byTitle;
            foundByTitle = true;
        }
    }
    co_return TvEpisodeLookup{ep, foundByTitle};
}

// Finds the series by name and then the episode. Returns false, with nothing assigned, when the
// search is empty or the chosen result has no id, and analyzeTvItem then applies the fallback.
// Each other way out returns true with the row already filled, so the fallback must not run again.
QCoro::Task<bool> tvSearchSeriesForItem(TvAnalysisRun& run, QString show, qint64 season, qint64 episode)
{
    db::MediaItem& r = run.item.row;
    MetadataProxyClient& client = *run.client;
    JsonList results = co_await tvSearchSeriesWithVariants(run, show);
    if (results.isEmpty()) {
        run.log << QStringLiteral("TVDB search returned no results.");
        co_return false;
    }
    const PathHints hints = pathHints(analysis_text::itemPathOf(r));
    if (!hints.years.isEmpty() || !hints.keywords.isEmpty()) {
        QStringList years;
        for (int y : hints.years)
            years << QString::number(y);
        run.log << QStringLiteral("Path hints: years=") + tvListText(years) + QStringLiteral(", keywords=") +
                       tvListText(hints.keywords);
    }
    const QString title = parsed::candidateTitle(run.ctx).trimmed();
    std::optional<Json> chosen = co_await tvChooseSeries(run, show, season, episode, results, hints, title);
    std::optional<qint64> id = candidateTvdbId(*chosen);
    if (!id)
        co_return false;
    auto [score, matched] = bestNameScore(show, *chosen);
    // A low score may only mean that the file uses another language or script, so localized names
    // are compared before the series is given up.
    if (score < 60) {
        const std::optional<LocalizedHit> hit = co_await tvLocalizedSeriesHit(run, show, *chosen, results);
        if (hit) {
            run.log << QStringLiteral("TVDB '%1' is '%2' in %3: score %4 against '%5'.")
                           .arg(analysis_text::firstMemberText(hit->result, {"name", "title"}), hit->localizedName,
                                hit->language)
                           .arg(hit->score)
                           .arg(show);
            // These four values describe one series and have to change together: the id drives the
            // episode lookup, the score sets confidence and status, and the matched name feeds the
            // localized name.
            chosen = hit->result;
            score = hit->score;
            id = hit->tvdbId;
            matched = hit->localizedName;
        }
    }
    // Tested again because the lookup above may have raised the score. Anything still under 60 is
    // not assigned: both ids are cleared, which also drops an id that tvKnownSeriesPath could not
    // use, and the results are stored for a person to pick from.
    if (score < 60) {
        run.log << QStringLiteral(
                       "TVDB best series '%1' scores only %2 against '%3' — not assigning it. Pick the show manually.")
                       .arg(matched)
                       .arg(score)
                       .arg(show);
        r.tvdbId = std::nullopt;
        r.tmdbId = std::nullopt;
        co_await tvStoreCandidates(client, r, results, run.lookupLanguage);
        applyTvFallback(run.item, run.ctx, run.naming, run.log);
        run.closing +=
            QStringLiteral("\nTVDB results do not match this title well enough to apply. Pick the show manually.");
        co_return true;
    }

    const TvEpisodeLookup found = co_await tvLookUpEpisode(run, *id, season, episode, title);
    std::optional<Json> ep = found.episode;
    const bool foundByTitle = found.byTitle;
    if (!ep) {
        run.log << QStringLiteral("No TVDB episode match. Storing TVDB show candidates for Detected Show Versions.");
        // The series itself was accepted, so its id stays on the row. With that id a later
        // analysis starts in tvKnownSeriesPath and needs no search.
        r.tvdbId = *id;
        r.tmdbId = std::nullopt;
        co_await tvStoreCandidates(client, r, results, run.lookupLanguage);
        applyTvFallback(run.item, run.ctx, run.naming, run.log);
        run.closing += QStringLiteral("\nTVDB found show but episode not found. Pick show and use Find Episode.");
        co_return true;
    }
    // An untitled episode is called "Episode N". N comes from episode_number, then from number,
    // and last from the number that was asked for.
    QString epName = analysis_text::firstMemberText(*ep, {"name", "episodeName"});
    if (epName.isEmpty()) {
        std::optional<qint64> n = tvIntMember(*ep, "episode_number");
        if (!n)
            n = tvIntMember(*ep, "number");
        epName = QStringLiteral("Episode ") + QString::number(n.value_or(episode));
    }
    const QString episodeTitle = pickTitlePart(title, epName);
    QString seriesName = analysis_text::firstMemberText(*chosen, {"name", "title"});
    if (seriesName.isEmpty())
        seriesName = show;
    // The name that matched the file is passed along so that localizedSeriesName can use it when
    // the record has no trusted name in the wanted language.
    const std::optional<QString> matchedName = matched;
    const std::optional<LocalizedSeriesName> localized =
        co_await localizedSeriesName(client, *id, run.lookupLanguage, matchedName);
    if (localized && !localized->name.isEmpty()) {
        // The localized name replaces the search result's name, even when it comes in a language
        // other than the one asked for; the log then records which.
        seriesName = localized->name;
        if (localized->language != run.lookupLanguage)
            run.log << QStringLiteral("Show title in its own language (%1): '%2'.")
                           .arg(localized->language, localized->name);
    }
    r.tvdbId = *id;
    r.tmdbId = std::nullopt;
    co_await tvStoreCandidates(client, r, results, run.lookupLanguage);
    // A score of 85 gives confidence 0.85. Ready needs 90 or more, so 60 to 89 is applied but
    // waits in Review.
    run.item.confidence = std::clamp(score / 100.0, 0.0, 1.0);
    QString status = score > 89 ? QStringLiteral("Ready") : QStringLiteral("Review");
    // An episode found by its title under other numbers is that episode: its
    // numbers go into the name, and a person confirms the swap.
    bool keepNumbers = false;
    if (foundByTitle) {
        const std::optional<qint64> s = tvIntMember(*ep, "season_number");
        const std::optional<qint64> e = tvIntMember(*ep, "episode_number");
        // Only numbers that are present and differ count as a swap. A title match that lands on
        // the numbers already parsed, or a record without numbers, keeps the status set above.
        if ((s && *s != season) || (e && *e != episode)) {
            keepNumbers = true;
            status = QStringLiteral("Review");
            // A range end that does not lie after the start is dropped, while a true range such as
            // 3 to 4 is kept.
            if (!(r.episode && r.episodeEnd && *r.episodeEnd > *r.episode))
                r.episodeEnd = std::nullopt;
        }
    }
    Json hint = Json::object();
    hint["name"] = seriesName;
    hint["id"] = *id;
    hint["_tvdbOnly"] = true;
    applyTvMatch(run.item, hint, *ep, status, run.naming, episodeTitle, keepNumbers);
    run.closing += QStringLiteral("\nTVDB Match (series score %1). ").arg(score) +
                   (status == QLatin1String("Ready") ? QStringLiteral("Ready.") : QStringLiteral("Needs Review."));
    co_return true;
}

}  // namespace tv_item_analysis_detail

using namespace tv_item_analysis_detail;

QString episodeNameOf(const Json& episode)
{
    return analysis_text::firstMemberText(episode, {"name", "episodeName"});
}

std::optional<qint64> candidateTvdbId(const Json& result)
{
    return jsonIdOf(result, {"tvdb_id", "id", "tvdbId"});
}

// Some episode titles hold several names joined by "/" or "|". This picks the part closest to the
// wanted title: for "The Storm" and "Der Sturm / The Storm" it gives "The Storm". A title without
// a separator, or an empty wanted title, returns the title unchanged.
QString pickTitlePart(const QString& wanted, const QString& title)
{
    if (wanted.isEmpty() || (!title.contains(u'/') && !title.contains(u'|')))
        return title;
    static const QRegularExpression split(QStringLiteral("\\s*/\\s*|\\s*\\|\\s*"));
    QStringList parts;
    for (const QString& p : title.split(split))
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    // Blank parts were dropped, so "Pilot /" leaves a single part. There is nothing to choose
    // then, and the full title is returned with its slash.
    if (parts.size() <= 1)
        return title;
    int best = -1;
    QString bestPart;
    for (const QString& p : std::as_const(parts)) {
        const int s = titleMatchScore(wanted, p);
        if (s > best) {
            best = s;
            bestPart = p;
        }
    }
    // The best part must score at least 40. Below that no part resembles the wanted title, and
    // keeping the whole title loses nothing. Equal scores go to the earlier part.
    return best >= 40 ? bestPart : title;
}

// Scores the parts that pickTitlePart would choose from. A title without a separator gives 0 even
// if it equals the wanted one, so a caller has to score the whole title separately.
int bestPartScore(const QString& wanted, const QString& title)
{
    if (wanted.isEmpty() || (!title.contains(u'/') && !title.contains(u'|')))
        return 0;
    static const QRegularExpression split(QStringLiteral("\\s*/\\s*|\\s*\\|\\s*"));
    int best = 0;
    for (const QString& p : title.split(split))
        if (!p.trimmed().isEmpty())
            best = std::max(best, titleMatchScore(wanted, p.trimmed()));
    return best;
}

// Renames the first stored candidate and leaves its other members and the remaining candidates as
// they are. False means the stored text is not a JSON list, and the row is then untouched. An
// empty list, or a first entry that is not an object, has nothing to rename and counts as success.
bool storeTopCandidateName(db::MediaItem& item, const QString& name)
{
    QString error;
    const std::optional<Json> list = parseJson(item.candidatesJson.value_or(QStringLiteral("[]")), &error);
    if (!list || !list->is_array()) {
        logLine(QStringLiteral("QueueAnalysis"), QStringLiteral("_storeTopCandidates encoding failed: ") +
                                                     (error.isEmpty() ? QStringLiteral("not a list") : error));
        return false;
    }
    Json updated = *list;
    if (updated.empty() || !updated.front().is_object())
        return true;
    updated.front()["name"] = name;
    item.candidatesJson = QString::fromUtf8(dumpJson(updated, -1));
    return true;
}

// Fetches a series in one language and reduces it to name, overview and language. An unrecognized
// language ends without a request. Only a record with neither text is rejected, so the returned
// name can be empty when there is an overview, and callers must check it.
QCoro::Task<std::optional<Json>> localizedSeriesDetails(MetadataProxyClient& client, qint64 tvdbId, QString language)
{
    const std::optional<QString> code = normalizeLanguageCode(language);
    if (!code)
        co_return std::nullopt;
    const std::optional<Json> record = co_await client.getSeries(tvdbId, code);
    if (!record)
        co_return std::nullopt;
    const QString name = analysis_text::firstMemberText(*record, {"localized_name", "name"}).trimmed();
    const QString overview = analysis_text::firstMemberText(*record, {"localized_overview", "overview"}).trimmed();
    if (name.isEmpty() && overview.isEmpty())
        co_return std::nullopt;
    Json out = Json::object();
    out["name"] = name;
    out["overview"] = overview;
    out["language"] = *code;
    co_return out;
}

QCoro::Task<std::optional<LocalizedSeriesName>> localizedSeriesName(MetadataProxyClient& client, qint64 tvdbId,
                                                                    QString language,
                                                                    std::optional<QString> matchedName)
{
    // An unknown language falls back to English here, whereas localizedSeriesDetails gives up on
    // it.
    const QString code = normalizeLanguageCode(language).value_or(QStringLiteral("eng"));
    const std::optional<QString> wanted = code;
    const std::optional<Json> record = co_await client.getSeries(tvdbId, wanted);
    if (!record)
        co_return std::nullopt;
    const std::optional<DisplayChoice> choice = client.pickDisplayName(record, code);
    // The name that matched the file wins only if it differs from the client's choice and the
    // record has no trusted name in the wanted language. It is then reported as being in that
    // language. In other cases the client's choice is used, with the language it really has.
    if (matchedName && !matchedName->isEmpty() && (!choice || *matchedName != choice->name) &&
        lacksTrustedName(*record, code))
        co_return LocalizedSeriesName{code, *matchedName};
    if (!choice)
        co_return std::nullopt;
    co_return LocalizedSeriesName{choice->language, choice->name};
}

// Writes a found episode into the row. The order matters: numbers and range first, then title and
// overview, and the new name and folder last, since they are built from the finished row. Only the
// row in memory changes; nothing is saved here.
void applyTvMatch(AnalysedQueueItem& item, const Json& seriesHint, const Json& episode, const QString& status,
                  const AnalysisNaming& naming, const QString& fileTitle, bool keepNumbers)
{
    db::MediaItem& r = item.row;
    const std::optional<qint64> epSeason = tvIntMember(episode, "season_number");
    const std::optional<qint64> epNumber = tvIntMember(episode, "episode_number");
    // For a file that covers several episodes, the match describes just one of them. Taking its
    // numbers would shift the start of the range, so the row's own season and episode stay.
    const bool multi = r.episode && r.episodeEnd && *r.episodeEnd > *r.episode;
    if (!multi) {
        if (epSeason)
            r.season = epSeason;
        if (epNumber)
            r.episode = epNumber;
    }
    // An end equal to or below the start is no range: 5 to 5 becomes plain episode 5.
    if (r.episodeEnd && r.episode && !(*r.episode < *r.episodeEnd))
        r.episodeEnd = std::nullopt;
    const QString path = analysis_text::itemPathOf(r);
    if (!r.episodeEnd) {
        // The row may have lost or never had its range end, so the file name is asked again. With
        // episode 3, a parsed end of 4 is taken, while 3 or 2 is ignored.
        const std::optional<int> end = parsed::eEnd(parseMediaFileName(r.fileName, path, QStringLiteral("TV")));
        if (end && r.episode && *end > *r.episode)
            r.episodeEnd = *end;
    }
    const QString seriesName = jsonMemberText(seriesHint, "name");
    // tvKnownSeriesPath passes no title, so the one in the file name is used to choose among
    // joined episode titles.
    QString wanted = fileTitle;
    if (wanted.isEmpty())
        wanted = parsed::candidateTitle(parseMediaFileName(r.fileName, path, QStringLiteral("TV"))).trimmed();
    const QString title = pickTitlePart(wanted, episodeNameOf(episode).trimmed());
    // A title that still carries an episode marker is left out of the row, and so out of the new
    // file name.
    r.episodeTitle = hasEpisodeMarker(title, seriesName) ? std::nullopt : std::optional<QString>(title);
    const QString overview = jsonMemberText(episode, "overview");
    r.overview = overview.isEmpty() ? std::nullopt : std::optional<QString>(overview);
    // Fills whatever is still missing from the match, or else with 1. The code below dereferences
    // both numbers, so neither may be empty after this point.
    r.season = r.season ? r.season : (epSeason ? epSeason : std::optional<qint64>(1));
    r.episode = r.episode ? r.episode : (epNumber ? epNumber : std::optional<qint64>(1));
    // Numbers given by hand stay: the file's own would name the picked episode's
    // title under another episode's number.
    if (!keepNumbers && !r.manualOverride && ((*r.season == 1 && *r.episode == 1) || !r.episodeEnd)) {
        // The numbers in the file name take precedence over those of the match, but only as a
        // complete pair. If season or episode cannot be parsed, the row keeps what it has. The
        // range end is replaced along with them so that all three come from one source.
        const ParsedContext fresh = parseMediaFileName(r.fileName, path, QStringLiteral("TV"));
        if (parsed::s(fresh) && parsed::e(fresh)) {
            r.season = tvToQint(parsed::s(fresh));
            r.episode = tvToQint(parsed::e(fresh));
            r.episodeEnd = tvToQint(parsed::eEnd(fresh));
        }
    }
    r.newName = buildMediaFileName(tvNameRequest(r, seriesName, naming));
    r.destinationPath = tvDestinationFolder(seriesName, naming.format, naming.layoutsKey, int(*r.season));
    // A person has already decided on a manually set item, so Review becomes Ready for it. Other
    // statuses pass through unchanged.
    r.status = status == QLatin1String("Review") && r.manualOverride ? QStringLiteral("Ready") : status;
}

// Names the item from its file name when no episode was matched. The numbers come from the parse,
// and the result is always Review because nothing has confirmed them.
void applyTvFallback(AnalysedQueueItem& item, const ParsedContext& ctx, const AnalysisNaming& naming, QStringList& log,
                     const std::optional<Json>& seriesHint)
{
    db::MediaItem& r = item.row;
    r.season = tvToQint(parsed::s(ctx));
    r.episode = tvToQint(parsed::e(ctx));
    r.episodeEnd = tvToQint(parsed::eEnd(ctx));
    // Without an episode number no name can be built. The old name and folder are cleared so that
    // a proposal from an earlier analysis does not remain on the row.
    if (!r.episode) {
        r.newName = std::nullopt;
        r.destinationPath = std::nullopt;
        r.status = QStringLiteral("Review");
        log << QStringLiteral("Fallback: no S/E could be parsed from the filename — needs Find Episode.");
        return;
    }
    QString title = parsed::candidateTitle(ctx);
    if (title.isEmpty())
        title = QStringLiteral("Episode ") + QString::number(*r.episode);
    // The series hint's name comes first, then the show parsed from the file, then the word
    // "Show", so the name and folder never get an empty show.
    QString show = seriesHint ? jsonMemberText(*seriesHint, "name").trimmed() : QString();
    if (!seriesHint || show.isEmpty())
        show = parsed::showName(ctx).trimmed();
    if (show.isEmpty())
        show = QStringLiteral("Show");
    r.episodeTitle = title;
    r.newName = buildMediaFileName(tvNameRequest(r, show, naming));
    // A missing season counts as 1 for the folder, while the row's season stays empty.
    r.destinationPath = tvDestinationFolder(show, naming.format, naming.layoutsKey, int(r.season.value_or(1)));
    r.status = QStringLiteral("Review");
    log << QStringLiteral("Fallback applied (Using ") + (seriesHint ? QStringLiteral("API") : QStringLiteral("File")) +
               QStringLiteral(" Show Name). Needs Review — S/E guessed from filename.");
}

// Naming and progress are taken by value so that this frame owns them for the whole analysis, as
// the run only refers to them. The database and the item are references and must outlive the task.
// The client may be null, and the item is then named from its file name.
QCoro::Task<> analyzeTvItem(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                            AnalysisProgress progress, MetadataProxyClient* client)
{
    db::MediaItem& r = item.row;
    const QString path = analysis_text::itemPathOf(r);
    TvAnalysisRun run{database,
                      item,
                      naming,
                      progress,
                      client,
                      parseMediaFileName(r.fileName, path, QStringLiteral("TV")),
                      toThreeLetterLanguageCode(naming.language),
                      {},
                      {}};
    run.log << QStringLiteral("Analyzing TV: ") + r.fileName;
    const ParsedContext& ctx = run.ctx;
    // Numbers set by hand are kept only as a pair. If either is missing, all three values are read
    // from the file name again, as they are for an item without an override.
    if (!r.manualOverride || !r.season || !r.episode) {
        r.season = tvToQint(parsed::s(ctx));
        r.episode = tvToQint(parsed::e(ctx));
        r.episodeEnd = tvToQint(parsed::eEnd(ctx));
    }
    if (!r.manualOverride)
        r.part = tvToQint(parsed::part(ctx));
    std::optional<qint64> season = r.season ? r.season : tvToQint(parsed::s(ctx));
    const std::optional<qint64> episode = r.episode ? r.episode : tvToQint(parsed::e(ctx));
    const bool inferred = parsed::seasonInferred(ctx);
    if (inferred) {
        const QString folder = analysis_text::folderOfPath(path);
        if (const std::optional<FolderHint> hint =
                folder.isEmpty() ? std::nullopt : showAndSeasonFromFolderName(folder)) {
            // Only the season used for the lookups changes here. A file that gives just episode 5,
            // in a folder that hints at season 3, is looked up as season 3, episode 5.
            season = hint->season;
            run.log << QStringLiteral("Using folder season hint: S%1 (E-only filename in Season %1 folder)")
                           .arg(hint->season);
        }
    }
    const QString show = parsed::showName(ctx).trimmed();
    run.log << QStringLiteral("Parsed: Show='") + parsed::showName(ctx) + QStringLiteral("', S") +
                   tvNumberOrNull(tvToQint(parsed::s(ctx))) + u'E' + tvNumberOrNull(tvToQint(parsed::e(ctx))) +
                   QStringLiteral(", Title='") + parsed::candidateTitle(ctx) + u'\'' +
                   (inferred ? QStringLiteral(" (season inferred)") : QString());
    if (r.manualOverride && season != tvToQint(parsed::s(ctx)))
        run.log << QStringLiteral("Using manual S") + tvNumberOrNull(season) + u'E' + tvNumberOrNull(episode);

    // An exception is held back until the debug log has been written to the row, so a failed
    // analysis still shows how far it got. It is then rethrown to the caller.
    std::exception_ptr failure;
    try {
        if (!r.tvdbId && !r.manualOverride) {
            // An item without an id can take over the series that consensusSeriesId finds in the
            // database. This has to come before the lookups, since the id decides whether the
            // known-series path is tried at all.
            const std::optional<qint64> consensus = co_await consensusSeriesId(database, r);
            if (consensus) {
                r.tvdbId = consensus;
                r.tmdbId = std::nullopt;
                run.log << QStringLiteral("Applied Consensus ID: ") + QString::number(*consensus);
            }
        }
        // Set once a step has filled the row, even if only for Review. The known id is tried
        // first, the search runs only if that gave up, and the fallback runs only if both did.
        bool done = false;
        if (r.tvdbId && client && season && episode)
            done = co_await tvKnownSeriesPath(run, *season, *episode);
        if (!done && client && season && episode && !show.isEmpty())
            done = co_await tvSearchSeriesForItem(run, show, *season, *episode);
        if (!done) {
            // The tests go from the most basic cause to the last: no client, no numbers, no
            // result, no show name. The log thus names the first thing that stopped the lookup.
            if (!client)
                run.log << QStringLiteral("TVDB lookups are off (Settings → Library) or offline.");
            else if (!season || !episode)
                run.log << QStringLiteral("No season/episode parsed from the file name, so no episode lookup.");
            else if (!show.isEmpty())
                run.log << QStringLiteral("TVDB found nothing for '") + show + QStringLiteral("'.");
            else
                run.log << QStringLiteral("No show name parsed from the file name, so no lookup.");
            applyTvFallback(item, ctx, naming, run.log);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    r.matchDebugLog = run.log.join(u'\n') + run.closing;
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace pel
