// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/FixMatchService.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/LibraryReads.h"
#include "database/queries/ReviewQueries.h"
#include "library/identify/ManualSearch.h"
#include "library/metadata/CachedEpisodes.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/ShowFolder.h"
#include "core/work/PoolRun.h"
#include "views/library/actions/Reclassify.h"
#include "views/library/actions/TitleOverrideService.h"

#include <QFileInfo>

#include <QSet>

namespace pel::views {

namespace fix_match {

// What a show fix's transaction found, for the audit entry after it.
struct ShowFixState {
    // The names whose episode rows are to be re-matched, filled in before the transaction starts
    // and only read inside it.
    QStringList names;
    // Rows the transaction saved. It stays 0 when no row carries one of the names, which
    // fixMatchShow takes as nothing done.
    int count = 0;
    QString folder;
    QStringList dropped;  // chosen names of the old match
};

}  // namespace fix_match

namespace {

using fix_match::ShowFixState;

// Stamps a row as decided by the user: full confidence, source "user", and any earlier note
// cleared. It serves both episode and film rows, so a row type needs these four fields and nothing
// else in common.
template <class Row>
void markUserDecision(Row& row)
{
    row.matchStatus = QStringLiteral("Matched");
    row.matchNotes = std::nullopt;
    row.matchSource = QStringLiteral("user");
    row.matchConfidence = 100;
}

// The time for everything one action writes. Callers take it once before their transaction, so all
// its rows carry the same moment, and a supplied clock replaces the system's UTC time.
QDateTime nowOf(const FixMatchServices& services)
{
    return services.now ? services.now() : QDateTime::currentDateTimeUtc();
}

// The last step of each action here, run once its database work is done. The statistics are
// refreshed whether or not an audit writer is set; without one only a log line is left, and the
// action still counts as done.
QCoro::Task<> auditAndRefresh(FixMatchServices services, QString operation, QString target, Json details)
{
    if (services.refreshStatsCache)
        services.refreshStatsCache();
    if (services.audit)
        co_await services.audit(std::move(operation), std::move(target), std::move(details));
    else
        logLine(QStringLiteral("fixMatch"), QStringLiteral("audit not written: ") + operation);
}

QCoro::Task<> forgetAttempts(db::AppDatabase& tx, QString kind, QStringList keys)
{
    co_await db::forgetIdentifyAttempts(tx, std::move(kind), std::move(keys));
}

// Drops the cached series of ids no episode row carries any more.
QCoro::Task<> pruneCachedSeries(db::AppDatabase& tx, QList<qint64> tvdbIds, std::optional<qint64> keep)
{
    co_await db::dropUnusedCachedSeries(tx, std::move(tvdbIds), keep);
}

// The old names are listed in full only when there are two or more. With one stored name "from" is
// enough, so {"Lost"} gives no "fromStored" while {"Lost", "LOST"} gives both spellings.
Json showAuditDetails(const QString& from, const QStringList& names, const FixMatchChoice& choice, int count)
{
    Json details = Json::object();
    details["from"] = from.toStdString();
    if (names.size() >= 2) {
        Json stored = Json::array();
        for (const QString& n : names)
            stored.push_back(n.toStdString());
        details["fromStored"] = stored;
    }
    details["to"] = choice.name.toStdString();
    details["provider"] = choice.provider.toStdString();
    details["providerId"] = choice.providerId;
    details["episodes"] = count;
    return details;
}

Json movieAuditDetails(const FixMatchChoice& choice)
{
    Json details = Json::object();
    details["title"] = choice.name.toStdString();
    details["provider"] = choice.provider.toStdString();
    details["providerId"] = choice.providerId;
    return details;
}

Json episodeAuditDetails(const QString& show, qint64 season, qint64 episode)
{
    Json details = Json::object();
    details["show"] = show.toStdString();
    details["season"] = season;
    details["episode"] = episode;
    return details;
}

// Only what was given is written: a confirmed film yields just "movieId", and "storedNames"
// appears from two names up.
Json confirmAuditDetails(const std::optional<QString>& show, const QStringList& names, std::optional<qint64> movieId,
                         std::optional<qint64> episodeId)
{
    Json details = Json::object();
    if (show)
        details["show"] = show->toStdString();
    if (names.size() >= 2) {
        Json stored = Json::array();
        for (const QString& n : names)
            stored.push_back(n.toStdString());
        details["storedNames"] = stored;
    }
    if (movieId)
        details["movieId"] = *movieId;
    if (episodeId)
        details["episodeId"] = *episodeId;
    return details;
}

// The ids of `old` other than `kept`.
QSet<qint64> staleIds(const QList<qint64>& old, std::optional<qint64> kept)
{
    QSet<qint64> out;
    // Old ids 5 and 7 with 7 kept leave only 5; with nothing kept both are stale.
    for (const qint64 id : old)
        if (!kept || id != *kept)
            out.insert(id);
    return out;
}

// Called after the transaction has been awaited, so an exception thrown there never reaches the
// listener as dropped titles. An empty list is not reported.
void tellDropped(const FixMatchServices& services, const QStringList& dropped)
{
    if (!dropped.isEmpty() && services.onDropped)
        services.onDropped(dropped);
}

// Moves all episode rows of the old names to the chosen series, then updates the series record of
// the chosen provider and clears what belonged to the old match. It works inside the caller's
// transaction and hands its results back through `state`, which the caller must keep alive until
// the task ends.
QCoro::Task<> showFixTransaction(db::AppDatabase& tx, ShowFixState* state, FixMatchChoice choice, QDateTime now,
                                 AuditInTransaction audit)
{
    const QStringList names = state->names;
    QList<db::LibraryEpisode> rows = co_await db::episodesOfShowsInOrder(tx, names);
    // Leaving here keeps the count at 0 and touches no series record, so a name without episodes
    // cannot create one.
    if (rows.isEmpty())
        co_return;
    const bool isTvdb = choice.provider == QLatin1String("tvdb");
    // The old ids have to be gathered before the next loop overwrites them in the rows; afterwards
    // nothing would tell which series to prune or which titles are stale.
    QList<qint64> oldTvdbIds;
    QList<qint64> oldTmdbIds;
    for (const db::LibraryEpisode& r : std::as_const(rows)) {
        if (r.seriesTvdbId && !oldTvdbIds.contains(*r.seriesTvdbId))
            oldTvdbIds << *r.seriesTvdbId;
        if (r.seriesTmdbId && !oldTmdbIds.contains(*r.seriesTmdbId))
            oldTmdbIds << *r.seriesTmdbId;
    }
    const QString firstPath = rows.front().filePath;
    for (db::LibraryEpisode& r : rows) {
        r.showName = choice.name;
        // A row ends with exactly one of the two ids. Choosing TMDB id 40 on a row that had TVDB
        // id 10 leaves TVDB empty and TMDB at 40.
        r.seriesTvdbId = isTvdb ? std::optional<qint64>(choice.providerId) : std::nullopt;
        r.seriesTmdbId = isTvdb ? std::nullopt : std::optional<qint64>(choice.providerId);
        markUserDecision(r);
    }
    co_await tx.saveLibraryEpisodes(rows);
    state->count = int(rows.size());
    // Used for the audit entry and, for a series not indexed yet, as its folder. Only the first
    // row in order decides it, even when the episodes lie in several folders.
    state->folder = showFolderOf(rows.front().filePath);
    if (isTvdb) {
        // The stored series is the starting point, so a year, overview or poster the choice lacks
        // keeps its stored value instead of being blanked by the upsert.
        const std::optional<db::CachedSeriesRow> known = co_await tx.cachedSeriesByTvdbId(choice.providerId);
        db::CachedSeriesRow series;
        if (known)
            series = *known;
        series.tvdbId = choice.providerId;
        series.name = choice.name;
        // Only the year is known from a choice, so the first-aired text becomes just that, such as
        // "2011", replacing a fuller date stored before.
        if (choice.year)
            series.firstAired = QString::number(*choice.year);
        if (choice.overview)
            series.overview = choice.overview;
        if (choice.imageUrl)
            series.posterUrl = choice.imageUrl;
        series.lastRefreshed = now;
        co_await tx.upsertCachedSeries(series);
    } else {
        const qint64 tmdbId = choice.providerId;
        // Several indexed rows may share the id; the first is the one carried on. As with the
        // cached series, fields the choice doesn't fill keep their stored values.
        const QList<db::IndexedSeriesRow> known = co_await db::indexedSeriesByTmdbId(tx, tmdbId);
        db::IndexedSeriesRow series;
        if (!known.isEmpty())
            series = known.front();
        series.tmdbId = choice.providerId;
        series.name = choice.name;
        if (choice.year)
            series.year = QString::number(*choice.year);
        // A folder already indexed wins over the one found from these episodes.
        if (series.folderPath.isEmpty())
            series.folderPath = state->folder;
        if (choice.imageUrl)
            series.posterUrl = choice.imageUrl;
        // The count covers the rows moved by this fix and replaces the stored number rather than
        // adding to it.
        series.episodeCount = state->count;
        co_await tx.upsertIndexedSeries(series);
    }
    const std::optional<qint64> keptTvdbId = isTvdb ? std::optional<qint64>(choice.providerId) : std::nullopt;
    // This must follow the saving of the rows: until then they still carry the old ids and the old
    // series would count as used. With a TMDB choice no id is held back, so each old TVDB id is a
    // candidate.
    co_await pruneCachedSeries(tx, oldTvdbIds, keptTvdbId);
    // Both the old names and the new one are forgotten, so attempts recorded under either no
    // longer stand.
    co_await forgetAttempts(tx, QStringLiteral("show"), collectShowNames(state->names, choice.name));
    // The new match's id is never stale; the old ids of the other provider are
    // left alone, as the rows drop them anyway.
    const std::optional<qint64> newId(choice.providerId);
    // With old TMDB ids 5 and 40 and a TMDB choice of 40, the stale sets are {5} for TMDB and none
    // for TVDB.
    const QSet<qint64> staleTmdb = isTvdb ? QSet<qint64>() : staleIds(oldTmdbIds, newId);
    const QSet<qint64> staleTvdb = isTvdb ? staleIds(oldTvdbIds, newId) : QSet<qint64>();
    const QString kind = QStringLiteral("show");
    const QString folder = showFolderForPath(firstPath);
    state->dropped = co_await dropStaleTitleOverrides(tx, kind, folder, staleTmdb, staleTvdb, audit, now);
}

}  // namespace

// Turns a metadata search record into a choice. A record without a provider id gives nothing,
// since the id is what every fix writes into its rows; the other fields may be missing and are
// then left unset or empty.
std::optional<FixMatchChoice> fixMatchChoiceOf(const Json& record)
{
    const MetadataSearchResult result{record};
    const std::optional<qint64> id = result.providerId();
    if (!id)
        return std::nullopt;
    FixMatchChoice c;
    c.providerId = *id;
    // The provider is TMDB unless the record is an object whose marker is true. The object check
    // comes first because looking up a key needs an object.
    c.provider = record.is_object() && record.value("_tvdbOnly", false) == true ? QStringLiteral("tvdb")
                                                                                : QStringLiteral("tmdb");
    c.name = jsonNameOrTitle(record).trimmed();
    const QString overview = result.overview();
    if (!overview.isEmpty())
        c.overview = overview;
    c.imageUrl = result.imageUrl();
    bool ok = false;
    // The conversion takes the whole text or fails: "2011" gives 2011, while an empty or
    // non-numeric text leaves the year unset, and the fixes then keep the year already stored.
    const int year = jsonReleaseDate(record).toInt(&ok);
    if (ok)
        c.year = year;
    return c;
}

// Joins the names in order, `more` last, without blanks or exact repeats. Names are kept untrimmed
// and case counts, because they are used to find rows by their stored name: {"Lost", " ", "Lost"}
// with "LOST" gives {"Lost", "LOST"}.
QStringList collectShowNames(const QStringList& names, const QString& more)
{
    QStringList out;
    for (const QString& n : names)
        if (!n.trimmed().isEmpty() && !out.contains(n))
            out << n;
    if (!more.trimmed().isEmpty() && !out.contains(more))
        out << more;
    return out;
}

// Rows without a show name, or with a blank one, are passed over. Repeats stay in, one for each
// row.
QStringList itemEpisodeShowNames(const QList<db::LibraryEpisode>& rows)
{
    QStringList out;
    for (const db::LibraryEpisode& r : rows)
        if (r.showName && !r.showName->trimmed().isEmpty())
            out << *r.showName;
    return out;
}

// Re-matches a whole show and returns how many episode rows changed. It returns 0, with no audit
// entry and no refresh, when there is no usable name, no database or no matching row.
QCoro::Task<int> fixMatchShow(FixMatchServices services, QString oldShowName, QStringList itemShowNames,
                              FixMatchChoice choice)
{
    auto state = std::make_shared<ShowFixState>();
    state->names = collectShowNames(itemShowNames, oldShowName);
    if (state->names.isEmpty() || !services.database)
        co_return 0;
    const QDateTime now = nowOf(services);
    const AuditInTransaction audit = services.auditInTransaction;
    // This lambda is not a coroutine itself; it passes the choice, time and audit by value into
    // the task, so those don't depend on the closure. `state` is passed as a bare pointer and
    // lives on through this function's own shared pointer, which is read after the transaction.
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [state, choice, now, audit](db::AppDatabase& tx) {
        return showFixTransaction(tx, state.get(), choice, now, audit);
    };
    co_await services.database->transaction<void>(action);
    if (state->count == 0)
        co_return 0;
    tellDropped(services, state->dropped);
    co_await auditAndRefresh(services, QStringLiteral("fix_match_show"), state->folder,
                             showAuditDetails(oldShowName, state->names, choice, state->count));
    co_return state->count;
}

// Re-matches one film and returns 1, or 0 when it can't be found. `found` stays as read so that
// its old ids can be compared with the new ones in `film`, the copy that is changed and saved.
QCoro::Task<int> fixMatchMovie(FixMatchServices services, qint64 movieId, FixMatchChoice choice)
{
    if (!services.database)
        co_return 0;
    const std::optional<db::LibraryMovie> found = co_await db::libraryMovieById(*services.database, movieId);
    if (!found)
        co_return 0;
    auto film = std::make_shared<db::LibraryMovie>(*found);
    film->title = choice.name;
    // A choice without a year or image leaves the film's own in place, but the title and both
    // provider ids are always replaced.
    if (choice.year)
        film->year = QString::number(*choice.year);
    const bool isTvdb = choice.provider == QLatin1String("tvdb");
    film->tmdbId = isTvdb ? std::nullopt : std::optional<qint64>(choice.providerId);
    film->tvdbId = isTvdb ? std::optional<qint64>(choice.providerId) : std::nullopt;
    if (choice.imageUrl)
        film->posterUrl = choice.imageUrl;
    markUserDecision(*film);
    const QString kind = QStringLiteral("movie");
    const QStringList keys{film->filePath};
    QSet<qint64> staleTmdb, staleTvdb;
    // Unlike for a show, changing provider makes the old id stale too: TMDB 60 replaced by TVDB 81
    // leaves the film's TMDB id empty, which differs from 60, so 60 is stale. An id that was never
    // set is not.
    if (found->tmdbId && found->tmdbId != film->tmdbId)
        staleTmdb.insert(*found->tmdbId);
    if (found->tvdbId && found->tvdbId != film->tvdbId)
        staleTvdb.insert(*found->tvdbId);
    const AuditInTransaction audit = services.auditInTransaction;
    const QDateTime now = nowOf(services);
    auto dropped = std::make_shared<QStringList>();
    // This lambda is a coroutine and reads its captures from the closure after each wait, so the
    // function object has to outlive the task. `dropped` is shared because the list is needed
    // after the transaction.
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [film, kind, keys, staleTmdb, staleTvdb, audit, now,
                                                                   dropped](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.upsertLibraryMovie(*film);
        co_await forgetAttempts(tx, kind, keys);
        const QString path = film->filePath;
        *dropped = co_await dropStaleTitleOverrides(tx, kind, path, staleTmdb, staleTvdb, audit, now);
    };
    co_await services.database->transaction<void>(action);
    tellDropped(services, *dropped);
    co_await auditAndRefresh(services, QStringLiteral("fix_match_movie"), film->filePath, movieAuditDetails(choice));
    co_return 1;
}

// Corrects the numbers of one episode and, when a name is typed, its show as well. The given
// provider ids count only together with a name; a blank name leaves the show and its ids as they
// are.
QCoro::Task<int> fixMatchEpisode(FixMatchServices services, qint64 episodeId, qint64 season, qint64 episode,
                                 std::optional<QString> newShowName, std::optional<qint64> showTvdbId,
                                 std::optional<qint64> showTmdbId)
{
    if (!services.database)
        co_return 0;
    const std::optional<db::LibraryEpisode> found = co_await db::libraryEpisodeById(*services.database, episodeId);
    if (!found)
        co_return 0;
    auto row = std::make_shared<db::LibraryEpisode>(*found);
    // Compared before the new numbers are written, as the row would otherwise always match them.
    const bool numbersChanged = row->season != season || row->episode != episode;
    const QString typed = newShowName.value_or(QString()).trimmed();
    if (!typed.isEmpty()) {
        row->showName = typed;
        row->seriesTvdbId = showTvdbId;
        row->seriesTmdbId = showTmdbId;
    }
    row->season = season;
    row->episode = episode;
    markUserDecision(*row);
    // The old title belonged to the old numbers. Moving S01E02 to S01E03 clears it here, and the
    // lookup below may then supply the title for the new place.
    if (numbersChanged)
        row->episodeTitle = std::nullopt;
    // The episode's own title, when the cached episode list of its show has it.
    if (row->seriesTvdbId) {
        // The row goes in with its new numbers and new series id already set, so the title looked
        // up is the corrected episode's. The call works on lists, hence the list of one, and one
        // row is expected back.
        const QList<db::LibraryEpisode> one{*row};
        const qint64 series = *row->seriesTvdbId;
        const QList<db::LibraryEpisode> titled = co_await withCachedEpisodeTitles(*services.database, series, one);
        *row = titled.first();
    }
    const QString kind = QStringLiteral("show");
    // Without a typed name the show is unchanged, so there is no name whose attempts need
    // forgetting.
    const QStringList keys = typed.isEmpty() ? QStringList() : QStringList{typed};
    QSet<qint64> staleTmdb, staleTvdb;
    // Compares the id before and after. If only the numbers changed, both ids are equal, both sets
    // stay empty and no id is handed on as stale.
    if (found->seriesTmdbId && found->seriesTmdbId != row->seriesTmdbId)
        staleTmdb.insert(*found->seriesTmdbId);
    if (found->seriesTvdbId && found->seriesTvdbId != row->seriesTvdbId)
        staleTvdb.insert(*found->seriesTvdbId);
    const AuditInTransaction audit = services.auditInTransaction;
    const QDateTime now = nowOf(services);
    auto dropped = std::make_shared<QStringList>();
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [row, kind, keys, staleTmdb, staleTvdb, audit, now,
                                                                   dropped](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.upsertLibraryEpisode(*row);
        co_await forgetAttempts(tx, kind, keys);
        const QString folder = showFolderForPath(row->filePath);
        *dropped = co_await dropStaleTitleOverrides(tx, kind, folder, staleTmdb, staleTvdb, audit, now);
    };
    co_await services.database->transaction<void>(action);
    tellDropped(services, *dropped);
    co_await auditAndRefresh(services, QStringLiteral("fix_match_episode"), row->filePath,
                             episodeAuditDetails(row->showName.value_or(QString()), season, episode));
    co_return 1;
}

// Accepts the present match as the user's own without altering names or ids here. The names,
// episode and film are passed on together, and the audit entry has no target path, since a
// confirmation may cover many files.
QCoro::Task<> confirmMatch(FixMatchServices services, std::optional<qint64> episodeId, std::optional<qint64> movieId,
                           std::optional<QString> showName, QStringList itemShowNames)
{
    if (!services.database)
        co_return;
    const QStringList names = collectShowNames(itemShowNames, showName.value_or(QString()));
    co_await db::confirmUserMatches(*services.database, names, episodeId, movieId);
    co_await auditAndRefresh(services, QStringLiteral("match_confirmed"), QString(),
                             confirmAuditDetails(showName, names, movieId, episodeId));
}

QCoro::Task<QList<db::LibraryEpisode>> libraryShowRows(db::AppDatabase& database)
{
    const QList<db::LibraryEpisode> rows = co_await db::firstEpisodeOfEachShow(database);
    co_return rows;
}

// Two digits at least, padded with zeros and never cut: 1 and 2 give "S01E02", 12 and 105 give
// "S12E105".
QString episodeCodeText(qint64 season, qint64 episode)
{
    return QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
}

// Turns home videos into episodes or films of the chosen title. Each file gets its new row and
// loses its home video entry within one transaction, so the whole selection moves together.
QCoro::Task<int> promoteHomeVideos(FixMatchServices services, QList<qint64> mediaItemIds, bool asTv,
                                   FixMatchChoice choice)
{
    if (!services.database || mediaItemIds.isEmpty())
        co_return 0;
    const QList<db::LibraryMediaItem> items = co_await db::homeMediaItemsInOrder(*services.database, mediaItemIds);
    if (items.isEmpty())
        co_return 0;
    const QDateTime now = nowOf(services);
    const bool isTvdb = choice.provider == QLatin1String("tvdb");
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [items, asTv, choice, now,
                                                                   isTvdb](db::AppDatabase& tx) -> QCoro::Task<> {
        for (const db::LibraryMediaItem& item : items) {
            // Fills the fields episodes and films have in common from the home video. Integrity
            // and quality start as unknown, and the time of the move becomes the added date.
            const auto fileFacts = [&](auto& row) {
                row.filePath = item.filePath;
                row.displayPath = item.displayPath;
                row.fileName = item.fileName;
                row.extension = item.extension;
                row.fileSize = item.fileSize;
                row.resolution = item.resolution;
                row.integrityStatus = QStringLiteral("Unknown");
                row.qualityVerdict = QStringLiteral("unknown");
                row.addedAt = now;
                markUserDecision(row);
            };
            if (asTv) {
                const ParsedContext parsed = MediaKind(MediaKind::TV).parse(item.fileName, item.filePath);
                db::LibraryEpisode episode;
                fileFacts(episode);
                episode.showName = choice.name;
                // Numbers come from the file name and path. Where the parser finds none, 1 is
                // used, so a name without numbers lands at S01E01.
                episode.season = parsed::s(parsed).value_or(1);
                episode.episode = parsed::e(parsed).value_or(1);
                if (isTvdb)
                    episode.seriesTvdbId = choice.providerId;
                else
                    episode.seriesTmdbId = choice.providerId;
                co_await tx.upsertLibraryEpisode(episode);
            } else {
                const ParsedContext parsed = MediaKind(MediaKind::Movie).parse(item.fileName, item.filePath);
                db::LibraryMovie film;
                fileFacts(film);
                film.title = choice.name;
                // The year of the choice comes first; the one parsed from the file is used only
                // when the choice has none.
                film.year = choice.year ? std::optional<QString>(QString::number(*choice.year)) : parsed::year(parsed);
                if (isTvdb)
                    film.tvdbId = choice.providerId;
                else
                    film.tmdbId = choice.providerId;
                if (choice.imageUrl)
                    film.posterUrl = choice.imageUrl;
                co_await tx.upsertLibraryMovie(film);
            }
            co_await tx.deleteLibraryMediaItem(item.id);
        }
        // The show's automatic look-ups are forgotten for either kind.
        const QString kind = QStringLiteral("show");
        const QStringList keys{choice.name};
        co_await forgetAttempts(tx, kind, keys);
    };
    co_await services.database->transaction<void>(action);
    Json details = Json::object();
    details["files"] = qint64(items.size());
    details["kind"] = std::string(asTv ? "tv" : "movie");
    details["name"] = choice.name.toStdString();
    co_await auditAndRefresh(services, QStringLiteral("promote_home_video"), QFileInfo(items.front().filePath).path(),
                             details);
    // Counts the items found, not the ids asked for: three ids of which two are home videos give
    // 2.
    co_return int(items.size());
}

// "TV" when the TV parser reads the name, else "Movie".
static QString queueKindOf(const QString& fileName, const QString& path)
{
    return mediaNameParserFor(fileName, path) == MediaKind(MediaKind::TV) ? QStringLiteral("TV")
                                                                          : QStringLiteral("Movie");
}

// Sends a show's files back to the queue for identification and removes their episode rows. Files
// missing on disk are sorted out first, outside the transaction; if none is left, nothing changes
// and 0 is returned.
QCoro::Task<int> dissolveShowToSortbay(FixMatchServices services, QString showName, QStringList itemShowNames)
{
    const QStringList names = collectShowNames(itemShowNames, showName);
    if (names.isEmpty() || !services.database)
        co_return 0;
    const QList<db::LibraryEpisode> rows = co_await db::episodesOfShowsInOrder(*services.database, names);
    // A file missing on disk keeps its row: there is nothing to queue.
    constexpr qsizetype kExistChunk = 200;
    QList<db::LibraryEpisode> kept;
    for (qsizetype from = 0; from < rows.size(); from += kExistChunk) {
        const QList<db::LibraryEpisode> chunk = rows.mid(from, kExistChunk);
        // Runs in the pool because checking files can block on a slow disk. The chunk is captured
        // by value, so the check shares no list being changed here.
        const std::function<QList<bool>()> check = [chunk] {
            QList<bool> there;
            for (const db::LibraryEpisode& r : chunk)
                there << QFileInfo::exists(r.filePath);
            return there;
        };
        const QList<bool> there = co_await runInPool(check);
        // The answers are in the order of the chunk, so the same index pairs a row with its file.
        // An answer that is missing reads as false and keeps the row in the library.
        for (qsizetype i = 0; i < chunk.size(); ++i)
            if (there.value(i))
                kept << chunk[i];
    }
    if (kept.isEmpty())
        co_return 0;
    // Paths are queued as they stand; the lookup of queued paths uses the same form.
    QStringList paths;
    QList<qint64> oldTvdbIds;
    for (const db::LibraryEpisode& r : std::as_const(kept)) {
        // Two episodes in one file have two rows but one path, which should be looked up once.
        if (!paths.contains(r.filePath))
            paths << r.filePath;
        if (r.seriesTvdbId && !oldTvdbIds.contains(*r.seriesTvdbId))
            oldTvdbIds << *r.seriesTvdbId;
    }
    const QString first = kept.front().filePath;
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [kept, paths, oldTvdbIds,
                                                                   showName](db::AppDatabase& tx) -> QCoro::Task<> {
        QSet<QString> queued;
        const QString pending = QStringLiteral("Pending");
        constexpr qsizetype kChunk = 500;
        // The lookup goes in portions: 1200 paths take three queries, of 500, 500 and 200.
        for (qsizetype from = 0; from < paths.size(); from += kChunk) {
            const QStringList chunk = paths.mid(from, kChunk);
            const db::QueryResult found = co_await db::queuedOriginalPaths(tx, chunk);
            for (const db::Values& row : found.rows)
                if (row[0].isText())
                    queued.insert(row[0].text());
        }
        // A path already queued gets no second entry. Noting each new path below does the same for
        // a later row of the same file, so a double episode is queued once.
        for (const db::LibraryEpisode& r : kept) {
            if (!queued.contains(r.filePath)) {
                const QFileInfo info(r.filePath);
                db::MediaItem item;
                item.originalPath = r.filePath;
                item.fileName = info.fileName();
                // The suffix is what follows the last dot, and the dot is put back:
                // "Show.S01E02.mkv" gives ".mkv". A name without a suffix gives an empty text, not
                // a lone dot.
                item.extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
                item.type = queueKindOf(item.fileName, r.filePath);
                item.status = pending;
                co_await tx.putMediaItem(item);
                queued.insert(r.filePath);
            }
            // The row goes even when its path was queued before, as the file now waits in the
            // queue either way.
            co_await db::deleteEpisodeRow(tx, r.id);
        }
        const std::optional<qint64> keepNone;
        // Has to come after the rows are deleted, for the same reason as in a show fix. A series
        // still carried by the row of a missing file stays cached.
        co_await pruneCachedSeries(tx, oldTvdbIds, keepNone);
        const QString kind = QStringLiteral("show");
        const QStringList keys{showName};
        co_await forgetAttempts(tx, kind, keys);
    };
    co_await services.database->transaction<void>(action);
    Json details = Json::object();
    details["show"] = showName.toStdString();
    details["files"] = qint64(kept.size());
    const QString operation = QStringLiteral("dissolve_show");
    co_await auditAndRefresh(services, operation, showFolderForPath(first), details);
    // Counts episode rows rather than queued files, so a double episode in one file adds 2.
    co_return int(kept.size());
}

QString sentToSortbayMessage(int files)
{
    return QStringLiteral("Sent ") + QString::number(files) + QStringLiteral(" file") +
           (files == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to the Sortbay to re-identify.");
}

// The name is filled in last, so a percent sign followed by a digit in a title is not taken for a
// placeholder.
QString homeVideosMovedMessage(int files, bool asTv, const QString& name)
{
    return QStringLiteral("Moved %1 file%2 to %3 as \"%4\". Send them to the Sortbay if their names should follow.")
        .arg(files)
        .arg(files == 1 ? QString() : QStringLiteral("s"))
        .arg(asTv ? QStringLiteral("TV Shows") : QStringLiteral("Movies"))
        .arg(name);
}

QString filmFixedMessage(const QString& name)
{
    return QStringLiteral("Now matched to \"%1\". Send the file to the Sortbay if its name should follow.").arg(name);
}

QString showFixedMessage(const QString& name, int episodes)
{
    return QStringLiteral(
               "Now matched to \"%1\" — %2 episode%3 updated. Send them to the Sortbay if their names "
               "should follow.")
        .arg(name)
        .arg(episodes)
        .arg(episodes == 1 ? QString() : QStringLiteral("s"));
}

// Season 1, episode 2 and "Lost" give: Now S01E02 of "Lost". Without a new show only the code is
// named.
QString episodeFixedMessage(qint64 season, qint64 episode, const std::optional<QString>& newShow)
{
    QString text = QStringLiteral("Now ") + episodeCodeText(season, episode);
    if (newShow)
        text += QStringLiteral(" of \"%1\"").arg(*newShow);
    return text + QStringLiteral(". Send the file to the Sortbay if its name should follow.");
}

}  // namespace pel::views
