// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"

#include "core/types/PelError.h"
#include "core/text/TitleText.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/engine/MediaFileName.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace pel {

// Named rather than anonymous: the analysis coroutine's frame holds one.
namespace kind_decision_detail {

// The points each kind has gathered, and what the service searches answered.
struct KindTally {
    int tv = 0;
    int film = 0;
    bool skipFilmSearch = false;
    bool answered = false;
    int seriesScore = 0;
    int filmScore = 0;
};

}  // namespace kind_decision_detail

namespace {

using kind_decision_detail::KindTally;

QString kindFlagText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString kindNumberOrNull(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

double kindClamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

QString kindSegmentedForSearch(const QString& name, const char* what, QStringList& log)
{
    Q_UNUSED(what);
    if (name.isEmpty() || name.contains(u' ') || name.size() <= 8)
        return name;
    const QString segmented = segmentWords(name);
    if (segmented == name)
        return name;
    log << QStringLiteral("Word segmentation: '") + name + QStringLiteral("' → '") + segmented + u'\'';
    return segmented;
}

// The kind decision's log follows the TV or film log under its marker.
void appendScoringLog(db::MediaItem& r, const QStringList& log)
{
    r.matchDebugLog = r.matchDebugLog.value_or(QString()) + QStringLiteral("\n--- SCORING ---\n") + log.join(u'\n');
}

// A failed TV analysis still leaves its log on the item before the failure
// reaches the queue.
QCoro::Task<> analyzeTvAndFinish(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                                 AnalysisProgress progress, MetadataProxyClient* client, QStringList& log)
{
    std::exception_ptr failure;
    try {
        co_await analyzeTvItem(database, item, naming, progress, client);
        co_await applyMultiEpisodeTitleMode(item, client, naming);
    } catch (...) {
        failure = std::current_exception();
    }
    appendScoringLog(item.row, log);
    if (failure)
        std::rethrow_exception(failure);
}

// Names a multi-episode file again with the given episode title.
void rebuildMultiEpisodeName(db::MediaItem& r, const AnalysisNaming& naming, qint64 season,
                             const std::optional<QString>& title)
{
    QString show = firstJsonListEntry(r.candidatesJson.value_or(QString()));
    if (show.isEmpty())
        show = QStringLiteral("Show");
    MediaNameRequest q;
    q.title = show;
    q.season = int(season);
    q.episode = int(*r.episode);
    q.episodeEnd = int(*r.episodeEnd);
    q.episodeTitle = title;
    q.kind = QStringLiteral("TV");
    q.format = naming.format;
    q.platform = naming.platform;
    q.language = naming.language;
    q.capitalization = QStringLiteral("as_matched");
    if (r.part)
        q.part = int(*r.part);
    q.extension = r.extension;
    r.newName = buildMediaFileName(q);
}

// An item whose kind the user chose is analysed as that kind, without scoring.
QCoro::Task<> analyzeWithManualKind(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                                    AnalysisProgress progress, MetadataProxyClient* client, QString path,
                                    QStringList& log)
{
    db::MediaItem& r = item.row;
    log << QStringLiteral("Using manual override (type=") + r.type + QStringLiteral(").");
    if (r.type == QLatin1String("TV")) {
        const ParsedContext ctx = parseMediaFileName(r.fileName, path, QStringLiteral("TV"));
        const std::optional<int> part = parsed::part(ctx);
        r.part = part ? std::optional<qint64>(*part) : std::nullopt;
        co_await analyzeTvAndFinish(database, item, naming, progress, client, log);
    } else if (r.type == QLatin1String("Movie")) {
        co_await analyzeFilmItem(item, naming, progress, client);
        appendScoringLog(r, log);
    } else {
        appendScoringLog(r, log);
    }
}

void logKindPrecheck(const AnalysisContext& ctx, QStringList& log)
{
    log << QStringLiteral("Precheck: pathTV=") + kindFlagText(ctx.pathSuggestsTV) + QStringLiteral(", pathMovie=") +
               kindFlagText(ctx.pathSuggestsMovie) + QStringLiteral(", hasS/E=") +
               kindFlagText(ctx.parsedTvHasSeasonEpisode) + QStringLiteral(", S/E inferred=") +
               kindFlagText(ctx.parsedTvSeasonInferred) + QStringLiteral(", hasYear=") +
               kindFlagText(ctx.parsedMovieHasYear);
    log << QStringLiteral("Parsed TV: showName='") + parsed::showName(ctx.ctxTV) + QStringLiteral("', S=") +
               kindNumberOrNull(parsed::s(ctx.ctxTV)) + QStringLiteral(", E=") +
               kindNumberOrNull(parsed::e(ctx.ctxTV)) + QStringLiteral(", candidateTitle='") +
               parsed::candidateTitle(ctx.ctxTV) + u'\'';
}

// Points from the path and the file name alone.
KindTally kindTallyFromHints(const AnalysisContext& ctx, QStringList& log)
{
    KindTally t;
    if (ctx.pathSuggestsTV) {
        t.tv += 30;
        log << QStringLiteral("PATH HINT: TV/Season Folder (+30)");
    }
    if (ctx.pathSuggestsMovie) {
        t.film += 20;
        log << QStringLiteral("PATH HINT: Movie (+20)");
    }
    if (ctx.parsedTvHasSeasonEpisode) {
        int k = 50;
        QString label = QStringLiteral("explicit");
        if (ctx.parsedTvBareNumericSE) {
            k = ctx.pathSuggestsTV ? 30 : 10;
            label = ctx.pathSuggestsTV ? QStringLiteral("bare numeric + TV path") : QStringLiteral("bare numeric");
        } else if (ctx.parsedTvSeasonInferred) {
            k = 20;
            label = QStringLiteral("inferred");
        }
        t.tv += k;
        log << QStringLiteral("REGEX HINT: Found S%1E%2 (%3) (+%4 TV)")
                   .arg(*parsed::s(ctx.ctxTV))
                   .arg(*parsed::e(ctx.ctxTV))
                   .arg(label)
                   .arg(k);
        if (!ctx.parsedTvBareNumericSE && !ctx.parsedTvSeasonInferred) {
            t.skipFilmSearch = true;
            log << QStringLiteral("Explicit SxxExx detected - skipping movie scoring pass (J2).");
        }
    } else if (ctx.parsedMovieHasYear) {
        t.film += 30;
        log << QStringLiteral("REGEX HINT: Year in name, no S/E (+30 Movie)");
    }
    return t;
}

// A search of the kind decision: the name as the file gives it
// first, the most likely to match; its word-split form only when that finds
// nothing. The name searched is given back with the results.
QCoro::Task<std::pair<JsonList, QString>> searchPlainThenSplit(MetadataProxyClient& client, QString plain,
                                                               QString split, bool films, QStringList& log)
{
    QString searched = plain;
    JsonList results;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString query = searched.trimmed();
        if (films)
            results = co_await client.searchMovies(query, std::nullopt);
        else
            results = co_await client.searchSeries(query);
        if (!results.isEmpty() || attempt == 1 || split.isEmpty() || split == plain)
            break;
        log << (films ? QStringLiteral("No film for '") : QStringLiteral("No series for '")) + query +
                   QStringLiteral("', searching the split name '") + split + u'\'';
        searched = split;
    }
    co_return std::make_pair(results, searched);
}

QCoro::Task<> scoreSeriesSearch(MetadataProxyClient& client, const AnalysisContext& ctx, QString tvName,
                                AnalysisProgress progress, KindTally& tally, QStringList& log)
{
    log << QStringLiteral("Searching TVDB (series) [primary]...");
    progress(QStringLiteral("TVDB search (scoring)"));
    try {
        const auto [results, searchedName] =
            co_await searchPlainThenSplit(client, ctx.parsedTvShowName, tvName, false, log);
        if (!results.isEmpty()) {
            tally.answered = true;
            const auto [score, matched] = bestNameScore(searchedName, results.front());
            tally.seriesScore = score;
            log << QStringLiteral("TVDB found series: ") + matched + QStringLiteral(" (Score: ") +
                       QString::number(score) + u')';
            tally.tv += score >= 90 ? 40 : score >= 70 ? 20 : 30;
            if (ctx.parsedTvHasSeasonEpisode && score > 60)
                tally.tv += 20;
        }
    } catch (const std::exception& e) {
        log << QStringLiteral("TVDB scoring error: ") + errorText(e);
    }
}

QCoro::Task<> scoreFilmSearch(MetadataProxyClient& client, const AnalysisContext& ctx, QString filmTitle,
                              AnalysisProgress progress, KindTally& tally, QStringList& log)
{
    log << QStringLiteral("Searching TVDB (movies) [primary]...");
    progress(QStringLiteral("TVDB movie search (scoring)"));
    try {
        const auto [results, searchedTitle] =
            co_await searchPlainThenSplit(client, ctx.parsedMovieTitle, filmTitle, true, log);
        if (!results.isEmpty()) {
            tally.answered = true;
            const auto [score, matched] = bestNameScore(searchedTitle, results.front());
            tally.filmScore = score;
            log << QStringLiteral("TVDB Movie Top: ") + matched + QStringLiteral(" (Score: ") + QString::number(score) +
                       u')';
            tally.film += score >= 90 ? 40 : score >= 70 ? 20 : 0;
        }
    } catch (const std::exception& e) {
        log << QStringLiteral("TVDB movie scoring error: ") + errorText(e);
    }
}

// A show name read from the folders stands for a show only where the file
// says it is an episode or lies in a TV folder; otherwise the folder (a
// download folder, "incoming") is only where the file happens to be.
bool seriesNameWorthSearching(const AnalysisContext& ctx, QStringList& log)
{
    if (ctx.parsedTvShowName.isEmpty())
        return false;
    if (!ctx.parsedTvShowNameFromPath || ctx.parsedTvHasSeasonEpisode || ctx.pathSuggestsTV)
        return true;
    log << QStringLiteral("The show name '") + ctx.parsedTvShowName +
               QStringLiteral(
                   "' comes from the folder, and nothing in the name or the path says this is an "
                   "episode: no series search.");
    return false;
}

// The kind with more points wins, TV on a tie the path does not break; an
// item with no points at all waits for the user's choice.
QCoro::Task<> analyzeAsDecidedKind(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                                   AnalysisProgress progress, MetadataProxyClient* client, const AnalysisContext& ctx,
                                   KindTally tally, QStringList& log)
{
    db::MediaItem& r = item.row;
    int tv = tally.tv;
    int film = tally.film;
    log << QStringLiteral("FINAL SCORE -> TV: %1 vs Movie: %2").arg(tv).arg(film);
    if (tv == film && tv > 0) {
        if (ctx.pathSuggestsMovie) {
            film += 1;
            log << QStringLiteral("Tie-break: path suggests Movie.");
        } else if (ctx.pathSuggestsTV) {
            tv += 1;
            log << QStringLiteral("Tie-break: path suggests TV.");
        }
    }

    if (tv >= film && tv >= 1) {
        r.type = QStringLiteral("TV");
        const std::optional<int> part = parsed::part(ctx.ctxTV);
        r.part = part ? std::optional<qint64>(*part) : std::nullopt;
        item.confidence = kindConfidence(tally.answered, film, tally.seriesScore, tv);
        log << QStringLiteral("Confidence (type=TV): ") + QString::number(*item.confidence);
        co_await analyzeTvAndFinish(database, item, naming, progress, client, log);
        co_return;
    }
    if (film < 1) {
        r.type = QStringLiteral("Unknown");
        r.status = QStringLiteral("Review");
        r.newName = std::nullopt;
        r.destinationPath = std::nullopt;
        item.confidence = 0.0;
        log << QStringLiteral("No clear TV or Movie evidence. Please choose type in the inspector.");
        appendScoringLog(r, log);
        co_return;
    }
    r.type = QStringLiteral("Movie");
    item.confidence = kindConfidence(tally.answered, tv, tally.filmScore, film);
    log << QStringLiteral("Confidence (type=Movie): ") + QString::number(*item.confidence);
    co_await analyzeFilmItem(item, naming, progress, client);
    appendScoringLog(r, log);
}

}  // namespace

AnalysisNaming AnalysisNaming::from(const NamingSettings& s)
{
    AnalysisNaming n;
    n.format = s.format;
    n.platform = s.platform;
    n.language = s.language;
    n.layoutsKey = s.layoutsKey;
    n.moviesIncludeYear = s.moviesIncludeYear;
    n.multiEpTitleMode = s.multiEpTitleMode;
    n.wordCapitalization = s.wordCapitalization;
    return n;
}

AnalysisContext analysisContext(const QString& fileName, const QString& fullPath)
{
    AnalysisContext c;
    QString p = fullPath;
    p.replace(u'\\', u'/');
    p = p.toLower();
    for (const char* needle : {"/tv shows", "tv series", "/series", "/season", "/tv/", "/shows/", "/anime/"})
        if (p.contains(QLatin1String(needle)))
            c.pathSuggestsTV = true;
    c.pathSuggestsMovie = p.contains(QLatin1String("/movies")) || p.contains(QLatin1String("/films"));
    c.ctxTV = parseMediaFileName(fileName, fullPath, QStringLiteral("TV"));
    c.ctxMovie = parseMediaFileName(fileName, fullPath, QStringLiteral("Movie"));
    c.parsedTvHasSeasonEpisode = parsed::s(c.ctxTV).has_value() && parsed::e(c.ctxTV).has_value();
    c.parsedTvSeasonInferred = parsed::seasonInferred(c.ctxTV);
    c.parsedTvBareNumericSE = parsed::bareNumericSE(c.ctxTV);
    c.parsedMovieHasYear = !parsed::year(c.ctxMovie).value_or(QString()).isEmpty();
    c.parsedTvShowName = parsed::showName(c.ctxTV).trimmed();
    c.parsedTvShowNameFromPath = parsed::showNameFromPath(c.ctxTV);
    c.parsedMovieTitle = parsed::showName(c.ctxMovie).trimmed();
    c.pathYears = pathHints(fullPath).years;
    return c;
}

double kindConfidence(bool serviceAnswered, int loserPoints, int serviceScore, int winnerPoints)
{
    if (winnerPoints < 1)
        return 0.0;
    const double share = kindClamp01(winnerPoints / 110.0);
    const int sum = winnerPoints + loserPoints;
    const double margin = sum < 1 ? 1.0 : kindClamp01(double(winnerPoints - loserPoints) / double(sum));
    const double evidence = kindClamp01(0.5 * share + 0.5 * margin);
    const double service = kindClamp01(serviceScore / 100.0);
    double confidence = kindClamp01(0.6 * evidence + 0.4 * service);
    if (!serviceAnswered)
        confidence = std::min(confidence, 0.45);
    return std::round(confidence * 1000.0) / 1000.0;
}

QCoro::Task<> applyMultiEpisodeTitleMode(AnalysedQueueItem& item, MetadataProxyClient* client, AnalysisNaming naming)
{
    db::MediaItem& r = item.row;
    if (!r.episode || !r.episodeEnd || !(*r.episode < *r.episodeEnd))
        co_return;
    const qint64 season = r.season.value_or(1);
    if (naming.multiEpTitleMode == QLatin1String("none")) {
        r.episodeTitle = std::nullopt;
        rebuildMultiEpisodeName(r, naming, season, std::nullopt);
        co_return;
    }
    if (naming.multiEpTitleMode != QLatin1String("all"))
        co_return;
    QStringList titles;
    const QString first = r.episodeTitle.value_or(QString());
    if (!first.isEmpty())
        titles << first;
    if (client && r.tvdbId) {
        const QString language = toThreeLetterLanguageCode(naming.language);
        const QString show = firstJsonListEntry(r.candidatesJson.value_or(QString()));
        for (qint64 e = *r.episode + 1; e <= *r.episodeEnd; ++e) {
            const std::optional<QString> wanted = language;
            const std::optional<Json> episode = co_await client->getSeasonEpisode(*r.tvdbId, season, e, wanted);
            if (!episode)
                continue;
            const QString title = episodeNameOf(*episode).trimmed();
            if (title.isEmpty() || hasEpisodeMarker(title, show))
                continue;
            titles << title;
        }
    }
    if (titles.size() <= 1)
        co_return;
    const QString joined = titles.join(QStringLiteral(" & "));
    r.episodeTitle = joined;
    rebuildMultiEpisodeName(r, naming, season, joined);
}

QCoro::Task<> analyzeQueueItem(db::AppDatabase& database, AnalysedQueueItem& item, AnalysisNaming naming,
                               AnalysisProgress progress, MetadataProxyClient* client)
{
    db::MediaItem& r = item.row;
    QStringList log;
    log << QStringLiteral("Analyzing: ") + r.fileName;
    const QString path = r.originalPath.isEmpty() ? r.fileName : r.originalPath;
    const bool automatic = !r.manualOverride || (!r.tmdbId && !r.tvdbId && r.type != QLatin1String("TV") &&
                                                 r.type != QLatin1String("Movie"));
    if (!automatic) {
        co_await analyzeWithManualKind(database, item, naming, progress, client, path, log);
        co_return;
    }

    const AnalysisContext ctx = analysisContext(r.fileName, path);
    const QString tvName = kindSegmentedForSearch(ctx.parsedTvShowName, "show", log);
    const QString filmTitle = kindSegmentedForSearch(ctx.parsedMovieTitle, "film", log);
    logKindPrecheck(ctx, log);
    KindTally tally = kindTallyFromHints(ctx, log);
    if (client) {
        if (seriesNameWorthSearching(ctx, log))
            co_await scoreSeriesSearch(*client, ctx, tvName, progress, tally, log);
        if (!tally.skipFilmSearch && !filmTitle.isEmpty())
            co_await scoreFilmSearch(*client, ctx, filmTitle, progress, tally, log);
    } else {
        log << QStringLiteral(
            "TVDB is disabled or offline. Falling back to path-parsing only - Settings > Library > 'Use TVDB' "
            "turns lookups on.");
    }
    co_await analyzeAsDecidedKind(database, item, naming, progress, client, ctx, tally, log);
}

}  // namespace pel
