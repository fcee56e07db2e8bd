// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/LibraryEnums.h"
#include "core/work/PoolRun.h"
#include "database/access/DbConnection.h"
#include "database/sqlite/DbErrors.h"
#include "database/access/SqlBuild.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Records.h"
#include "database/schema/Schema.h"
#include "database/schema/TableUpdate.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pel::db {

// The outcome of checking one file's readability.
struct IntegrityResult {
    qint64 id = 0;
    QString status;
    std::optional<QString> hash;
    std::optional<QString> detail;
    std::optional<QDateTime> checkedAt;
};

// A new size and modification time of one indexed file.
struct FileStatChange {
    bool isEpisode = true;
    std::optional<qint64> size;
    std::optional<QDateTime> modifiedAt;
};

// An episode or film row set aside under its path when it moved to home media.
struct HomeMoveSnapshot {
    HomeMoveTable table = HomeMoveTable::episode;
    QString filePath;
    Json row;  // an object of plain values
    QDateTime movedAt;

    static std::optional<HomeMoveSnapshot> fromRow(const HomeMoveSnapshotRow& row);
};

// The entries of a JSON object whose values are all null, numbers, texts or
// booleans; nothing for anything else.
std::optional<Json> decodePlainJsonObject(const Json& value);

// Files under any of the folders: none means no restriction, an empty list
// matches nothing. Appends its arguments to `args`.
QString pathUnderAnyRootSql(const QString& column, const std::optional<QStringList>& roots, Values& args);

// The insert statement of the present columns of `map`, built once per table,
// mode and set of columns.
QString cachedInsertSql(const ColumnMap& map, InsertMode mode);

// Asks for large pages under a block of 32 MiB or more about to be filled (a
// whole table's records). The C library maps a block that large on its own,
// afresh on each read, and touching it in 4 KiB pages costs a fault per page:
// a share of the read that smaller tables, whose block the heap reuses, never
// pay. Nothing for smaller blocks, or where the system offers no large pages.
void preferLargePages(void* data, std::size_t bytes);

// A write refused by its table's validation before anything reached SQLite.
class InvalidDataError : public std::runtime_error {
public:
    explicit InvalidDataError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Statements collected on the calling thread and committed as one job: one
// transaction of its own, or the caller's transaction when made inside one.
class WriteBatch {
public:
    void add(const QString& sql, Values args, const TableUpdate& update);
    template <class Comp>
    void insert(const Comp& companion, InsertMode mode = InsertMode::Plain)
    {
        const ColumnMap map = companion.columnValues();
        const auto failures = Comp::table().validateWrite(map, true);
        if (!failures.isEmpty())
            throw InvalidDataError(invalidDataMessage(companion.toString(), failures));
        add(cachedInsertSql(map, mode), map.presentValues(),
            TableUpdate{QString::fromLatin1(Comp::table().name), UpdateKind::Insert});
    }
    template <class Comp>
    void updateById(const Comp& companion, qint64 id)
    {
        throwIfInvalid(companion, false);
        const ColumnMap map = companion.columnValues();
        Values args = map.presentValues();
        args.push_back(Value(id));
        add(updateByIdSql(QString::fromLatin1(Comp::table().name), map.presentColumns()), std::move(args),
            TableUpdate{QString::fromLatin1(Comp::table().name), UpdateKind::Update});
    }

    bool isEmpty() const { return m_sets.empty(); }
    int statementCount() const { return int(m_texts.size()); }
    int argumentSetCount() const { return int(m_sets.size()); }

    template <class Comp>
    static void throwIfInvalid(const Comp& companion, bool inserting)
    {
        const auto failures = companion.validateWrite(inserting);
        if (!failures.isEmpty())
            throw InvalidDataError(invalidDataMessage(companion.toString(), failures));
    }

private:
    friend class AppDatabase;
    QStringList m_texts;
    QHash<QString, int> m_positions;
    std::vector<std::pair<int, Values>> m_sets;
    QList<TableUpdate> m_updates;
};

// The one way into the library database. Every statement runs on the database
// worker; this object only passes messages, so any thread may use it.
class AppDatabase {
public:
    static constexpr int schemaVersion = kSchemaVersion;

    explicit AppDatabase(std::shared_ptr<DbConnection> connection);

    // --- raw statements -----------------------------------------------------
    QCoro::Task<> runStatement(QString sql, Values args = {});
    QCoro::Task<QueryResult> select(QString sql, Values args = {});
    // Runs one write and returns its counts; announces `update` when given
    // (an insert always, an update or delete only when a row changed).
    QCoro::Task<ExecResult> execute(QString sql, Values args = {}, std::optional<TableUpdate> update = std::nullopt);
    // Runs `fn` with the connection on the worker, inside the current
    // transaction when there is one.
    template <class T>
    QCoro::Task<T> onWorker(std::function<T(SqliteConnection&)> fn)
    {
        // Nothing of this object is read once the statement waits: its owner
        // may drop it before the statement ends.
        const std::shared_ptr<DbConnection> connection = m_connection;
        const quint64 owner = m_transaction;
        std::shared_ptr<DatabaseWorker> worker = co_await connection->worker();
        auto out = co_await takeResult(worker->submit<T>(owner, DatabaseWorker::Role::Plain, std::move(fn)));
        if (out.error)
            std::rethrow_exception(out.error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(out.value);
    }

    // --- typed rows -----------------------------------------------------------
    // SELECT * FROM the record's table followed by `tail` (WHERE, ORDER BY, LIMIT).
    template <class Rec>
    QCoro::Task<QList<Rec>> selectRecords(QString tail = {}, Values args = {})
    {
        const QString table = quoteIdentifier(QString::fromLatin1(Rec::table().name));
        const QString sql =
            QString::fromLatin1("SELECT * FROM ") + table + (tail.isEmpty() ? QString() : QLatin1Char(' ') + tail);
        // A whole table is counted first: growing the list row by row copies
        // and touches a large table's records several times over.
        const QString count = tail.isEmpty() ? QString::fromLatin1("SELECT count(*) FROM ") + table : QString();
        std::function<QList<Rec>(SqliteConnection&)> fn = [sql, args, count](SqliteConnection& c) {
            QList<Rec> out;
            if (!count.isEmpty()) {
                c.fitPageCacheToFile();  // the table is read again later: keep its pages
                const QueryResult counted = c.query(count);
                if (!counted.rows.empty() && counted.rows.front().front().isInteger())
                    out.reserve(qsizetype(counted.rows.front().front().integer()));
                preferLargePages(out.data(), std::size_t(out.capacity()) * sizeof(Rec));
            }
            c.queryEach(sql, args, [&out](const QStringList& labels, const Values& values) {
                Rec::readRowInto(out.emplaceBack(), labels, values);
            });
            return out;
        };
        auto awaitedValue = co_await onWorker(std::move(fn));
        co_return awaitedValue;
    }
    // One row or nothing; more than one matching row is a failure.
    template <class Rec>
    QCoro::Task<std::optional<Rec>> selectSingle(QString tail, Values args)
    {
        const QList<Rec> rows = co_await selectRecords<Rec>(std::move(tail), std::move(args));
        if (rows.size() > 1)
            throw DbError(1, QString::fromLatin1("Expected one row of %1, found %2")
                                 .arg(QString::fromLatin1(Rec::table().name))
                                 .arg(rows.size()));
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return rows.front();
    }

    // Validated insert of an insert/update record; returns the row id that
    // SQLite reports, or, when the insert stored nothing (OR IGNORE, or an
    // upsert that took its conflict path), the id of the stored row with the
    // same `lookupKeys` (0 when none). Announces an insert always.
    template <class Comp>
    QCoro::Task<qint64> insertCompanion(const Comp& companion, InsertMode mode, QStringList lookupKeys = {},
                                        QStringList upsertKeys = {}, QStringList upsertUpdates = {})
    {
        WriteBatch::throwIfInvalid(companion, true);
        const ColumnMap map = companion.columnValues();
        const QString table = QString::fromLatin1(Comp::table().name);
        auto awaitedValue = co_await insertMap(table, map, mode, std::move(lookupKeys), std::move(upsertKeys),
                                               std::move(upsertUpdates));
        co_return awaitedValue;
    }
    // Validated update of the row with this id; returns the changed count and
    // announces an update when a row changed.
    template <class Comp>
    QCoro::Task<qint64> updateCompanionById(const Comp& companion, qint64 id)
    {
        WriteBatch::throwIfInvalid(companion, false);
        const ColumnMap map = companion.columnValues();
        Values args = map.presentValues();
        args.push_back(Value(id));
        const QString table = QString::fromLatin1(Comp::table().name);
        const QString sql = updateByIdSql(table, map.presentColumns());
        std::optional<TableUpdate> update = TableUpdate{table, UpdateKind::Update};
        const ExecResult r = co_await execute(sql, std::move(args), std::move(update));
        co_return r.changes;
    }
    // The save of a mutable row record (update by id above 0, else insert and
    // write the new id into the record).
    template <class Rec>
    QCoro::Task<qint64> saveRecord(Rec& record, InsertMode mode, QStringList lookupKeys = {},
                                   QStringList upsertKeys = {}, QStringList upsertUpdates = {})
    {
        const auto companion = record.toCompanion();
        const qint64 given = record.id;
        if (given > 0) {
            co_await updateCompanionById(companion, given);
            co_return given;
        }
        const qint64 id = co_await insertCompanion(companion, mode, std::move(lookupKeys), std::move(upsertKeys),
                                                   std::move(upsertUpdates));
        record.id = id;
        co_return id;
    }

    // --- per-table saves (update by id above 0, else insert; the record takes the new id)
    QCoro::Task<qint64> upsertLibraryRoot(LibraryRoot& record);
    QCoro::Task<qint64> upsertIndexedSeries(IndexedSeriesRow& record);
    // A new row whose path is stored already adds nothing and yields the stored row's id.
    QCoro::Task<qint64> upsertLibraryEpisode(LibraryEpisode& record);
    QCoro::Task<qint64> upsertLibraryMovie(LibraryMovie& record);
    QCoro::Task<qint64> upsertIgnoredFile(IgnoredFile& record);
    QCoro::Task<qint64> upsertStatsSnapshot(StatsSnapshotRow& record);
    QCoro::Task<qint64> upsertServerConnection(ServerConnectionRow& record);
    QCoro::Task<qint64> upsertWatchEvent(WatchEvent& record);
    QCoro::Task<qint64> upsertStorageTier(StorageTier& record);
    QCoro::Task<qint64> upsertStorageSourceConfig(StorageSourceConfig& record);
    QCoro::Task<qint64> upsertFileTierAssignment(FileTierAssignment& record);
    QCoro::Task<qint64> upsertPlaylist(PlaylistRow& record);
    QCoro::Task<qint64> upsertWatchfolderConfig(WatchfolderConfig& record);
    QCoro::Task<qint64> upsertTrackRecordEntry(TrackRecordEntry& record);
    QCoro::Task<qint64> upsertRenameProfile(RenameProfile& record);
    QCoro::Task<qint64> upsertIndexedFile(IndexedFile& record);
    QCoro::Task<> insertBatch(QList<HomeMoveSnapshot> snapshots);

    // --- whole-table reads and clears
    QCoro::Task<QList<LibraryRoot>> allLibraryRoots();
    QCoro::Task<QList<StatsSnapshotRow>> allStatsSnapshots();
    QCoro::Task<QList<ServerConnectionRow>> allServerConnections();
    QCoro::Task<QList<StorageTier>> allStorageTiers();
    QCoro::Task<QList<CachedSeriesRow>> allCachedSeries();
    QCoro::Task<QList<StorageSourceConfig>> allStorageSourceConfigs();
    QCoro::Task<QList<WatchfolderConfig>> allWatchfolderConfigs();
    QCoro::Task<QList<LibraryEpisode>> allLibraryEpisodes();
    QCoro::Task<QList<LibraryMovie>> allLibraryMovies();
    QCoro::Task<qint64> deleteAllLibraryEpisodes();
    QCoro::Task<qint64> deleteAllLibraryMovies();
    QCoro::Task<qint64> deleteAllStatsSnapshots();
    QCoro::Task<qint64> deleteAllWatchEvents();
    QCoro::Task<qint64> deleteAllTrackRecordEntries();
    QCoro::Task<qint64> deleteAllIndexedFiles();
    QCoro::Task<qint64> deleteAllAuditLogEntries();
    // Deletes every row of `table`; announces a delete when rows went.
    QCoro::Task<qint64> deleteAllRows(Table table);

    // --- episodes and films
    QCoro::Task<QList<LibraryMovie>> moviesMissingFileData(int limit);
    QCoro::Task<QList<LibraryEpisode>> episodesMissingFileData(int limit);
    QCoro::Task<QList<LibraryMovie>> moviesForFileDataRefresh(qint64 afterId, bool onlyIncomplete,
                                                              std::optional<QStringList> roots);
    QCoro::Task<QList<LibraryEpisode>> episodesForFileDataRefresh(qint64 afterId, bool onlyIncomplete,
                                                                  std::optional<QStringList> roots);
    QCoro::Task<QList<LibraryMovie>> moviesDueForReadabilityCheck(int limit);
    QCoro::Task<QList<LibraryEpisode>> episodesDueForReadabilityCheck(int limit);
    QCoro::Task<QList<LibraryMovie>> moviesWithSubtitlePath();
    QCoro::Task<QList<LibraryEpisode>> episodesWithSubtitlePath();
    QCoro::Task<std::optional<LibraryMovie>> movieByPath(QString path);
    QCoro::Task<std::optional<LibraryEpisode>> episodeByPath(QString path);
    QCoro::Task<QList<LibraryMovie>> moviesLackingDetails(qint64 afterId);
    QCoro::Task<QList<LibraryMovie>> moviesWithoutPoster(qint64 afterId);
    QCoro::Task<> saveLibraryMovies(QList<LibraryMovie> rows);
    QCoro::Task<> saveLibraryEpisodes(QList<LibraryEpisode> rows);
    QCoro::Task<> saveIntegrityResults(QList<IntegrityResult> episodes, QList<IntegrityResult> movies);
    QCoro::Task<qint64> resetWeakReadableStamps(int minBitrateKbps);
    QCoro::Task<qint64> deleteLibraryEpisode(qint64 id);
    QCoro::Task<qint64> purgeJunkFileRows();
    QCoro::Task<> updateFileStats(QList<QPair<QString, FileStatChange>> changes);
    QCoro::Task<qint64> assignSeriesToEpisodes(QList<qint64> episodeIds, qint64 seriesTvdbId);

    // --- home media, rename queue and metadata caches
    QCoro::Task<QList<LibraryMediaItem>> heifImagesAfter(qint64 afterId);
    QCoro::Task<QList<LibraryMediaItem>> undatedMediaItemsAfter(qint64 afterId,
                                                                QString mediaType = QStringLiteral("Image"));
    QCoro::Task<std::optional<LibraryMediaItem>> libraryMediaItemByPath(QString path);
    QCoro::Task<QHash<QString, MediaItem>> mediaItemsByOriginalPaths(QStringList paths);
    QCoro::Task<std::optional<MediaItem>> latestMediaItemForPath(QString path);
    QCoro::Task<std::optional<CachedSeriesRow>> cachedSeriesByTvdbId(qint64 tvdbId);
    QCoro::Task<QList<CachedEpisode>> cachedEpisodesOfSeries(qint64 seriesTvdbId);
    QCoro::Task<std::optional<ProxySeasonCache>> proxySeasonCache(qint64 tvdbId, qint64 season,
                                                                  QString language = QStringLiteral("eng"));
    QCoro::Task<> saveLibraryMediaItems(QList<LibraryMediaItem> rows);
    QCoro::Task<qint64> upsertLibraryMediaItem(LibraryMediaItem& record);
    // The save of a whole queue row: every column is written as the record
    // holds it; id 0 inserts and the record takes the new id.
    QCoro::Task<qint64> putMediaItem(MediaItem& record);
    QCoro::Task<qint64> deleteLibraryMediaItem(qint64 id);
    QCoro::Task<qint64> upsertCachedSeries(CachedSeriesRow& record);
    QCoro::Task<> replaceCachedEpisodes(qint64 seriesTvdbId, QList<CachedEpisode> episodes);
    QCoro::Task<qint64> upsertProxySeasonCache(ProxySeasonCache& record);

    // --- roots, servers, storage, transcoding and reports
    QCoro::Task<std::optional<LibraryRoot>> libraryRootById(qint64 id);
    QCoro::Task<std::optional<ServerConnectionRow>> serverConnectionById(qint64 id);
    QCoro::Task<std::optional<StorageSourceConfig>> storageSourceConfigById(qint64 id);
    QCoro::Task<std::optional<StorageTier>> storageTierById(qint64 id);
    QCoro::Task<std::optional<TranscodeProfileRow>> transcodeProfileById(qint64 id);
    QCoro::Task<QList<TranscodeProfileRow>> customTranscodeProfiles();
    QCoro::Task<QList<PreservedOriginal>> preservedOriginalsDueForPurge(QDateTime time);
    QCoro::Task<qint64> setLibraryRootLastScan(qint64 id, std::optional<QDateTime> time);
    QCoro::Task<qint64> setLibraryRootType(qint64 id, QString type);
    QCoro::Task<qint64> deleteLibraryRoot(qint64 id);
    QCoro::Task<qint64> setServerPendingCert(qint64 id, std::optional<QString> fingerprint);
    QCoro::Task<qint64> setServerPinnedCert(qint64 id, std::optional<QString> fingerprint);
    QCoro::Task<> deletePreservedOriginals(QList<qint64> ids);
    QCoro::Task<qint64> upsertPreservedOriginal(PreservedOriginal& record);
    QCoro::Task<qint64> upsertTranscodeQueueItem(TranscodeQueueItem& record);
    QCoro::Task<qint64> upsertAuditLogEntry(AuditLogEntry& record);
    QCoro::Task<QList<AudioBalanceReport>> flaggedAudioReports(bool suppressed);

    // --- shared helpers of the queries
    // One statement with `args` followed by each chunk of `ids` (at most 500 a statement).
    QCoro::Task<qint64> executeInChunks(QString sqlBeforeList, Values leadingArgs, QList<qint64> ids,
                                        TableUpdate update);

    // --- batches and transactions -------------------------------------------
    QCoro::Task<> batch(std::function<void(WriteBatch&)> fill);

    // Runs `action` in one transaction; the action must send its statements
    // through the database object it is given, which joins the transaction.
    // Statements of other callers wait until it ends.
    template <class T>
    QCoro::Task<T> transaction(std::function<QCoro::Task<T>(AppDatabase&)> action)
    {
        if (m_transaction != 0) {
            if constexpr (std::is_void_v<T>) {
                co_await action(*this);
                co_return;
            } else {
                T value = co_await action(*this);
                co_return value;
            }
        }
        const Announcer announce = announcer();
        std::shared_ptr<DatabaseWorker> worker = co_await m_connection->worker();
        AppDatabase tx(*this);
        tx.m_transaction = DatabaseWorker::newTransactionId();
        tx.m_pending = std::make_shared<QList<TableUpdate>>();
        std::function<void(SqliteConnection&)> begin = [](SqliteConnection& c) {
            c.execute(QString::fromLatin1("BEGIN"));
        };
        auto began =
            co_await worker->submit<void>(tx.m_transaction, DatabaseWorker::Role::BeginTransaction, std::move(begin));
        if (began.error) {
            std::function<void(SqliteConnection&)> release = [](SqliteConnection&) {};
            co_await worker->submit<void>(tx.m_transaction, DatabaseWorker::Role::EndTransaction, std::move(release));
            std::rethrow_exception(began.error);
        }
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await action(tx);
                value.emplace();
            } else {
                value.emplace(co_await action(tx));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const bool commit = !failure;
        std::function<void(SqliteConnection&)> end = [commit](SqliteConnection& c) {
            if (!commit) {
                c.execute(QString::fromLatin1("ROLLBACK"));
                return;
            }
            try {
                c.execute(QString::fromLatin1("COMMIT"));
            } catch (...) {
                if (c.inTransaction())
                    c.execute(QString::fromLatin1("ROLLBACK"));
                throw;
            }
        };
        auto ended =
            co_await worker->submit<void>(tx.m_transaction, DatabaseWorker::Role::EndTransaction, std::move(end));
        if (failure)
            std::rethrow_exception(failure);
        if (ended.error)
            std::rethrow_exception(ended.error);
        announce(*tx.m_pending);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*value);
    }

    // --- change notices -------------------------------------------------------
    // Applies the cascade rules and tells every listener; inside a
    // transaction the notices wait for the commit.
    void notifyTableUpdates(const QList<TableUpdate>& updates) { announcer()(updates); }
    // Calls `callback` on `context`'s thread for every announcement that holds
    // a notice for `table` (of `kind`, when given).
    QMetaObject::Connection onTableChanges(QObject* context, Table table, std::optional<UpdateKind> kind,
                                           std::function<void()> callback) const;
    std::shared_ptr<TableChangeHub> changeHub() const { return m_connection->hub(); }

    // --- off-thread work ------------------------------------------------------
    // Runs `computation` on a thread of this database's worker's isolate pool
    // with a short-lived database object of its own, forwarding to the same
    // worker; inline while that worker does not run yet (and inside a
    // short-lived object). Never the process's other worker: with two
    // libraries open, each computation reads its own.
    template <class T>
    QCoro::Task<T> runOffMainIsolate(std::function<QCoro::Task<T>(AppDatabase&)> computation)
    {
        std::shared_ptr<DatabaseWorker> worker = m_connection->isShortLived() ? nullptr : m_connection->runningWorker();
        if (!worker) {
            if constexpr (std::is_void_v<T>) {
                co_await computation(*this);
                co_return;
            } else {
                T value = co_await computation(*this);
                co_return value;
            }
        }
        std::function<T()> job = [worker, computation]() -> T {
            AppDatabase shortLived(std::make_shared<WorkerConnection>(worker));
            try {
                if constexpr (std::is_void_v<T>) {
                    syncWait(computation(shortLived));
                    shortLived.close();
                } else {
                    T value = syncWait(computation(shortLived));
                    shortLived.close();
                    return value;
                }
            } catch (...) {
                shortLived.close();
                throw;
            }
        };
        if constexpr (std::is_void_v<T>) {
            co_await runInPool(std::move(job), worker->isolatePool());
        } else {
            T value = co_await runInPool(std::move(job), worker->isolatePool());
            co_return value;
        }
    }

    // Closes this object's connection; the start-up object also stops the
    // worker. Every later statement fails.
    void close();
    bool isClosed() const { return m_connection->isClosed(); }
    bool inTransaction() const { return m_transaction != 0; }
    const std::shared_ptr<DbConnection>& connection() const { return m_connection; }

private:
    // Where this object's notices go, copied before a statement waits, so that
    // a statement ending after its database object was dropped still tells
    // the listeners and touches nothing of that object.
    struct Announcer {
        std::shared_ptr<DbConnection> connection;
        quint64 transaction = 0;
        std::shared_ptr<QList<TableUpdate>> pending;
        void operator()(const QList<TableUpdate>& updates) const;
    };
    Announcer announcer() const { return Announcer{m_connection, m_transaction, m_pending}; }

    QCoro::Task<qint64> insertMap(QString table, ColumnMap map, InsertMode mode, QStringList lookupKeys,
                                  QStringList upsertKeys, QStringList upsertUpdates);

    std::shared_ptr<DbConnection> m_connection;
    quint64 m_transaction = 0;
    std::shared_ptr<QList<TableUpdate>> m_pending;  // notices held back until the commit
};

// Closes a database object (see AppDatabase::close).
inline void closeDatabase(AppDatabase& database)
{
    database.close();
}

}  // namespace pel::db
