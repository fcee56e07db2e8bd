// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/analysis/QueueItemAnalysis.h"

#include "naming/analysis/AnalysisText.h"

#include "core/types/PelError.h"
#include "database/queries/NamingQueries.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/engine/FolderDestinations.h"
#include "naming/sortbay/ShowSeasonFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace episode_title_checks_detail {

// Decides which series or episode a TV queue item belongs to by comparing titles and by looking at
// its neighbours in the same folder. verifyByEpisodeTitles chooses between several candidate
// series, findEpisodeByTitle walks the seasons of one known series, and consensusSeriesId borrows
// the id that siblings already carry, loading them through queueItemsInFolder. These three answer
// nullopt rather than a weak guess, so the caller has to handle a missing verdict. Nothing here
// writes to the queue; results go back to the caller.
QString titleWithoutLeadingThe(const QString& text)
{
    static const QRegularExpression the(QStringLiteral("^the "), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.remove(the);
    return out.trimmed();
}

QChar pathSeparatorIn(const QString& path)
{
    // A path with both separators, or with neither, gets the forward slash.
    return path.contains(u'\\') && !path.contains(u'/') ? QChar(u'\\') : QChar(u'/');
}

// A candidate series with its best-matching episode and that episode's score.
struct Scored {
    Json series;
    Json episode;
    int score = 0;
};

}  // namespace episode_title_checks_detail

using namespace episode_title_checks_detail;

QCoro::Task<std::optional<EpisodeTitleVerdict>> verifyByEpisodeTitles(QString title, JsonList results,
                                                                      std::optional<int> episode, SeasonFetch fetch,
                                                                      QStringList& log, int season)
{
    // With a single candidate there is nothing to tell apart, so no season is fetched.
    if (results.size() <= 1 || title.isEmpty())
        co_return std::nullopt;
    QList<Scored> scored;
    int taken = 0;
    for (const Json& result : std::as_const(results)) {
        if (taken >= 4)
            break;
        const std::optional<qint64> id = candidateTvdbId(result);
        if (!id)
            continue;
        // Counted only after the id check, so results without an id do not use up one of the four
        // season fetches.
        ++taken;
        JsonList episodes;
        // A failed fetch costs only this candidate its episodes: it stays in the list with score 0
        // and the others are still compared.
        try {
            episodes = co_await fetch(*id);
        } catch (const std::exception& e) {
            log << QStringLiteral("Episode-title verification: season fetch failed for '") +
                       jsonMemberText(result, "name") + QStringLiteral("' — ") + errorText(e);
        }
        Scored s{result, Json(), 0};
        bool any = false;
        for (const Json& ep : std::as_const(episodes)) {
            const QString name = episodeNameOf(ep);
            if (name.isEmpty())
                continue;
            int score = analysis_text::episodeTitleScore(title, name);
            const auto number = ep.find("episode_number");
            // An equal episode number adds 5, enough to lift a title score of 66 over the 70
            // needed below. The integer check comes first because get would throw on a text value.
            if (episode && number != ep.end() && number->is_number_integer() && number->get<qint64>() == *episode)
                score += 5;
            // The flag lets the first named episode in even at score 0; after that only a strictly
            // higher score replaces it, so ties keep the earlier episode.
            if (!any || score > s.score) {
                s.score = score;
                s.episode = ep;
                any = true;
            }
        }
        scored.append(s);
    }
    // The stable sort leaves equal scores in the order of the search results.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QStringList parts;
    for (const Scored& s : std::as_const(scored))
        parts << jsonMemberText(s.series, "name") + u'=' + QString::number(s.score);
    log << QStringLiteral("Episode-title verification (S") + QString::number(season) + QStringLiteral(" E") +
               (episode ? QString::number(*episode) : QString()) + QStringLiteral(" \"") + title +
               QStringLiteral("\"): ") + parts.join(QStringLiteral(", "));
    if (scored.isEmpty())
        co_return std::nullopt;
    // When only one candidate had an id, the runner-up counts as 0 and the 70 limit alone decides.
    const int second = scored.size() > 1 ? scored[1].score : 0;
    const Scored& top = scored.front();
    // The winner needs 70 and a lead of 15: 85 against 70 passes, 85 against 71 does not.
    if (top.score < 70 || top.score - second < 15)
        co_return std::nullopt;
    log << QStringLiteral("Episode-title verification: chose '") + jsonMemberText(top.series, "name") +
               QStringLiteral("' — '") + episodeNameOf(top.episode) + QStringLiteral("' scored ") +
               QString::number(top.score) + u'.';
    co_return EpisodeTitleVerdict{top.series, top.episode, top.score};
}

QCoro::Task<std::optional<Json>> findEpisodeByTitle(MetadataProxyClient& client, qint64 tvdbId, QString title,
                                                    QString language)
{
    const QString strippedTitle = titleWithoutLeadingThe(title);
    std::optional<Json> best;
    int bestScore = -1;
    for (qint64 season = 1; season <= 30; ++season) {
        const std::optional<QString> wanted = language;
        const JsonList episodes = co_await client.getSeasonEpisodes(tvdbId, season, wanted);
        // The first empty season ends the walk, so a series with nothing in season 3 is not
        // searched from season 4 on. Season 0 is never asked for.
        if (episodes.isEmpty())
            break;
        for (const Json& ep : episodes) {
            const QString name = episodeNameOf(ep);
            int score = titleMatchScore(title, name);
            const QString strippedName = titleWithoutLeadingThe(name);
            // Lets "The Storm" and "Storm" compare as equals. This can only raise the score, and
            // it is skipped when either side has nothing left.
            if (!strippedTitle.isEmpty() && !strippedName.isEmpty())
                score = std::max(score, titleMatchScore(strippedTitle, strippedName));
            score = std::max(score, bestPartScore(title, name));
            if (score > bestScore) {
                bestScore = score;
                best = ep;
            }
        }
        // Tested after the whole season, so a better episode later in the same season can still
        // win; a score of 90 or more saves the remaining requests.
        if (bestScore > 89)
            break;
    }
    if (best && bestScore >= 50)
        co_return best;
    co_return std::nullopt;
}

QCoro::Task<QList<db::MediaItem>> queueItemsInFolder(db::AppDatabase& database, QString path,
                                                     std::optional<QString> type, std::optional<qint64> leaveOut)
{
    const QString folder = analysis_text::folderOfPath(path);
    QList<db::MediaItem> out;
    if (folder.isEmpty())
        co_return out;
    // A prefix compare rather than LIKE: folder names may hold % and _.
    const QString prefix = folder + pathSeparatorIn(path);
    const QList<db::MediaItem> rows = co_await db::renameQueueItemsUnder(database, prefix, type);
    for (const db::MediaItem& row : rows) {
        if (analysis_text::folderOfPath(row.originalPath) != folder)
            continue;
        if (leaveOut && row.id == *leaveOut)
            continue;
        out.append(row);
    }
    co_return out;
}

QCoro::Task<std::optional<qint64>> consensusSeriesId(db::AppDatabase& database, db::MediaItem item)
{
    const QString path = item.originalPath.isEmpty() ? item.fileName : item.originalPath;
    const QString folder = analysis_text::folderOfPath(path);
    const std::optional<FolderHint> hint = folder.isEmpty() ? std::nullopt : showAndSeasonFromFolderName(folder);
    // An item that does not fit the show and season its own folder names must not inherit an id
    // from that folder.
    if (hint && !matchesShowSeasonFolder(item.fileName, path, hint->showName, hint->season))
        co_return std::nullopt;
    const std::optional<QString> tvType = QStringLiteral("TV");
    const std::optional<qint64> self = item.id;
    QList<db::MediaItem> siblings = co_await queueItemsInFolder(database, path, tvType, self);
    // The same test drops siblings that do not fit, so strays have no vote.
    if (hint) {
        QList<db::MediaItem> kept;
        for (const db::MediaItem& s : std::as_const(siblings))
            if (matchesShowSeasonFolder(s.fileName, s.originalPath, hint->showName, hint->season))
                kept.append(s);
        siblings = kept;
    }
    const QString showName = parsed::showName(parseMediaFileName(item.fileName, path)).trimmed();
    if (showName.isEmpty())
        co_return std::nullopt;
    const bool anyMatched =
        std::any_of(siblings.begin(), siblings.end(), [](const db::MediaItem& s) { return s.tvdbId.has_value(); });
    // Also guards order.front() below, which needs at least one sibling with an id.
    if (!anyMatched)
        co_return std::nullopt;
    // A hand-matched sibling outranks the vote, and its id is returned without the folder check.
    // Only the first such sibling is tried; if its leading candidate scores below 60 against this
    // item's show name, the vote decides.
    for (const db::MediaItem& s : std::as_const(siblings)) {
        if (!s.manualOverride || !s.tvdbId || !s.candidatesJson)
            continue;
        if (titleMatchScore(firstJsonListEntry(*s.candidatesJson), showName) > 59)
            co_return s.tvdbId;
        break;
    }
    // The hash has no fixed order, so this list remembers which id came first. Ids 7, 9, 9, 7 give
    // two votes each, and 7 wins because only a strictly higher count replaces it.
    QList<qint64> order;
    QHash<qint64, int> counts;
    for (const db::MediaItem& s : std::as_const(siblings)) {
        if (!s.tvdbId)
            continue;
        if (!counts.contains(*s.tvdbId))
            order.append(*s.tvdbId);
        ++counts[*s.tvdbId];
    }
    qint64 winner = order.front();
    for (qint64 id : std::as_const(order))
        if (counts.value(id) > counts.value(winner))
            winner = id;
    // The title to check the winner against: the leading candidate of the first sibling that holds
    // the winning id.
    QString reference;
    for (const db::MediaItem& s : std::as_const(siblings)) {
        if (s.tvdbId == winner) {
            reference = firstJsonListEntry(s.candidatesJson.value_or(QString()));
            break;
        }
    }
    QStringList names;
    names << showName;
    for (const db::MediaItem& s : std::as_const(siblings)) {
        const QString n = parsed::showName(parseMediaFileName(s.fileName, s.originalPath)).trimmed();
        if (!n.isEmpty())
            names << n;
    }
    // The majority alone is not enough: the folder name has to agree with the parsed names and the
    // reference, and then the reference has to score 60 or more against this item's own show name.
    if (!folderNameMatchesCandidates(folder, names, reference))
        co_return std::nullopt;
    if (titleMatchScore(reference, showName) < 60)
        co_return std::nullopt;
    co_return winner;
}

}  // namespace pel
