// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IdentifyQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {
// "1,2,3" for an IN list of row ids (integers only, so nothing to escape).
QString rowIdList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}
}  // namespace

QCoro::Task<QList<LibraryEpisode>> episodesByIdsInOrder(AppDatabase& database, QList<qint64> ids)
{
    auto awaitedValue = co_await database.selectRecords<LibraryEpisode>(
        QString::fromUtf8("WHERE id IN (%1) ORDER BY id").arg(rowIdList(ids)));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> filmsByIdsInOrder(AppDatabase& database, QList<qint64> ids)
{
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(
        QString::fromUtf8("WHERE id IN (%1) ORDER BY id").arg(rowIdList(ids)));
    co_return awaitedValue;
}

QCoro::Task<> readRoutingRows(AppDatabase& database, QStringList showNames, QList<qint64> filmIds,
                              RoutingReadSteps steps)
{
    std::function<void(SqliteConnection&)> read = [showNames, filmIds, steps](SqliteConnection& c) {
        for (qsizetype i = 0; i < showNames.size(); ++i)
            c.queryEach(
                QString::fromUtf8("SELECT id, file_name, file_path FROM library_episodes WHERE show_name = ? AND "
                                  "series_tvdb_id IS NULL AND series_tmdb_id IS NULL ORDER BY id"),
                Values{Value(showNames[i])}, [&](const QStringList&, const Values& row) { steps.episode(i, row); });
        if (!filmIds.isEmpty())
            c.queryEach(
                QString::fromUtf8("SELECT id, file_name, file_path, title FROM library_movies WHERE id IN (%1) AND "
                                  "tmdb_id IS NULL AND tvdb_id IS NULL ORDER BY id")
                    .arg(rowIdList(filmIds)),
                {}, [&](const QStringList&, const Values& row) { steps.film(row); });
        if (!steps.wantFiles())
            return;
        const auto pass = [&](const QString& sql) {
            steps.beginFiles();
            c.queryEach(sql, {}, [&](const QStringList&, const Values& row) { steps.file(row); });
        };
        pass(QString::fromUtf8("SELECT file_path, file_name, series_tvdb_id, series_tmdb_id FROM library_episodes"));
        pass(QString::fromUtf8("SELECT file_path, file_name, tmdb_id, tvdb_id FROM library_movies"));
    };
    co_await database.onWorker(std::move(read));
}

QCoro::Task<QueryResult> presentSeriesTvdbIds(AppDatabase& database)
{
    auto awaitedValue = co_await database.select(QStringLiteral(
        "SELECT DISTINCT series_tvdb_id FROM library_episodes WHERE series_tvdb_id IS NOT NULL AND is_missing = 0"));
    co_return awaitedValue;
}

void addFilmFactsUpdate(WriteBatch& batch, qint64 id, std::optional<QString> overview,
                        std::optional<qint64> runtimeMinutes, std::optional<QString> genresJson)
{
    // Only the three columns, and what is not given is kept as the row holds
    // it at the time of writing, not as it was read before the lookups.
    static const QString sql = QStringLiteral(
        "UPDATE library_movies SET overview = COALESCE(?, overview), runtime_minutes = COALESCE(?, "
        "runtime_minutes), genres_json = COALESCE(?, genres_json, '[]') WHERE id = ?");
    Values args;
    args.push_back(overview ? Value(*overview) : Value());
    args.push_back(runtimeMinutes ? Value(*runtimeMinutes) : Value());
    args.push_back(genresJson ? Value(*genresJson) : Value());
    args.push_back(Value(id));
    batch.add(sql, std::move(args), TableUpdate{QStringLiteral("library_movies"), UpdateKind::Update});
}

}  // namespace pel::db
