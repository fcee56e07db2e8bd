// SPDX-License-Identifier: GPL-3.0-or-later
// The per-table saves of row records and the batch of home-move snapshots.
#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {
// Null fields of a new record take the stored row's values.
void mergeStoredSeries(CachedSeriesRow& r, const CachedSeriesRow& stored)
{
    // Only a field without a value is filled, so whatever the new record does carry wins over the
    // stored row.
    auto keep = [](auto& field, const auto& old) {
        if (!field)
            field = old;
    };
    // The id is taken over without a test, because the caller merges only records that have no id
    // of their own yet.
    r.id = stored.id;
    keep(r.tmdbId, stored.tmdbId);
    keep(r.imdbId, stored.imdbId);
    keep(r.remoteIdsCheckedAt, stored.remoteIdsCheckedAt);
    keep(r.slug, stored.slug);
    keep(r.overview, stored.overview);
    keep(r.network, stored.network);
    keep(r.status, stored.status);
    keep(r.firstAired, stored.firstAired);
    keep(r.posterUrl, stored.posterUrl);
    keep(r.backdropUrl, stored.backdropUrl);
    keep(r.genresJson, stored.genresJson);
    keep(r.lastRefreshed, stored.lastRefreshed);
    // The name and the season count are not tested for null; an empty name or a count below 1
    // stands for unset. A count of 0 over a stored 5 becomes 5, while a 3 stays 3.
    if (r.name.isEmpty())
        r.name = stored.name;
    if (r.totalSeasons < 1)
        r.totalSeasons = stored.totalSeasons;
}

QStringList filePathKey()
{
    return {QStringLiteral("file_path")};
}
}  // namespace

// The record comes in by reference, here and in the other saves, so the caller must keep it alive
// until the task has finished. This save names no key columns, so saveRecord is given nothing but
// the record to find a stored row by.
QCoro::Task<qint64> AppDatabase::upsertLibraryRoot(LibraryRoot& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertIndexedSeries(IndexedSeriesRow& r)
{
    // The key is the TMDB id rather than the row id, which a freshly fetched series does not need
    // to know.
    QStringList key{QString::fromLatin1("tmdb_id")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, std::move(key));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertLibraryEpisode(LibraryEpisode& r)
{
    // Ignore means that an insert meeting a taken path leaves the stored row as it is. Replace
    // here would let a newly found file wipe out the match details already held for that path.
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrIgnore, filePathKey());
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertLibraryMovie(LibraryMovie& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrIgnore, filePathKey());
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertIgnoredFile(IgnoredFile& r)
{
    // Unlike episodes and films, an ignored file is replaced on conflict, so the latest record for
    // a path wins.
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, filePathKey());
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertStatsSnapshot(StatsSnapshotRow& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertServerConnection(ServerConnectionRow& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertWatchEvent(WatchEvent& r)
{
    // The key is the event's external id, so an event that is delivered again is matched with its
    // earlier row instead of being taken for another one.
    QStringList key{QString::fromLatin1("external_id")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, std::move(key));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertStorageTier(StorageTier& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertStorageSourceConfig(StorageSourceConfig& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertFileTierAssignment(FileTierAssignment& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, filePathKey());
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertPlaylist(PlaylistRow& r)
{
    QStringList key{QString::fromLatin1("name")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, std::move(key));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertWatchfolderConfig(WatchfolderConfig& r)
{
    // The source path is the key, so a new configuration for a folder already stored takes the
    // place of the old one.
    QStringList key{QString::fromLatin1("source_path")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, std::move(key));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertTrackRecordEntry(TrackRecordEntry& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertRenameProfile(RenameProfile& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertIndexedFile(IndexedFile& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<> AppDatabase::insertBatch(QList<HomeMoveSnapshot> snapshots)
{
    // With no snapshots there is nothing to write, so no batch is started.
    if (snapshots.isEmpty())
        co_return;
    // The closure holds its own copy of the list, so filling the batch does not depend on the
    // caller's.
    std::function<void(WriteBatch&)> fill = [snapshots](WriteBatch& b) {
        for (const HomeMoveSnapshot& s : snapshots) {
            // The table is stored by its enum name and the row as JSON text, which keeps episodes
            // and films in one snapshot table despite their different columns. Ignore leaves a
            // snapshot already stored under the same key untouched, so a repeated move does not
            // overwrite the earlier state.
            const QString source = enumName(s.table);
            b.insert(
                HomeMoveSnapshotsCompanion::insert(s.filePath, source, QString::fromStdString(s.row.dump()), s.movedAt),
                InsertMode::OrIgnore);
        }
    };
    co_await batch(std::move(fill));
}

QCoro::Task<qint64> AppDatabase::upsertLibraryMediaItem(LibraryMediaItem& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, filePathKey());
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::putMediaItem(MediaItem& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertPreservedOriginal(PreservedOriginal& r)
{
    // The upsert clause names the key; a stored original of the same
    // preserved path is found by that path for the id it reports.
    QStringList lookup{QString::fromLatin1("preserved_path")};
    // This list goes into the conflict clause, while the one above serves only the look-up.
    // Swapping them would make the statement react to a different key.
    QStringList conflict{QString::fromLatin1("id")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain, std::move(lookup), std::move(conflict));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertTranscodeQueueItem(TranscodeQueueItem& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertAuditLogEntry(AuditLogEntry& r)
{
    auto awaitedValue = co_await saveRecord(r, InsertMode::Plain);
    co_return awaitedValue;
}

// A cached season is identified by series, season and language together, so season 1 of one series
// in two languages makes two rows. On conflict only the data and its two times are updated; the
// key columns stay as they are.
QCoro::Task<qint64> AppDatabase::upsertProxySeasonCache(ProxySeasonCache& r)
{
    QStringList keys{QString::fromLatin1("tvdb_id"), QString::fromLatin1("season"), QString::fromLatin1("language")};
    QStringList updates{QString::fromLatin1("data_json"), QString::fromLatin1("cached_at"),
                        QString::fromLatin1("expires_at")};
    // The look-up needs its own copy, made before the call below moves the key list away.
    QStringList lookup = keys;
    auto awaitedValue =
        co_await saveRecord(r, InsertMode::Plain, std::move(lookup), std::move(keys), std::move(updates));
    co_return awaitedValue;
}

QCoro::Task<qint64> AppDatabase::upsertCachedSeries(CachedSeriesRow& r)
{
    // A replacing insert removes the old row, and with it the fields the new record lacks, so they
    // are merged in first. If the stored row has an overview and a poster and the new record only
    // a TVDB id and a name, the save carries the new name with the old id, overview and poster. A
    // record that already has an id skips this, so its null fields are saved as null.
    if (r.id < 1 && r.tvdbId > 0) {
        const std::optional<CachedSeriesRow> stored = co_await cachedSeriesByTvdbId(r.tvdbId);
        if (stored) {
            mergeStoredSeries(r, *stored);
        }
    }
    QStringList key{QString::fromLatin1("tvdb_id")};
    auto awaitedValue = co_await saveRecord(r, InsertMode::OrReplace, std::move(key));
    co_return awaitedValue;
}

}  // namespace pel::db
