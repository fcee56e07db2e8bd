// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/FixMatchService.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataRecords.h"
#include "library/parse/ShowFolder.h"

#include <QSet>

namespace pel::views {

namespace fix_match {

// What a show fix's transaction found, for the audit entry after it.
struct ShowFixState {
    QStringList names;
    int count = 0;
    QString folder;
};

}  // namespace fix_match

namespace {

using fix_match::ShowFixState;

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

template <class Row>
void markUserDecision(Row& row)
{
    row.matchStatus = QStringLiteral("Matched");
    row.matchNotes = std::nullopt;
    row.matchSource = QStringLiteral("user");
    row.matchConfidence = 100;
}

QDateTime nowOf(const FixMatchServices& services)
{
    return services.now ? services.now() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<> auditAndRefresh(FixMatchServices services, QString operation, QString target, Json details)
{
    if (services.refreshStatsCache)
        services.refreshStatsCache();
    if (services.audit)
        co_await services.audit(std::move(operation), std::move(target), std::move(details));
    else
        logLine(QStringLiteral("fixMatch"), QStringLiteral("audit not written: ") + operation);
}

db::Values textValues(const QStringList& texts)
{
    db::Values out;
    for (const QString& t : texts)
        out.push_back(db::Value(t));
    return out;
}

QCoro::Task<> forgetAttempts(db::AppDatabase& tx, QString kind, QStringList keys)
{
    if (keys.isEmpty())
        co_return;
    db::Values args;
    args.push_back(db::Value(kind));
    for (const QString& k : std::as_const(keys))
        args.push_back(db::Value(k));
    const std::optional<db::TableUpdate> update(
        db::TableUpdate{QStringLiteral("identify_attempts"), db::UpdateKind::Delete});
    co_await tx.execute(QStringLiteral("DELETE FROM identify_attempts WHERE kind = ? AND item_key IN (") +
                            placeholders(keys.size()) + u')',
                        args, update);
}

// Drops the cached series of ids no episode row carries any more.
QCoro::Task<> pruneCachedSeries(db::AppDatabase& tx, QList<qint64> tvdbIds, std::optional<qint64> keep)
{
    for (const qint64 id : std::as_const(tvdbIds)) {
        if (keep && *keep == id)
            continue;
        db::Values args;
        args.push_back(db::Value(id));
        const db::QueryResult probe =
            co_await tx.select(QStringLiteral("SELECT 1 FROM library_episodes WHERE series_tvdb_id = ? LIMIT 1"), args);
        if (!probe.isEmpty())
            continue;
        const std::optional<db::TableUpdate> update(
            db::TableUpdate{QStringLiteral("cached_series"), db::UpdateKind::Delete});
        co_await tx.execute(QStringLiteral("DELETE FROM cached_series WHERE tvdb_id = ?"), args, update);
    }
}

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

QCoro::Task<> showFixTransaction(db::AppDatabase& tx, ShowFixState* state, FixMatchChoice choice, QDateTime now)
{
    const db::Values names = textValues(state->names);
    QList<db::LibraryEpisode> rows = co_await tx.selectRecords<db::LibraryEpisode>(
        QStringLiteral("WHERE show_name IN (") + placeholders(qsizetype(names.size())) +
            QStringLiteral(") ORDER BY id"),
        names);
    if (rows.isEmpty())
        co_return;
    const bool isTvdb = choice.provider == QLatin1String("tvdb");
    QList<qint64> oldTvdbIds;
    for (const db::LibraryEpisode& r : std::as_const(rows))
        if (r.seriesTvdbId && !oldTvdbIds.contains(*r.seriesTvdbId))
            oldTvdbIds << *r.seriesTvdbId;
    for (db::LibraryEpisode& r : rows) {
        r.showName = choice.name;
        r.seriesTvdbId = isTvdb ? std::optional<qint64>(choice.providerId) : std::nullopt;
        r.seriesTmdbId = isTvdb ? std::nullopt : std::optional<qint64>(choice.providerId);
        markUserDecision(r);
    }
    co_await tx.saveLibraryEpisodes(rows);
    state->count = int(rows.size());
    state->folder = showFolderOf(rows.front().filePath);
    if (isTvdb) {
        const std::optional<db::CachedSeriesRow> known = co_await tx.cachedSeriesByTvdbId(choice.providerId);
        db::CachedSeriesRow series;
        if (known)
            series = *known;
        series.tvdbId = choice.providerId;
        series.name = choice.name;
        if (choice.year)
            series.firstAired = QString::number(*choice.year);
        if (choice.overview)
            series.overview = choice.overview;
        if (choice.imageUrl)
            series.posterUrl = choice.imageUrl;
        series.lastRefreshed = now;
        co_await tx.upsertCachedSeries(series);
    } else {
        db::Values id;
        id.push_back(db::Value(choice.providerId));
        const QList<db::IndexedSeriesRow> known =
            co_await tx.selectRecords<db::IndexedSeriesRow>(QStringLiteral("WHERE tmdb_id = ?"), id);
        db::IndexedSeriesRow series;
        if (!known.isEmpty())
            series = known.front();
        series.tmdbId = choice.providerId;
        series.name = choice.name;
        if (choice.year)
            series.year = QString::number(*choice.year);
        if (series.folderPath.isEmpty())
            series.folderPath = state->folder;
        if (choice.imageUrl)
            series.posterUrl = choice.imageUrl;
        series.episodeCount = state->count;
        co_await tx.upsertIndexedSeries(series);
    }
    co_await pruneCachedSeries(tx, oldTvdbIds, isTvdb ? std::optional<qint64>(choice.providerId) : std::nullopt);
    co_await forgetAttempts(tx, QStringLiteral("show"), collectShowNames(state->names, choice.name));
}

}  // namespace

std::optional<FixMatchChoice> fixMatchChoiceOf(const Json& record)
{
    const MetadataSearchResult result{record};
    const std::optional<qint64> id = result.providerId();
    if (!id)
        return std::nullopt;
    FixMatchChoice c;
    c.providerId = *id;
    c.provider = record.is_object() && record.value("_tvdbOnly", false) == true ? QStringLiteral("tvdb")
                                                                                : QStringLiteral("tmdb");
    c.name = jsonNameOrTitle(record).trimmed();
    const QString overview = result.overview();
    if (!overview.isEmpty())
        c.overview = overview;
    c.imageUrl = result.imageUrl();
    bool ok = false;
    const int year = jsonReleaseDate(record).toInt(&ok);
    if (ok)
        c.year = year;
    return c;
}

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

QStringList itemEpisodeShowNames(const QList<db::LibraryEpisode>& rows)
{
    QStringList out;
    for (const db::LibraryEpisode& r : rows)
        if (r.showName && !r.showName->trimmed().isEmpty())
            out << *r.showName;
    return out;
}

QCoro::Task<int> fixMatchShow(FixMatchServices services, QString oldShowName, QStringList itemShowNames,
                              FixMatchChoice choice)
{
    auto state = std::make_shared<ShowFixState>();
    state->names = collectShowNames(itemShowNames, oldShowName);
    if (state->names.isEmpty() || !services.database)
        co_return 0;
    const QDateTime now = nowOf(services);
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [state, choice, now](db::AppDatabase& tx) {
        return showFixTransaction(tx, state.get(), choice, now);
    };
    co_await services.database->transaction<void>(action);
    if (state->count == 0)
        co_return 0;
    co_await auditAndRefresh(services, QStringLiteral("fix_match_show"), state->folder,
                             showAuditDetails(oldShowName, state->names, choice, state->count));
    co_return state->count;
}

QCoro::Task<int> fixMatchMovie(FixMatchServices services, qint64 movieId, FixMatchChoice choice)
{
    if (!services.database)
        co_return 0;
    db::Values id;
    id.push_back(db::Value(movieId));
    const QList<db::LibraryMovie> found =
        co_await services.database->selectRecords<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), id);
    if (found.isEmpty())
        co_return 0;
    auto film = std::make_shared<db::LibraryMovie>(found.front());
    film->title = choice.name;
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
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [film, kind,
                                                                   keys](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.upsertLibraryMovie(*film);
        co_await forgetAttempts(tx, kind, keys);
    };
    co_await services.database->transaction<void>(action);
    co_await auditAndRefresh(services, QStringLiteral("fix_match_movie"), film->filePath, movieAuditDetails(choice));
    co_return 1;
}

QCoro::Task<int> fixMatchEpisode(FixMatchServices services, qint64 episodeId, qint64 season, qint64 episode,
                                 std::optional<QString> newShowName, std::optional<qint64> showTvdbId,
                                 std::optional<qint64> showTmdbId)
{
    if (!services.database)
        co_return 0;
    db::Values id;
    id.push_back(db::Value(episodeId));
    const QList<db::LibraryEpisode> found =
        co_await services.database->selectRecords<db::LibraryEpisode>(QStringLiteral("WHERE id = ?"), id);
    if (found.isEmpty())
        co_return 0;
    auto row = std::make_shared<db::LibraryEpisode>(found.front());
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
    if (numbersChanged)
        row->episodeTitle = std::nullopt;
    const QString kind = QStringLiteral("show");
    const QStringList keys = typed.isEmpty() ? QStringList() : QStringList{typed};
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [row, kind,
                                                                   keys](db::AppDatabase& tx) -> QCoro::Task<> {
        co_await tx.upsertLibraryEpisode(*row);
        co_await forgetAttempts(tx, kind, keys);
    };
    co_await services.database->transaction<void>(action);
    co_await auditAndRefresh(services, QStringLiteral("fix_match_episode"), row->filePath,
                             episodeAuditDetails(row->showName.value_or(QString()), season, episode));
    co_return 1;
}

QCoro::Task<> confirmMatch(FixMatchServices services, std::optional<qint64> episodeId, std::optional<qint64> movieId,
                           std::optional<QString> showName, QStringList itemShowNames)
{
    if (!services.database)
        co_return;
    const QStringList names = collectShowNames(itemShowNames, showName.value_or(QString()));
    const QString mark = QStringLiteral(
        " SET match_status = 'Matched', match_notes = NULL, match_confidence = 100, match_source = 'user' ");
    const QString byName = QStringLiteral("UPDATE library_episodes") + mark + QStringLiteral("WHERE show_name IN (") +
                           placeholders(names.size()) + u')';
    const QString episodeById = QStringLiteral("UPDATE library_episodes") + mark + QStringLiteral("WHERE id = ?");
    const QString movieById = QStringLiteral("UPDATE library_movies") + mark + QStringLiteral("WHERE id = ?");
    const std::optional<db::TableUpdate> episodes(
        db::TableUpdate{QStringLiteral("library_episodes"), db::UpdateKind::Update});
    const std::optional<db::TableUpdate> movies(
        db::TableUpdate{QStringLiteral("library_movies"), db::UpdateKind::Update});
    const db::Values nameArgs = textValues(names);
    db::Values episodeArgs, movieArgs;
    if (episodeId)
        episodeArgs.push_back(db::Value(*episodeId));
    if (movieId)
        movieArgs.push_back(db::Value(*movieId));
    const std::function<QCoro::Task<>(db::AppDatabase&)> action = [byName, episodeById, movieById, episodes, movies,
                                                                   nameArgs, episodeArgs,
                                                                   movieArgs](db::AppDatabase& tx) -> QCoro::Task<> {
        if (!nameArgs.empty())
            co_await tx.execute(byName, nameArgs, episodes);
        if (!episodeArgs.empty())
            co_await tx.execute(episodeById, episodeArgs, episodes);
        if (!movieArgs.empty())
            co_await tx.execute(movieById, movieArgs, movies);
    };
    co_await services.database->transaction<void>(action);
    co_await auditAndRefresh(services, QStringLiteral("match_confirmed"), QString(),
                             confirmAuditDetails(showName, names, movieId, episodeId));
}

QCoro::Task<QList<db::LibraryEpisode>> libraryShowRows(db::AppDatabase& database)
{
    const QList<db::LibraryEpisode> rows = co_await database.selectRecords<db::LibraryEpisode>(QStringLiteral(
        "WHERE id IN (SELECT COALESCE(MIN(CASE WHEN series_tvdb_id IS NOT NULL AND series_tvdb_id <> 0 THEN id END), "
        "MIN(id)) FROM library_episodes WHERE TRIM(COALESCE(show_name, '')) <> '' GROUP BY TRIM(show_name)) "
        "ORDER BY id"));
    co_return rows;
}

QString episodeCodeText(qint64 season, qint64 episode)
{
    return QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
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

QString episodeFixedMessage(qint64 season, qint64 episode, const std::optional<QString>& newShow)
{
    QString text = QStringLiteral("Now ") + episodeCodeText(season, episode);
    if (newShow)
        text += QStringLiteral(" of \"%1\"").arg(*newShow);
    return text + QStringLiteral(". Send the file to the Sortbay if its name should follow.");
}

}  // namespace pel::views
