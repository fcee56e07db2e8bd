// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of a root scan: the look-ups it reads before its walk and
// the repairs it writes afterwards. Each runs on the database worker and
// throws as `AppDatabase::select` does.

#include "database/schema/Records.h"
#include "database/schema/Value.h"
#include "database/sqlite/SqliteConnection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// What the library already holds for one indexed video file.
struct ExistingRowInfo {
    bool isEpisode = false;
    // The stored file name is the last segment of the stored path (false
    // when there is none); kept as a flag, the name is not held per row.
    bool namedAsPath = false;
    std::optional<qint64> fileSize;
    std::optional<QDateTime> modifiedAt;
    bool inBothTables = false;
};

// What the library holds for each indexed video path. A rescan asks it about
// every listed file: the paths sit in one block of text and the entries in
// one array, so a library's worth is filled, searched and let go of without
// an allocation per row (a string and a node each, made and freed one by
// one, took about a third of the processor time of a rescan of 100,000
// unchanged files).
class KnownVideoFiles {
public:
    void reserve(qsizetype rows);
    // Adds `path`, or replaces what is held for it.
    void insert(QStringView path, const ExistingRowInfo& info);
    // Null when the path is not held; constEnd() is that null, as for a hash.
    const ExistingRowInfo* constFind(QStringView path) const;
    ExistingRowInfo* find(QStringView path);
    const ExistingRowInfo* constEnd() const { return nullptr; }
    bool contains(QStringView path) const { return constFind(path) != nullptr; }
    // What is held for `path`, or an empty entry.
    ExistingRowInfo value(QStringView path) const;
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        qsizetype offset = 0;  // into m_text
        qsizetype length = 0;
        size_t hash = 0;
        ExistingRowInfo info;
    };
    qsizetype slotOf(QStringView path, size_t hash) const;  // its slot, or the empty one where it would go
    void rehash(size_t count);
    std::vector<char16_t> m_text;
    std::vector<Entry> m_entries;
    std::vector<quint64> m_slots;  // 0: empty; else the entry's index + 1 under its hash's high half
};

// Every episode and film path with its stored name, size and date; a path in
// both tables is marked so.
QCoro::Task<KnownVideoFiles> knownVideoFiles(AppDatabase& database);
// The statement of that read for one of the two tables.
QString knownVideoFilesSql(const QString& table);
// Every home media item path.
QCoro::Task<QSet<QString>> knownMediaItemPaths(AppDatabase& database);

// Path, name, title, album, tags, artist and genre of the home videos the
// scan described itself, with paths in [prefix, upper).
QCoro::Task<QueryResult> scannedHomeVideoRows(AppDatabase& database, QString prefix, QString upper);

// How many rows of `table` with paths in [prefix, upper) have no display path.
QCoro::Task<qint64> countMissingDisplayPaths(AppDatabase& database, Table table, QString prefix, QString upper);
// Its statement, with the two bounds to bind.
QString missingDisplayPathsCountSql(const QString& table);

// Sets the display path of each (path, display path) pair in each of the
// tables where none is set, 400 paths a statement, in one transaction. The
// rows changed.
QCoro::Task<qint64> fillMissingDisplayPaths(AppDatabase& database, QList<std::pair<QString, QString>> entries,
                                            QList<Table> tables);

// Id and path of the rows of `table` whose path may lie in one of the
// program's own folders (originals, trash).
QCoro::Task<QueryResult> rowsNamingOwnFolders(AppDatabase& database, Table table);
// Deletes one row of a library table by id.
QCoro::Task<> deleteLibraryRowById(AppDatabase& database, Table table, qint64 id);
QCoro::Task<qint64> deleteEpisodeRowsByIds(AppDatabase& database, QList<qint64> ids);

// Sets is_missing on those rows of `table`, 500 ids a statement, clearing
// their removal date too when asked. The rows changed.
QCoro::Task<qint64> setLibraryRowsMissing(AppDatabase& database, Table table, QList<qint64> ids, bool missing,
                                          bool clearRemovalDue);

// Deletes the library_movies rows with these ids, 500 ids a statement; the
// number deleted. Joins the caller's transaction when `database` is inside one.
QCoro::Task<qint64> deleteMoviesByIdBatched(AppDatabase& database, QList<qint64> ids);
// Path and id of every row of `table`, in id order.
QCoro::Task<QueryResult> libraryPathsAndIds(AppDatabase& database, Table table);

// The episode rows with these ids, 500 ids a statement, each statement's rows
// in id order.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInChunks(AppDatabase& database, QList<qint64> ids);

// The look-ups and writes of indexing one file.

// Sets the description of the home media item at `path`.
QCoro::Task<> setMediaItemDescription(AppDatabase& database, QString path, QString description);
// Whether `table` holds a row at `path`; with `userMatchedOnly`, one whose
// match a user chose.
QCoro::Task<bool> hasRowAtPath(AppDatabase& database, Table table, QString path, bool userMatchedOnly = false);
// Deletes the rows of `table` at `path`; the rows deleted.
QCoro::Task<qint64> deleteLibraryRowsAtPath(AppDatabase& database, Table table, QString path);
// Id and match source of each row of `table` at `path`.
QCoro::Task<QueryResult> idsAndMatchSourcesAtPath(AppDatabase& database, Table table, QString path);
// Sets the link count of every row of `table` whose file identity is `identity`.
QCoro::Task<> setLinkCountOfIdentity(AppDatabase& database, Table table, QString identity, qint64 linkCount);

// The technical data of indexed files: the refresh's pages and counts and the
// probe backlog.

// "(file_path >= ? AND file_path < ?) OR ..." for the roots; "1 = 1" without
// roots and "1 = 0" for an empty list. The bound covers every code point.
QString pathUnderAnyRootFilter(const QString& column, const std::optional<QStringList>& roots, Values& args);
// Rows of the episode and film tables a refresh would read.
QCoro::Task<std::pair<qint64, qint64>> countFileDataCandidates(AppDatabase& database, bool onlyMissing,
                                                               std::optional<QStringList> roots);
// One page of 200 rows after `lastId`, in id order.
QCoro::Task<QList<LibraryEpisode>> getLibraryEpisodesNeedingFileData(AppDatabase& database, qint64 lastId,
                                                                     bool onlyMissing,
                                                                     std::optional<QStringList> roots);
QCoro::Task<QList<LibraryMovie>> getLibraryMoviesNeedingFileData(AppDatabase& database, qint64 lastId, bool onlyMissing,
                                                                 std::optional<QStringList> roots);

struct FileDataCounts {
    qint64 gone = 0, present = 0, noCodec = 0, noBitrate = 0, noFrameRate = 0, noTracks = 0, noHdr = 0, unreadable = 0,
           pending = 0;
};
// Both tables' counts together.
QCoro::Task<FileDataCounts> loadFileDataCounts(AppDatabase& database);

// Rows present on disk that lack a codec, track list or frame rate, in both tables.
QCoro::Task<int> probeBacklogCount(AppDatabase& database);
// At most 1,200 of those rows of one table.
QCoro::Task<QList<LibraryEpisode>> episodesInProbeBacklog(AppDatabase& database);
QCoro::Task<QList<LibraryMovie>> moviesInProbeBacklog(AppDatabase& database);

// Id, path and stored fingerprint of up to `limit` present rows of `table`
// after `afterId` that were never checked or changed since, in id order.
QCoro::Task<QueryResult> integrityBacklogPage(AppDatabase& database, Table table, qint64 afterId, qint64 limit);

// The passes around a root scan.

// Id, missing flag and path of the rows of `table` with paths in [prefix, upper).
QCoro::Task<QueryResult> rowsInPathRange(AppDatabase& database, Table table, QString prefix, QString upper);
// Writes one snapshot of every episode row, then every film row (path, kind,
// size, date, subtitle flag, match status) as the batch `batchId` taken at
// `capturedAt`, first giving entries stamped in microseconds their seconds,
// in one transaction. A row without a date takes what `modifiedOnDisk` gives
// for its path (a null value when the file is not there).
QCoro::Task<> writeLibrarySnapshot(AppDatabase& database, qint64 batchId, qint64 capturedAt,
                                   std::function<Value(const QString&)> modifiedOnDisk);
// Each snapshot's id and time, newest first.
QCoro::Task<QueryResult> snapshotBatchesNewestFirst(AppDatabase& database);
QCoro::Task<> deleteSnapshotBatch(AppDatabase& database, Value batchId);
// Each show name's episode count, matched count and first path.
QCoro::Task<QueryResult> showNameTallies(AppDatabase& database);
// Moves the episodes named `from` to the name `into`; the rows changed.
QCoro::Task<qint64> respellShowName(AppDatabase& database, QString into, QString from);

// Watch folders.
QCoro::Task<> recordWatchfolderTrigger(AppDatabase& database, qint64 id, QDateTime time);
QCoro::Task<> deleteWatchfolderConfig(AppDatabase& database, qint64 id);
QCoro::Task<std::optional<MediaItem>> getMediaItem(AppDatabase& database, qint64 id);

}  // namespace pel::db
