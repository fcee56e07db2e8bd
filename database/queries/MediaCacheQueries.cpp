// SPDX-License-Identifier: GPL-3.0-or-later
// Queries on home media, the rename queue, the metadata caches and home-move snapshots.
#include "database/access/AppDatabase.h"

#include <QSet>

namespace pel::db {

namespace {

bool holdsOnlyPlainValues(const Json& value)
{
    if (!value.is_object())
        return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json& v = it.value();
        if (!(v.is_null() || v.is_number() || v.is_string() || v.is_boolean()))
            return false;
    }
    return true;
}

}  // namespace

std::optional<Json> decodePlainJsonObject(const Json& value)
{
    // Copied whole: rebuilding it key by key searches the object once per key.
    if (!holdsOnlyPlainValues(value))
        return std::nullopt;
    return value;
}

std::optional<HomeMoveSnapshot> HomeMoveSnapshot::fromRow(const HomeMoveSnapshotRow& row)
{
    HomeMoveSnapshot s;
    const std::optional<HomeMoveTable> table = enumFromName<HomeMoveTable>(row.source);
    if (!table)
        return std::nullopt;
    s.table = *table;
    try {
        std::optional<Json> parsed = parseJson(row.rowJson);
        if (!parsed || !holdsOnlyPlainValues(*parsed) || !parsed->contains("file_path") ||
            !(*parsed)["file_path"].is_string())
            return std::nullopt;
        s.filePath = row.filePath;
        s.row = std::move(*parsed);
        s.movedAt = row.movedAt;
        return s;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QList<LibraryMediaItem>> AppDatabase::heifImagesAfter(qint64 afterId)
{
    Values args;
    args.push_back(Value(QString::fromLatin1(".heic")));
    args.push_back(Value(QString::fromLatin1(".heif")));
    args.push_back(Value(afterId));
    auto awaitedValue = co_await selectRecords<LibraryMediaItem>(
        QString::fromLatin1("WHERE media_type = 'Image' AND LOWER(extension) IN (?, ?) AND id > ? ORDER BY id ASC "
                            "LIMIT 200"),
        std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMediaItem>> AppDatabase::undatedMediaItemsAfter(qint64 afterId, QString mediaType)
{
    Values args;
    args.push_back(Value(mediaType));
    args.push_back(Value(afterId));
    auto awaitedValue = co_await selectRecords<LibraryMediaItem>(
        QString::fromLatin1("WHERE media_type = ? AND date_taken IS NULL AND id > ? ORDER BY id ASC LIMIT 200"),
        std::move(args));
    co_return awaitedValue;
}

QCoro::Task<std::optional<LibraryMediaItem>> AppDatabase::libraryMediaItemByPath(QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue =
        co_await selectSingle<LibraryMediaItem>(QString::fromLatin1("WHERE file_path = ?"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QHash<QString, MediaItem>> AppDatabase::mediaItemsByOriginalPaths(QStringList paths)
{
    paths.removeDuplicates();
    QHash<QString, MediaItem> out;
    if (paths.isEmpty())
        co_return out;
    Values args;
    for (const QString& p : std::as_const(paths))
        args.push_back(Value(p));
    const QList<MediaItem> rows = co_await selectRecords<MediaItem>(
        QString::fromLatin1("WHERE original_path IN (") + placeholders(paths.size()) + QString::fromLatin1(")"),
        std::move(args));
    for (const MediaItem& r : rows)
        out.insert(r.originalPath, r);
    co_return out;
}

QCoro::Task<std::optional<MediaItem>> AppDatabase::latestMediaItemForPath(QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue = co_await selectSingle<MediaItem>(
        QString::fromLatin1("WHERE original_path = ? ORDER BY id DESC LIMIT 1"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<std::optional<CachedSeriesRow>> AppDatabase::cachedSeriesByTvdbId(qint64 tvdbId)
{
    Values args;
    args.push_back(Value(tvdbId));
    auto awaitedValue =
        co_await selectSingle<CachedSeriesRow>(QString::fromLatin1("WHERE tvdb_id = ?"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<CachedEpisode>> AppDatabase::cachedEpisodesOfSeries(qint64 seriesTvdbId)
{
    Values args;
    args.push_back(Value(seriesTvdbId));
    const QList<CachedEpisode> rows =
        co_await selectRecords<CachedEpisode>(QString::fromLatin1("WHERE series_tvdb_id = ?"), std::move(args));
    QList<CachedEpisode> kept;
    QHash<QPair<qint64, qint64>, qsizetype> position;
    for (const CachedEpisode& r : rows) {
        const QPair<qint64, qint64> key{r.season, r.episode};
        auto it = position.constFind(key);
        if (it == position.constEnd()) {
            position.insert(key, kept.size());
            kept << r;
        } else if (r.id > kept[*it].id) {
            kept[*it] = r;
        }
    }
    co_return kept;
}

QCoro::Task<std::optional<ProxySeasonCache>> AppDatabase::proxySeasonCache(qint64 tvdbId, qint64 season,
                                                                           QString language)
{
    Values args;
    args.push_back(Value(tvdbId));
    args.push_back(Value(season));
    args.push_back(Value(language));
    auto awaitedValue = co_await selectSingle<ProxySeasonCache>(
        QString::fromLatin1("WHERE tvdb_id = ? AND season = ? AND language = ?"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<> AppDatabase::saveLibraryMediaItems(QList<LibraryMediaItem> rows)
{
    std::function<void(WriteBatch&)> fill = [&rows](WriteBatch& b) {
        for (const LibraryMediaItem& r : rows) {
            if (r.id < 1)
                b.insert(r.toCompanion(), InsertMode::OrReplace);
            else
                b.updateById(r.toCompanion(), r.id);
        }
    };
    co_await batch(std::move(fill));
}

QCoro::Task<qint64> AppDatabase::deleteLibraryMediaItem(qint64 id)
{
    Values args;
    args.push_back(Value(id));
    std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1("library_media_items"), UpdateKind::Delete};
    const ExecResult r =
        co_await execute(QString::fromLatin1("DELETE FROM library_media_items WHERE id = ?"), std::move(args), update);
    co_return r.changes;
}

QCoro::Task<> AppDatabase::replaceCachedEpisodes(qint64 seriesTvdbId, QList<CachedEpisode> episodes)
{
    if (episodes.isEmpty())
        co_return;
    QList<qint64> seasons;
    for (const CachedEpisode& e : std::as_const(episodes))
        if (!seasons.contains(e.season))
            seasons << e.season;
    std::function<QCoro::Task<int>(AppDatabase&)> action = [seriesTvdbId, seasons,
                                                            episodes](AppDatabase& tx) -> QCoro::Task<int> {
        Values lead;
        lead.push_back(Value(seriesTvdbId));
        QString sql = QString::fromLatin1("DELETE FROM cached_episodes WHERE series_tvdb_id = ? AND season IN (");
        TableUpdate update{QString::fromLatin1("cached_episodes"), UpdateKind::Delete};
        QList<qint64> seasonIds = seasons;
        co_await tx.executeInChunks(std::move(sql), std::move(lead), std::move(seasonIds), std::move(update));
        std::function<void(WriteBatch&)> fill = [&episodes](WriteBatch& b) {
            for (const CachedEpisode& e : episodes)
                b.insert(e.toCompanion(), InsertMode::Plain);
        };
        co_await tx.batch(std::move(fill));
        co_return 0;
    };
    co_await transaction(std::move(action));
}

}  // namespace pel::db
