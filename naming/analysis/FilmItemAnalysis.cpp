// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"

#include "naming/analysis/AnalysisText.h"

#include "core/text/TitleText.h"
#include "core/types/PelError.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/CandidateRanking.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"

#include <QRegularExpression>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace film_item_analysis_detail {

// Gives a film queue item its new name, destination, candidates and status. analyzeFilmItem drives
// it: the file name is parsed, a film the user matched by hand is tried first, then a series of
// title searches, and last a name built from the parsed facts alone. The two matched routes meet
// in filmWriteName, while applyFilmFallback writes the row itself. The row is changed in place
// along the way, and the log lines gathered by each step end up in its matchDebugLog.
void filmAddUnique(QStringList& list, const QString& text)
{
    if (!text.isEmpty() && !list.contains(text))
        list << text;
}

QString filmYearTip(bool yearsWanted)
{
    return yearsWanted
               ? QStringLiteral(
                     "You can disable 'Include year in movie names' in Settings if you don't want the year shown.")
               : QStringLiteral("You can enable 'Include year in movie names' in Settings if you want the year shown.");
}

// Turns empty text into an absent value, so the destination and the stored facts see "no year"
// rather than an empty one.
std::optional<QString> filmNonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The film's file name in the user's naming, with the year only when it is to be shown.
QString filmFileName(const QString& title, const std::optional<QString>& shownYear,
                     const std::optional<QString>& edition, const QString& extension, const AnalysisNaming& naming)
{
    MediaNameRequest q;
    q.title = title;
    q.year = shownYear;
    q.edition = edition;
    q.kind = QStringLiteral("Movie");
    q.format = naming.format;
    q.platform = naming.platform;
    q.language = naming.language;
    q.capitalization = naming.wordCapitalization;
    q.extension = extension;
    return buildMediaFileName(q);
}

// Name, destination and film facts of a matched or user-picked film.
void filmWriteName(db::MediaItem& r, const QString& name, const QString& releaseYear,
                   const std::optional<QString>& edition, const std::optional<QString>& genre,
                   const AnalysisNaming& naming)
{
    // Two years travel on from here. With the setting off, a film from 1999 has no shown year in
    // its file name, yet the destination call and the stored facts still receive 1999 as the
    // release year.
    const std::optional<QString> shown =
        naming.moviesIncludeYear && !releaseYear.isEmpty() ? std::optional<QString>(releaseYear) : std::nullopt;
    r.newName = filmFileName(name, shown, edition, r.extension, naming);
    r.destinationPath =
        movieDestinationFolder(name, naming.format, naming.layoutsKey, filmNonEmpty(releaseYear), shown, genre);
    MovieNameFacts facts;
    facts.title = name;
    facts.year = shown;
    facts.edition = edition;
    facts.language = naming.language;
    facts.genre = genre;
    facts.releaseYear = filmNonEmpty(releaseYear);
    r.namePartsJson = movieNameFactsToJson(facts);
}

// Tries the record in the client's language first, then the name or title of the record passed in.
// The result may be empty, and both callers have their own last resort for that.
QCoro::Task<QString> filmDisplayName(MetadataProxyClient& client, qint64 id, std::optional<Json> film)
{
    const std::optional<QString> language = client.language();
    const std::optional<Json> localized = co_await client.getMovie(id, language);
    const std::optional<DisplayChoice> choice = client.pickDisplayName(localized, client.language());
    if (choice && !choice->name.trimmed().isEmpty())
        co_return choice->name.trimmed();
    if (film)
        co_return analysis_text::firstMemberText(*film, {"name", "title"}).trimmed();
    co_return QString();
}

// The best result of one search, with the list it came from.
struct FilmSearchBest {
    Json result;
    // Kept whole so that the item's other candidates can be listed after the match.
    JsonList results;
    int score = -1;
    // Title taken from the search result itself, used when the film's record yields no name.
    QString spare;
};

// Scores at most the first ten results. Equal scores keep the earlier result, and nullopt comes
// back only for an empty list, so a poor best still has to be checked by the caller.
std::optional<FilmSearchBest> filmBestOf(const JsonList& results, const QString& parsedTitle,
                                         MetadataProxyClient& client)
{
    std::optional<FilmSearchBest> best;
    for (qsizetype i = 0; i < results.size() && i < 10; ++i) {
        const int score = bestNameScore(parsedTitle, results[i]).first;
        if (!best || score > best->score)
            best = FilmSearchBest{results[i], results, score, QString()};
    }
    if (best)
        best->spare = chooseDisplayTitle(best->result, client.language(), client.preferOriginalTitles(), std::nullopt);
    return best;
}

// One title search, with the year when the search names one.
struct Query {
    QString text;
    std::optional<int> year;
};

}  // namespace film_item_analysis_detail

using namespace film_item_analysis_detail;

// Returns an id only for a row that is marked as overridden and whose stored candidates carry the
// user-match mark.
std::optional<qint64> userMatchedFilmId(const db::MediaItem& item)
{
    if (!item.manualOverride || !item.tvdbId || !item.candidatesJson)
        return std::nullopt;
    // A plain text search, so it finds the mark only in JSON written without a space after the
    // colon.
    if (!item.candidatesJson->contains(QLatin1String("\"_userMatch\":true")))
        return std::nullopt;
    return item.tvdbId;
}

// Builds the titles to search for, without duplicates. The order matters: the first entry is the
// one filmSearchQueries also pairs with the parsed year, so the least altered title has to lead.
QStringList filmTitleVariants(const QString& title)
{
    QStringList out;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return out;
    // Drops a closing bracket, so "Heat (1995)" is searched as "Heat". A title that is nothing but
    // a bracket, such as "(500)", is kept by the check below.
    static const QRegularExpression bracket(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    QString base = QString(trimmed).remove(bracket).trimmed();
    if (base.isEmpty())
        base = trimmed;
    filmAddUnique(out, base);
    // Adds a spelling without the apostrophe: "Ocean's" also gives "Oceans".
    if (base.endsWith(QLatin1String("'s")))
        filmAddUnique(out, base.left(base.size() - 2) + u's');
    // Strips list numbers: "01 - Alien" gives "Alien". It also turns "12 Monkeys" into "Monkeys",
    // which is why the result is only added behind the base. Space is required after the number,
    // so "300" stays, and four digits do not match.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\d{1,3}\\s*[-–—.]?\\s+"));
    QString numberless = base;
    const QRegularExpressionMatch m = leadingNumber.match(numberless);
    if (m.hasMatch())
        numberless = numberless.remove(m.capturedStart(), m.capturedLength()).trimmed();
    if (numberless != base)
        filmAddUnique(out, numberless);
    // These phrases are removed wherever they stand in the title, unlike the single words of the
    // next pattern, which count only at the end.
    static const QRegularExpression edition(
        QStringLiteral(
            "\\b(director'?s?.?cut|theatrical(?:\\s*cut)?|final\\s*cut|special\\s*edition|imax(?:\\s*edition)?|"
            "criterion|anniversary(?:\\s*edition)?|collector'?s?(?:\\s*edition)?|ultimate(?:\\s*cut|edition)?|"
            "limited\\s*edition|diamond\\s*edition|unrated(?:\\s*cut)?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression version(
        QStringLiteral("[\\s\\-–—]*\\b(original|remaster(?:ed)?|extended|uncut|redux|restored|remux)\\b\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Clears separators left hanging: "Alien - Director's Cut" first becomes "Alien -" and then
    // "Alien".
    static const QRegularExpression trailing(QStringLiteral("[\\s\\-–—.]+$"));
    // Both forms are cleaned, since a title may carry a number and an edition. One trailing
    // version word is taken off per title, and a title that cleans down to nothing is dropped by
    // filmAddUnique.
    for (const QString& source : {base, numberless}) {
        if (source.isEmpty())
            continue;
        QString cleaned = QString(source).remove(edition).trimmed();
        const QRegularExpressionMatch v = version.match(cleaned);
        if (v.hasMatch())
            cleaned.remove(v.capturedStart(), v.capturedLength());
        cleaned.remove(trailing);
        cleaned = cleaned.trimmed();
        if (cleaned != source)
            filmAddUnique(out, cleaned);
    }
    // A blank variant is passed as empty text so that filmAddUnique discards it.
    for (const QString& v : showTitleSearchVariants(base))
        filmAddUnique(out, v.trimmed().isEmpty() ? QString() : v);
    return out;
}

std::optional<QString> firstGenreName(const Json& record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto genres = record.find("genres");
    if (genres == record.end() || !genres->is_array())
        return std::nullopt;
    for (const Json& g : *genres) {
        // Genres may be objects with a name or plain values; blank entries are passed over until
        // one has text.
        const QString text = g.is_object() ? jsonMemberText(g, "name") : jsonValueText(g);
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    }
    return std::nullopt;
}

// Names the item without any lookup and marks it for review. Ids and candidates already on the row
// are left alone, and no name facts are stored.
void applyFilmFallback(AnalysedQueueItem& item, const ParsedContext& ctx, const AnalysisNaming& naming)
{
    db::MediaItem& r = item.row;
    QString title = parsed::showName(ctx);
    if (title.isEmpty())
        title = nameWithoutExtension(r.fileName);
    const std::optional<QString> year = parsed::year(ctx);
    // The destination call below gets the parsed year as well as this one, so hiding the year
    // affects only the shown value.
    const std::optional<QString> shown = naming.moviesIncludeYear ? year : std::nullopt;
    r.newName = filmFileName(title, shown, parsed::edition(ctx), r.extension, naming);
    r.destinationPath = movieDestinationFolder(title, naming.format, naming.layoutsKey, year, shown, std::nullopt);
    r.status = QStringLiteral("Review");
}

namespace film_item_analysis_detail {

// The film the user matched by hand names the item, while the service still
// knows it.
QCoro::Task<bool> filmUseUserMatch(MetadataProxyClient& client, AnalysedQueueItem& item, qint64 picked,
                                   const ParsedContext& ctx, AnalysisNaming naming, AnalysisProgress progress,
                                   QStringList& log)
{
    db::MediaItem& r = item.row;
    progress(QStringLiteral("TVDB movie (your match)"));
    const std::optional<Json> film = co_await client.getMovie(picked, std::nullopt);
    // The row is not written until both the record and a name are in hand, so a false answer
    // leaves it unchanged for the name search that follows.
    if (!film)
        co_return false;
    QString name = co_await filmDisplayName(client, picked, film);
    // Has to be read before candidatesJson is replaced further down.
    if (name.isEmpty())
        name = firstJsonListEntry(r.candidatesJson.value_or(QString())).trimmed();
    QString year = jsonReleaseDate(*film);
    if (year.isEmpty() && naming.moviesIncludeYear) {
        const std::optional<Json> plain = co_await client.getMovie(picked, std::nullopt);
        if (plain)
            year = jsonReleaseDate(*plain);
    }
    if (name.isEmpty())
        co_return false;
    // Name and year are filled in by one call, so a percent sign with a digit in the film's name
    // is not taken for a placeholder.
    log << QStringLiteral("Using the film you matched (TVDB %1): %2 (%3)").arg(picked).arg(name, year);
    r.tvdbId = picked;
    r.tmdbId = std::nullopt;
    // The user's choice becomes the only candidate; the earlier list is replaced.
    Json one = Json::object();
    one["id"] = picked;
    one["title"] = name;
    one["release_date"] = year;
    r.candidatesJson = QString::fromUtf8(dumpJson(Json::array({one}), -1));
    filmWriteName(r, name, year, parsed::edition(ctx), firstGenreName(*film), naming);
    // No score is involved: a hand-picked film is ready at once.
    r.status = QStringLiteral("Ready");
    co_return true;
}

// The first title alone, then with the parsed year, then the other titles.
QList<Query> filmSearchQueries(const QStringList& titles, const std::optional<QString>& parsedYear)
{
    // The list must not be empty, which analyzeFilmItem checks before searching. For "Ocean's" and
    // "Oceans" with 2001 the order is "Ocean's", "Ocean's" with 2001, then "Oceans".
    QList<Query> queries;
    queries.append(Query{titles.front(), std::nullopt});
    bool yearNumber = false;
    const int yearValue = parsedYear.value_or(QString()).toInt(&yearNumber);
    // A year that is not a number adds no query.
    if (parsedYear && yearNumber)
        queries.append(Query{titles.front(), yearValue});
    for (qsizetype i = 1; i < titles.size(); ++i)
        queries.append(Query{titles[i], std::nullopt});
    return queries;
}

// The first five results, offered as the item's other candidates.
QString filmCandidatesJson(const JsonList& results, MetadataProxyClient& client)
{
    Json list = Json::array();
    for (qsizetype i = 0; i < results.size() && i < 5; ++i) {
        const Json& res = results[i];
        Json c = Json::object();
        // A result without an id still takes its place in the list, with null as its id.
        if (const auto cid = jsonIdOf(res, {"tvdb_id", "id"}))
            c["id"] = *cid;
        else
            c["id"] = nullptr;
        c["title"] = chooseDisplayTitle(res, client.language(), client.preferOriginalTitles(), std::nullopt);
        c["release_date"] = analysis_text::firstMemberText(res, {"release_date", "firstAired"});
        list.push_back(std::move(c));
    }
    return QString::fromUtf8(dumpJson(list, -1));
}

// Names the item after the search result it matched.
QCoro::Task<> filmApplySearchMatch(MetadataProxyClient& client, AnalysedQueueItem& item, const FilmSearchBest& best,
                                   qint64 id, const ParsedContext& ctx, AnalysisNaming naming, QStringList& log)
{
    db::MediaItem& r = item.row;
    // Set before the requests below, so the id stays on the row even if one of them throws.
    r.tvdbId = id;
    r.tmdbId = std::nullopt;
    const std::optional<Json> film = co_await client.getMovie(id, std::nullopt);
    QString name = co_await filmDisplayName(client, id, film);
    if (name.isEmpty())
        name = best.spare.trimmed();
    // The full record decides the year when there is one; the search result is used only when the
    // record could not be had.
    QString releaseYear = film ? jsonReleaseDate(*film) : jsonReleaseDate(best.result);
    if (releaseYear.isEmpty() && naming.moviesIncludeYear) {
        const std::optional<Json> plain = co_await client.getMovie(id, std::nullopt);
        if (plain) {
            releaseYear = jsonReleaseDate(*plain);
            if (!releaseYear.isEmpty())
                log << QStringLiteral("Year from TVDB extended: ") + releaseYear;
        }
    }
    log << QStringLiteral("TVDB movie match: %1 (%2) - Score: %3").arg(name, releaseYear).arg(best.score);
    r.candidatesJson = filmCandidatesJson(best.results, client);
    std::optional<QString> genre = film ? firstGenreName(*film) : std::nullopt;
    // The search result is the second source for the genre, for a missing record or one that names
    // none.
    if (!genre)
        genre = firstGenreName(best.result);
    filmWriteName(r, name, releaseYear, parsed::edition(ctx), genre, naming);
    // Only scores from 40 up arrive here: 40 to 69 ask for a review, 70 and above are ready.
    r.status = best.score < 70 ? QStringLiteral("Review") : QStringLiteral("Ready");
    log << filmYearTip(naming.moviesIncludeYear);
}

// Runs the searches in turn until one result is confident enough to name the
// item. A plain search whose best is years away from the parsed year is set
// aside until the search with that year has had its say.
QCoro::Task<bool> filmSearchAndMatch(MetadataProxyClient& client, AnalysedQueueItem& item, QStringList titles,
                                     QString title, std::optional<QString> parsedYear, const ParsedContext& ctx,
                                     AnalysisNaming naming, AnalysisProgress progress, QStringList& log)
{
    progress(QStringLiteral("TVDB movie search"));
    const QList<Query> queries = filmSearchQueries(titles, parsedYear);
    bool yearNumber = false;
    const int yearValue = parsedYear.value_or(QString()).toInt(&yearNumber);

    // Holds a good plain result from the wrong year. It can be filled only when a numeric year was
    // parsed, and then filmSearchQueries has placed the year search right behind the plain one, so
    // it is always looked at again.
    std::optional<FilmSearchBest> setAside;
    bool yearQueryRan = false;
    for (const Query& query : queries) {
        const std::optional<int> year = query.year;
        const JsonList results = co_await client.searchMovies(query.text, year);
        // Scored against the parsed title rather than the query text, so a shortened query cannot
        // earn a high score just by matching itself.
        std::optional<FilmSearchBest> best = filmBestOf(results, title, client);
        if (year) {
            yearQueryRan = true;
            // Say "Dune" was parsed with 2021 and the plain best is from 1984. That one waits
            // here, and wins only if the search with 2021 brings nothing scoring 40 or more.
            if ((!best || best->score < 40) && setAside) {
                log << QStringLiteral("TVDB year search: nothing usable; taking the plain best.");
                best = setAside;
            }
            // Dropped either way: once the year search has run, later titles are judged by score
            // alone.
            setAside.reset();
        } else if (!yearQueryRan && parsedYear && yearNumber && best && best->score >= 40) {
            const QString found = jsonReleaseDate(best->result);
            bool ok = false;
            const int foundYear = found.toInt(&ok);
            // One year of difference is accepted, so 1998 passes for 1999. A release date that
            // does not read as a plain number skips the test.
            if (ok && std::abs(foundYear - yearValue) > 1) {
                log << QStringLiteral("TVDB movie search: best is from %1, not %2; asking for %2 first.")
                           .arg(found, *parsedYear);
                setAside = best;
                continue;
            }
        }
        if (!best || best->score < 40)
            continue;
        const std::optional<qint64> id = jsonIdOf(best->result, {"tvdb_id", "id"});
        // A result that cannot be identified is no match, however well it scores; the next query
        // gets its turn.
        if (!id)
            continue;
        co_await filmApplySearchMatch(client, item, *best, *id, ctx, naming, log);
        co_return true;
    }
    log << QStringLiteral("TVDB movie search: no confident match.");
    co_return false;
}

}  // namespace film_item_analysis_detail

// The item must outlive the coroutine, since its row is written through the reference after each
// wait. A null client is allowed and leads straight to the fallback.
QCoro::Task<> analyzeFilmItem(AnalysedQueueItem& item, AnalysisNaming naming, AnalysisProgress progress,
                              MetadataProxyClient* client)
{
    db::MediaItem& r = item.row;
    QStringList log;
    log << QStringLiteral("Analyzing Movie: ") + r.fileName;
    // Cleared first, so that a fallback or an error does not leave the facts of an earlier
    // analysis on the row.
    r.namePartsJson = std::nullopt;
    const QString path = analysis_text::itemPathOf(r);
    const ParsedContext ctx = parseMediaFileName(r.fileName, path, QStringLiteral("Movie"));
    QString title = parsed::showName(ctx).trimmed();
    if (title.isEmpty())
        title = nameWithoutExtension(r.fileName);
    const std::optional<QString> parsedYear = parsed::year(ctx);
    log << QStringLiteral("Parsed: Title='") +
               (ctx.value(ParsedKey::showName).isNull() ? QStringLiteral("null") : parsed::showName(ctx)) +
               QStringLiteral("', Year='") + parsedYear.value_or(QStringLiteral("null")) + u'\'';
    if (!parsedYear) {
        const PathHints hints = pathHints(path);
        if (!hints.years.isEmpty())
            log << QStringLiteral("Year from path: ") + QString::number(hints.years.front());
    }
    try {
        // Without a client the user's match cannot be fetched, so the stored id is not used for
        // naming in this run.
        if (const std::optional<qint64> picked = userMatchedFilmId(r); picked && client) {
            const bool used = co_await filmUseUserMatch(*client, item, *picked, ctx, naming, progress, log);
            if (used) {
                // This early exit has to store the log itself, as it skips the last line of the
                // function.
                r.matchDebugLog = log.join(u'\n');
                co_return;
            }
            log << QStringLiteral("Could not fetch your matched film; searching by name.");
        }

        // Variants come first, then truncated and shortened titles. filmAddUnique keeps a title
        // from being searched twice, and the searches stop at the first match, so the later forms
        // cost requests only when the earlier ones fail.
        QStringList titles = filmTitleVariants(title);
        for (const QString& t : searchVariantsByTruncation(title))
            filmAddUnique(titles, t);
        for (const QString& t : searchVariantsByOmission(title))
            filmAddUnique(titles, t);

        bool matched = false;
        if (!client)
            log << QStringLiteral("TheTVDB lookups are off (Settings → Library) or offline.");
        else if (!titles.isEmpty())
            matched = co_await filmSearchAndMatch(*client, item, titles, title, parsedYear, ctx, naming, progress, log);
        // Reached with no client, no titles or no confident result; all of them end in a name
        // built from the file name.
        if (!matched) {
            log << QStringLiteral("No API match. Applying Fallback.");
            applyFilmFallback(item, ctx, naming);
            log << filmYearTip(naming.moviesIncludeYear);
        }
    } catch (const std::exception& e) {
        // Whatever was written to the row before the exception stays there; the status and the
        // error text mark it as failed, and the log gathered so far is still stored below.
        r.status = QStringLiteral("Error");
        r.errorLog = errorText(e);
        log << QStringLiteral("Error: ") + errorText(e);
    }
    r.matchDebugLog = log.join(u'\n');
}

}  // namespace pel
