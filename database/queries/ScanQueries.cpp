// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/ScanQueries.h"

#include "database/access/AppDatabase.h"
#include "database/sqlite/DbErrors.h"
#include "core/text/PathRange.h"

#include <QDir>

#include <algorithm>
#include <bit>
#include <memory>

#include <sqlcipher/sqlite3.h>

namespace pel::db {

// The select list fixes the column numbers that knownVideoFiles reads by: 0 is the path, 1 the
// name, 2 the size, 3 the modified time. Change the order here and that loop must change with it.
// SQLite cannot bind a table name as a parameter, so it is joined into the statement as text and
// has to come from code.
QString knownVideoFilesSql(const QString& table)
{
    // The four columns are what idx_*_file_stamp holds: the read stays in that
    // index and never decrypts a page of the wide table.
    return QStringLiteral("SELECT file_path, file_name, file_size, file_modified_at FROM ") + table +
           QStringLiteral(" WHERE file_path IS NOT NULL");
}

// Sizes entries, text and slots up front so that filling the table up to `rows` paths needs no
// rehash. For 1000 rows that is 1000 entries, 64000 UTF-16 units of text and 2048 slots. It is a
// hint, not a limit, as insert still grows the table past it.
void KnownVideoFiles::reserve(qsizetype rows)
{
    // A negative count is taken as zero; converted to size_t as it stands it would ask for an
    // enormous block.
    const size_t n = size_t(std::max<qsizetype>(rows, 0));
    m_entries.reserve(n);
    // Paths run to some 60 characters: room for that spares copying the text as it grows.
    m_text.reserve(n * 64);
    // The slot count has to be a power of two, because the probing code uses `size - 1` as a bit
    // mask. Twice the rows matches the half-full limit that insert keeps. 3 rows ask for 6 and get
    // the minimum of 16; 1000 rows ask for 2000 and get 2048.
    if (m_slots.size() < n * 2)
        rehash(std::bit_ceil(std::max<size_t>(n * 2, 16)));
}

namespace {
// A slot holds the entry's index + 1 in its low half and the high half of
// its hash above, so a probe past other paths reads no entry.
constexpr quint64 slotTag(quint64 hashOrSlot)
{
    // Clears the low half, where a slot keeps its entry number, so a full hash and a stored slot
    // can be compared with the same function.
    return hashOrSlot & 0xffff'ffff'0000'0000ULL;
}
// The index of the entry a taken slot names.
constexpr size_t entryOf(quint64 slot)
{
    // Entry 0 is stored as 1, which leaves the value 0 free to mean an empty slot. Calling this on
    // an empty slot would wrap round to a huge index, so callers test for 0 first.
    return size_t(slot & 0xffff'ffffU) - 1;
}
}  // namespace

// Linear probing: returns the slot that holds the path or, when it is absent, the first empty slot
// on its way, which is where insert then puts it. The caller tells the two apart by testing the
// slot for 0. The table must have slots and at least one of them empty, since an empty slot is
// what ends the search for an unknown path.
qsizetype KnownVideoFiles::slotOf(QStringView path, size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    // The low bits of the hash choose the starting slot and the high half forms the tag, so paths
    // that crowd into the same stretch of slots can still be told apart without touching
    // m_entries.
    const quint64 tag = slotTag(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint64 slot = m_slots[i];
        if (slot == 0)
            return qsizetype(i);
        if (slotTag(slot) != tag)
            continue;
        const Entry& e = m_entries[entryOf(slot)];
        // The whole hash is compared before the text, as the tag covers just its upper half. Equal
        // hashes still do not prove equal paths, so the characters decide.
        if (e.hash == hash && QStringView(m_text.data() + e.offset, e.length) == path)
            return qsizetype(i);
    }
}

// Rebuilds the slots from the hashes kept in the entries; entries and text stay where they are.
// `count` must be a power of two and larger than the number of entries, or the search for a free
// slot would not end.
void KnownVideoFiles::rehash(size_t count)
{
    m_slots.assign(count, 0);
    const size_t mask = count - 1;
    for (size_t k = 0; k < m_entries.size(); ++k) {
        // No paths are compared here, since insert keeps the entries distinct and a free slot is
        // enough. With 16 slots, the fourth entry (k = 3) with hash 0x123456789abcdef0 starts at
        // slot 0 and is stored there, if free, as 0x1234567800000004.
        size_t i = m_entries[k].hash & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = slotTag(m_entries[k].hash) | quint64(k + 1);
    }
}

// Adds a path, or replaces the info of one already held. Growing comes before the lookup because a
// rehash moves the slots and would make a slot number found earlier useless. Either growing or
// adding may move the entries, so pointers handed out by find and constFind do not outlast an
// insert.
void KnownVideoFiles::insert(QStringView path, const ExistingRowInfo& info)
{
    // At most half the slots are taken, so a probe ends soon.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        rehash(std::max<size_t>(m_slots.size() * 2, 16));
    // constFind must hash with this same seed, or it would start probing at another slot and miss
    // paths that are here.
    const size_t hash = qHash(path, QHashSeed::globalSeed());
    const qsizetype i = slotOf(path, hash);
    if (const quint64 held = m_slots[size_t(i)]) {
        // A repeated path keeps its entry and its text, so the later info wins and m_text does not
        // grow.
        m_entries[entryOf(held)].info = info;
        return;
    }
    Entry e;
    // Taken before the text is appended, so it marks where this path begins. An offset stays right
    // when m_text is moved to a larger block, where a pointer would not.
    e.offset = qsizetype(m_text.size());
    e.length = path.size();
    e.hash = hash;
    e.info = info;
    m_text.insert(m_text.end(), path.utf16(), path.utf16() + path.size());
    m_entries.push_back(std::move(e));
    // Read after push_back, the size is the new entry's index + 1, just what a slot stores: the
    // first entry gives 1.
    m_slots[size_t(i)] = slotTag(hash) | quint64(m_entries.size());
}

// Gives a pointer into m_entries, or null for an unknown path. It holds until the next insert.
const ExistingRowInfo* KnownVideoFiles::constFind(QStringView path) const
{
    // Before the first insert there may be no slots at all, and slotOf would then build its mask
    // from a size of zero.
    if (m_entries.empty())
        return nullptr;
    const quint64 held = m_slots[size_t(slotOf(path, qHash(path, QHashSeed::globalSeed())))];
    return held == 0 ? nullptr : &m_entries[entryOf(held)].info;
}

// Shares the lookup with constFind. Casting const away is sound because this overload is called on
// a table that is not const itself.
ExistingRowInfo* KnownVideoFiles::find(QStringView path)
{
    return const_cast<ExistingRowInfo*>(std::as_const(*this).constFind(path));
}

// Returns a copy, which stays good after later inserts. An unknown path gives a default
// ExistingRowInfo, so a caller that must know whether the path is there needs constFind instead.
ExistingRowInfo KnownVideoFiles::value(QStringView path) const
{
    const ExistingRowInfo* found = constFind(path);
    return found ? *found : ExistingRowInfo{};
}

namespace {
// An empty text counts as ASCII, as there is no byte to fail the test.
bool isAscii(const char* p, qsizetype n)
{
    return std::all_of(p, p + n, [](char c) { return uchar(c) < 0x80; });
}

// SQLite types each value, not each column, so a size or time may be stored as a real number. Such
// a value loses its fraction (12.9 becomes 12); NULL, text and blobs give nullopt.
std::optional<qint64> columnWhole(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return qint64(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return qint64(sqlite3_column_double(stmt, i));
        default: return std::nullopt;
    }
}

// The column's text as QString::fromUtf8 reads it, into `out`; ASCII, as
// nearly every path is, is widened in place.
void columnText(sqlite3_stmt* stmt, int i, QString& out)
{
    // The text is asked for before its byte count, so that the count belongs to the UTF-8 form.
    // The pointer belongs to SQLite and is good until the statement is stepped or reset, hence the
    // copy into `out`.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    const qsizetype n = sqlite3_column_bytes(stmt, i);
    if (!isAscii(p, n)) {
        out = QString::fromUtf8(p, n);
        return;
    }
    // `out` is the caller's buffer, used again for row after row, so a text that fits the room it
    // has needs no new allocation.
    out.resize(n);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < n; ++k)
        to[k] = char16_t(uchar(p[k]));
}

// Whether the stored name is the path's last segment.
bool nameIsLastSegment(const QString& path, sqlite3_stmt* stmt, int nameColumn, QString& name)
{
    // Either separator ends a folder, and the later one counts: in `D:\tv/a.mkv` the segment is
    // `a.mkv`. With no separator both searches give -1, the cut is -1, and `mid(0)` takes the
    // whole path.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView last = QStringView(path).mid(cut + 1);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, nameColumn));
    const qsizetype n = sqlite3_column_bytes(stmt, nameColumn);
    // An ASCII name equals the segment only char for char: no text needed.
    if (isAscii(p, n)) {
        // Holds for ASCII alone, where one byte is one UTF-16 unit. In other names the counts
        // differ ("é" is two bytes but one unit), so those are decoded first.
        if (last.size() != n)
            return false;
        for (qsizetype k = 0; k < n; ++k)
            if (last[k].unicode() != char16_t(uchar(p[k])))
                return false;
        return true;
    }
    columnText(stmt, nameColumn, name);
    return last == name;
}
}  // namespace

// Reads both library tables on the database worker into one table keyed by path. Episodes go
// first; a path met again while reading movies is marked as being in both. The lambda captures
// nothing, so it does not depend on anything in this coroutine's frame.
QCoro::Task<KnownVideoFiles> knownVideoFiles(AppDatabase& database)
{
    std::function<KnownVideoFiles(SqliteConnection&)> fn = [](SqliteConnection& c) {
        KnownVideoFiles known;
        // The highest ids bound the row count and cost two steps down each
        // table's key, not a pass: the table is sized once instead of
        // growing a library's worth of paths step by step.
        const QueryResult bound =
            c.query(QStringLiteral("SELECT (SELECT IFNULL(MAX(id), 0) FROM library_episodes) + "
                                   "(SELECT IFNULL(MAX(id), 0) FROM library_movies)"));
        // Ids may have gaps, so this can reserve too much: highest ids of 900 and 300 reserve 1200
        // rows even if half were deleted. The cap keeps one very high id from claiming memory out
        // of proportion; a library above it still loads, with insert growing the table.
        if (!bound.rows.empty() && bound.rows[0][0].isInteger())
            known.reserve(qsizetype(std::clamp<qint64>(bound.rows[0][0].integer(), 0, 4'000'000)));
        QString path;
        QString name;
        // The order matters, because the second pass looks for paths that the first one put in.
        for (const bool episodes : {true, false}) {
            // Stepped by hand and read column by column: a library's worth of
            // rows is never held twice, and no value is made that is not kept.
            sqlite3_stmt* stmt = c.prepared(
                knownVideoFilesSql(episodes ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")));
            // Reset however the loop ends, so the kept statement is free for the next read.
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(stmt, sqlite3_reset);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                // The WHERE clause drops NULL paths, but a number or blob can still sit in the
                // column. The type is read before the text, since asking for text may convert the
                // value.
                if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT)
                    continue;
                columnText(stmt, 0, path);
                if (!episodes) {
                    // The earlier row's size, time and name match are wiped, because one entry
                    // cannot describe two rows. What is left is the inBothTables flag over default
                    // values.
                    if (ExistingRowInfo* found = known.find(path)) {
                        *found = ExistingRowInfo{};
                        found->inBothTables = true;
                        continue;
                    }
                }
                ExistingRowInfo info;
                info.isEpisode = episodes;
                // A name that is NULL or not text leaves namedAsPath at its default.
                if (sqlite3_column_type(stmt, 1) == SQLITE_TEXT)
                    info.namedAsPath = nameIsLastSegment(path, stmt, 1, name);
                info.fileSize = columnWhole(stmt, 2);
                if (const std::optional<qint64> seconds = columnWhole(stmt, 3)) {
                    // A stored number that cannot be turned into a date leaves modifiedAt at its
                    // default. The row is kept, so one bad time neither ends the read nor makes
                    // the file look unknown.
                    try {
                        info.modifiedAt = dateTimeFromStoredSeconds(*seconds);
                    } catch (...) {
                    }
                }
                known.insert(path, info);
            }
            // The loop also ends on an error, and a table filled halfway would make known files
            // look new, so it is thrown away. The message is read here, before unwinding resets
            // the statement.
            if (rc != SQLITE_DONE)
                throw DbError(rc, QString::fromUtf8(sqlite3_errmsg(c.handle())));
        }
        return known;
    };
    auto awaitedValue = co_await database.onWorker(std::move(fn));
    co_return awaitedValue;
}

// Collects the paths of library_media_items on the worker. The set folds repeated paths into one,
// and values that are not text are left out.
QCoro::Task<QSet<QString>> knownMediaItemPaths(AppDatabase& database)
{
    std::function<QSet<QString>(SqliteConnection&)> fn = [](SqliteConnection& c) {
        QSet<QString> paths;
        const QueryResult r = c.query(QStringLiteral("SELECT file_path FROM library_media_items"));
        paths.reserve(qsizetype(r.rows.size()));
        for (const Values& row : r.rows)
            if (row[0].isText())
                paths.insert(row[0].text());
        return paths;
    };
    auto awaitedValue = co_await database.onWorker(std::move(fn));
    co_return awaitedValue;
}

// The range takes in `prefix` and stops short of `upper`, so it selects by leading text without
// LIKE, and `%` or `_` in a folder name have no special meaning. In SQLite's default order the
// bounds `/v/Home/` and `/v/Home0` take in `/v/Home/a.mp4` but not `/v/Homeland/b.mp4`. The
// description text acts as a marker and is compared exactly: a row given another description
// through setMediaItemDescription drops out of this result.
QCoro::Task<QueryResult> scannedHomeVideoRows(AppDatabase& database, QString prefix, QString upper)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT file_path, file_name, title, album, tags_json, artist, genre FROM library_media_items "
                       "WHERE media_type = 'HomeVideo' AND description = 'In a Home media folder.' "
                       "AND file_path >= ? AND file_path < ?"),
        args);
    co_return awaitedValue;
}

// Needs two bound values, the lower bound first and then the upper, as countMissingDisplayPaths
// supplies them.
QString missingDisplayPathsCountSql(const QString& table)
{
    // Served by the partial idx_*_no_display_path index, which holds only such rows.
    return QStringLiteral("SELECT COUNT(*) AS n FROM ") + table +
           QStringLiteral(" WHERE display_path IS NULL AND file_path >= ? AND file_path < ?");
}

QCoro::Task<qint64> countMissingDisplayPaths(AppDatabase& database, Table table, QString prefix, QString upper)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    const QueryResult r = co_await database.select(missingDisplayPathsCountSql(table.name()), args);
    co_return r.rows.empty() ? 0 : r.rows[0][0].integer();
}

// Sets display_path for the given (path, display) pairs in the listed tables, inside one
// transaction, and returns how many rows changed over all of them. Rows that already have a
// display path are left alone, so running it again with the same pairs does not overwrite
// anything.
QCoro::Task<qint64> fillMissingDisplayPaths(AppDatabase& database, QList<std::pair<QString, QString>> entries,
                                            QList<Table> tables)
{
    // The lambda is itself a coroutine and reads its captures through the function object, so that
    // object has to live until the task has finished. The lists are captured by value for the same
    // reason.
    std::function<QCoro::Task<qint64>(AppDatabase&)> action = [entries,
                                                               tables](AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 changed = 0;
        // Each pair is bound three times, path and display for the CASE and the path again for the
        // IN list, so 400 pairs make 1200 values in one statement. 1000 pairs run as chunks of
        // 400, 400 and 200.
        for (qsizetype i = 0; i < entries.size(); i += 400) {
            const auto chunk = entries.mid(i, 400);
            QString whens;
            QStringList marks;
            Values args;
            for (const auto& [path, display] : chunk) {
                whens += QStringLiteral(" WHEN ? THEN ?");
                args.push_back(Value(path));
                args.push_back(Value(display));
                marks << QStringLiteral("?");
            }
            // The placeholders are positional and the CASE stands before the IN list in the
            // statement, so the paths for IN have to follow all the WHEN and THEN values.
            for (const auto& entry : chunk)
                args.push_back(Value(entry.first));
            // The same values serve each table in turn; paths that a table does not hold simply
            // match nothing there.
            for (const Table table : tables) {
                const ExecResult r = co_await tx.execute(
                    QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET display_path = CASE file_path") +
                        whens + QStringLiteral(" END WHERE display_path IS NULL AND file_path IN (") +
                        marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                    args, TableUpdate{table, UpdateKind::Update});
                changed += r.changes;
            }
        }
        co_return changed;
    };
    auto awaitedValue = co_await database.transaction(std::move(action));
    co_return awaitedValue;
}

// Casts a wide net. LIKE finds the words anywhere in the path and ignores ASCII case, and `_`
// stands for any one character, so a show folder such as `The Originals` is returned too. A caller
// must look at the path's segments before acting on a row.
QCoro::Task<QueryResult> rowsNamingOwnFolders(AppDatabase& database, Table table)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT id, file_path FROM ") + table.name() +
                                 QStringLiteral(" WHERE file_path LIKE '%originals%' OR file_path LIKE '%pel_trash%'"));
    co_return awaitedValue;
}

// The TableUpdate names the same table and the kind of change made by the statement; the two have
// to be kept in step.
QCoro::Task<> deleteLibraryRowById(AppDatabase& database, Table table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), args,
                              update);
}

// The statement ends at the open bracket because executeInChunks supplies the ids and closes the
// list. The empty braces say that no other values come before them.
QCoro::Task<qint64> deleteEpisodeRowsByIds(AppDatabase& database, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    auto awaitedValue =
        co_await database.executeInChunks(QStringLiteral("DELETE FROM library_episodes WHERE id IN ("), {}, ids,
                                          TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Delete});
    co_return awaitedValue;
}

QCoro::Task<qint64> setLibraryRowsMissing(AppDatabase& database, Table table, QList<qint64> ids, bool missing,
                                          bool clearRemovalDue)
{
    // With no ids there is nothing to change, so the database is not called.
    if (ids.isEmpty())
        co_return 0;
    QString set = QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET is_missing = ?");
    // Written as a literal NULL rather than a bound value, so `leading` holds one value whether or
    // not this part is added.
    if (clearRemovalDue)
        set += QStringLiteral(", removal_due_at = NULL");
    // Bound ahead of the ids, because the placeholder of `is_missing = ?` comes before the IN
    // list.
    Values leading;
    leading.push_back(Value(qint64(missing ? 1 : 0)));
    auto awaitedValue = co_await database.executeInChunks(set + QStringLiteral(" WHERE id IN ("), leading, ids,
                                                          TableUpdate{table, UpdateKind::Update});
    co_return awaitedValue;
}

// The movie counterpart of deleteEpisodeRowsByIds, with the same unfinished IN list for
// executeInChunks.
QCoro::Task<qint64> deleteMoviesByIdBatched(AppDatabase& database, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    auto awaitedValue =
        co_await database.executeInChunks(QStringLiteral("DELETE FROM library_movies WHERE id IN ("), {}, ids,
                                          TableUpdate{QStringLiteral("library_movies"), UpdateKind::Delete});
    co_return awaitedValue;
}

QCoro::Task<QueryResult> libraryPathsAndIds(AppDatabase& database, Table table)
{
    auto awaitedValue = co_await database.select(QStringLiteral("SELECT file_path, id FROM ") + table.name() +
                                                 QStringLiteral(" ORDER BY id"));
    co_return awaitedValue;
}

// Loads episodes 500 ids at a time: 1200 ids take three queries of 500, 500 and 200. Rows are
// sorted within a chunk, so the whole list is in id order only if `ids` was. Ids without a row are
// left out, so results must be matched by id and not by position.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInChunks(AppDatabase& database, QList<qint64> ids)
{
    QList<LibraryEpisode> rows;
    constexpr qsizetype kChunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QList<qint64> chunk = ids.mid(from, kChunk);
        Values args;
        QStringList marks;
        for (const qint64 id : chunk) {
            args.push_back(Value(id));
            marks << QStringLiteral("?");
        }
        const QString where = QStringLiteral("WHERE id IN (") + marks.join(u',') + QStringLiteral(") ORDER BY id");
        auto more = co_await database.selectRecords<LibraryEpisode>(where, args);
        rows += std::move(more);
    }
    co_return rows;
}

// The values are bound in the order of the statement, description first and path second, which is
// the reverse of the parameters.
QCoro::Task<> setMediaItemDescription(AppDatabase& database, QString path, QString description)
{
    Values args;
    args.push_back(Value(description));
    args.push_back(Value(path));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_media_items"), UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE library_media_items SET description = ? WHERE file_path = ?"),
                              std::move(args), update);
}

// Asks for a constant and stops at the first match, as the caller needs to know only that a row
// exists. With userMatchedOnly, rows matched in some other way do not count.
QCoro::Task<bool> hasRowAtPath(AppDatabase& database, Table table, QString path, bool userMatchedOnly)
{
    Values args;
    args.push_back(Value(path));
    QString sql = QStringLiteral("SELECT 1 FROM ") + table.name();
    if (userMatchedOnly)
        sql += QStringLiteral(" WHERE file_path = ? AND match_source = 'user' LIMIT 1");
    else
        sql += QStringLiteral(" WHERE file_path = ? LIMIT 1");
    const QueryResult r = co_await database.select(sql, std::move(args));
    co_return !r.rows.empty();
}

// Selects by path and not by id, so it removes as many rows as share the path; the returned count
// tells how many.
QCoro::Task<qint64> deleteLibraryRowsAtPath(AppDatabase& database, Table table, QString path)
{
    Values args;
    args.push_back(Value(path));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    const ExecResult r = co_await database.execute(
        QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE file_path = ?"), std::move(args),
        update);
    co_return r.changes;
}

QCoro::Task<QueryResult> idsAndMatchSourcesAtPath(AppDatabase& database, Table table, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id, match_source FROM ") + table.name() + QStringLiteral(" WHERE file_path = ?"),
        std::move(args));
    co_return awaitedValue;
}

// Writes the count to the rows of one table that share the identity; a file known to both library
// tables needs a call for each. Rows with a NULL file_identity are not touched, as `=` does not
// match NULL.
QCoro::Task<> setLinkCountOfIdentity(AppDatabase& database, Table table, QString identity, qint64 linkCount)
{
    Values args;
    args.push_back(Value(linkCount));
    args.push_back(Value(identity));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    co_await database.execute(
        QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET link_count = ? WHERE file_identity = ?"),
        std::move(args), update);
}

// Builds the condition and appends its values to `args`, two per root. Placeholders are
// positional, so it must be called once the values of all earlier placeholders are in `args`. The
// parts are joined with OR, so a caller adding other conditions has to put brackets around the
// result.
QString pathUnderAnyRootFilter(const QString& column, const std::optional<QStringList>& roots, Values& args)
{
    // No list means no restriction, while an empty list means that no path qualifies. Mixing up
    // the two would turn "nothing" into the whole library.
    if (!roots)
        return QStringLiteral("1 = 1");
    if (roots->isEmpty())
        return QStringLiteral("1 = 0");
    QStringList parts;
    for (const QString& root : *roots) {
        QString prefix = QDir::cleanPath(root);
        // The closing slash keeps neighbours out: `/media/tv` becomes `/media/tv/`, which does not
        // cover `/media/tv2/a.mkv`. cleanPath strips a trailing slash except from the root `/`,
        // which would otherwise end up with two.
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        parts << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(column);
        args.push_back(Value(prefix));
        args.push_back(Value(prefixRangeUpperBound(prefix)));
    }
    return parts.join(QStringLiteral(" OR "));
}

namespace {
// A row counts as incomplete only while it has not been checked. Once file_data_checked_at is set
// it drops out, even if the check left gaps. The test for is_missing is not included, so users of
// this text add it themselves.
const char* const kIncompleteData =
    "file_data_checked_at IS NULL AND (video_codec IS NULL OR video_codec = '' OR bitrate_kbps IS NULL OR "
    "frame_rate IS NULL OR tracks_json IS NULL OR hdr_format IS NULL OR hdr_format = '')";

// Unlike kIncompleteData this ignores file_data_checked_at, so a row stays in the backlog until
// its codec, tracks and frame rate are filled in. It carries its own is_missing test.
const char* const kProbeBacklogCondition =
    "(video_codec IS NULL OR video_codec = '' OR tracks_json IS NULL OR frame_rate IS NULL) AND is_missing = 0";

// Builds one page of 200 rows that continues after `lastId`; the caller passes the highest id of
// the page before. Paging by id keeps its place when rows leave the selection between pages, where
// an offset would skip some.
QString refreshPageTail(qint64 lastId, bool onlyMissing, const std::optional<QStringList>& roots, Values& args)
{
    // Goes in first because `id > ?` stands before the placeholders of the path filter.
    args.push_back(Value(lastId));
    QString tail = QStringLiteral("WHERE is_missing = 0 AND id > ?");
    tail += QStringLiteral(" AND (") + pathUnderAnyRootFilter(QStringLiteral("file_path"), roots, args) +
            QStringLiteral(")");
    if (onlyMissing)
        tail += QStringLiteral(" AND ") + QString::fromLatin1(kIncompleteData);
    // The sort is what makes `lastId` work: without it a page could hold high ids and the next one
    // would pass over lower ones.
    return tail + QStringLiteral(" ORDER BY id ASC LIMIT 200");
}

// There is no position to continue from: a later call returns the same rows again unless they have
// been filled in or marked missing meanwhile.
QString probeBacklogTail()
{
    return QStringLiteral("WHERE ") + QString::fromLatin1(kProbeBacklogCondition) + QStringLiteral(" LIMIT 1200");
}

// The whole number in column `i` of the first row; 0 when it is not one.
qint64 countAt(const QueryResult& r, int i)
{
    // SUM over an empty table is NULL, which is counted as 0 here. The result must have a first
    // row, so callers check that before.
    return r.rows[0][size_t(i)].isInteger() ? r.rows[0][size_t(i)].integer() : 0;
}
}  // namespace

// Counts the files a refresh would go through, episodes first and movies second in the pair.
QCoro::Task<std::pair<qint64, qint64>> countFileDataCandidates(AppDatabase& database, bool onlyMissing,
                                                               std::optional<QStringList> roots)
{
    qint64 counts[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        Values args;
        QString condition;
        // An empty list of roots gives a condition that is false for each row and binds no values,
        // so the count comes out as 0.
        if (roots && roots->isEmpty()) {
            condition = QStringLiteral("0");
        } else {
            condition = onlyMissing ? QStringLiteral("is_missing = 0 AND file_data_checked_at IS NULL")
                                    : QStringLiteral("is_missing = 0");
            if (roots)
                condition += QStringLiteral(" AND (") +
                             pathUnderAnyRootFilter(QStringLiteral("file_path"), roots, args) + QStringLiteral(")");
        }
        const QString table = i == 0 ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
        const QueryResult r = co_await database.select(
            QStringLiteral("SELECT COUNT(*) AS n FROM ") + table + QStringLiteral(" WHERE ") + condition,
            std::move(args));
        counts[i] = r.rows.empty() ? 0 : r.rows[0][0].integer();
    }
    co_return std::pair<qint64, qint64>{counts[0], counts[1]};
}

QCoro::Task<QList<LibraryEpisode>> getLibraryEpisodesNeedingFileData(AppDatabase& database, qint64 lastId,
                                                                     bool onlyMissing, std::optional<QStringList> roots)
{
    Values args;
    // Built in a statement of its own, because refreshPageTail fills `args` while it writes the
    // text. Inside the call below, `args` could be moved away before it was filled.
    const QString tail = refreshPageTail(lastId, onlyMissing, roots, args);
    auto awaitedValue = co_await database.selectRecords<LibraryEpisode>(tail, std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> getLibraryMoviesNeedingFileData(AppDatabase& database, qint64 lastId, bool onlyMissing,
                                                                 std::optional<QStringList> roots)
{
    Values args;
    // As for episodes, this has to run before `args` is moved into the query.
    const QString tail = refreshPageTail(lastId, onlyMissing, roots, args);
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(tail, std::move(args));
    co_return awaitedValue;
}

// Gathers the figures in one pass per table and adds the two tables together. The gap figures
// overlap: a file without codec and bitrate counts under both, so they do not add up to a number
// of files. A file is unreadable when it was checked and still has no codec, bitrate, frame rate
// or tracks.
QCoro::Task<FileDataCounts> loadFileDataCounts(AppDatabase& database)
{
    const QString sql =
        QStringLiteral(
            "SELECT SUM(CASE WHEN is_missing = 1 THEN 1 ELSE 0 END) AS gone, "
            "SUM(CASE WHEN is_missing = 1 THEN 0 ELSE 1 END) AS present, "
            "SUM(CASE WHEN is_missing != 1 AND (video_codec IS NULL OR video_codec = '') THEN 1 ELSE 0 END) AS "
            "no_codec, "
            "SUM(CASE WHEN is_missing != 1 AND bitrate_kbps IS NULL THEN 1 ELSE 0 END) AS no_bitrate, "
            "SUM(CASE WHEN is_missing != 1 AND frame_rate IS NULL THEN 1 ELSE 0 END) AS no_fps, "
            "SUM(CASE WHEN is_missing != 1 AND tracks_json IS NULL THEN 1 ELSE 0 END) AS no_tracks, "
            "SUM(CASE WHEN is_missing != 1 AND (hdr_format IS NULL OR hdr_format = '') THEN 1 ELSE 0 END) AS no_hdr, "
            "SUM(CASE WHEN is_missing != 1 AND file_data_checked_at IS NOT NULL AND (video_codec IS NULL OR "
            "video_codec = "
            "'') AND bitrate_kbps IS NULL AND frame_rate IS NULL AND tracks_json IS NULL THEN 1 ELSE 0 END) AS "
            "unreadable, "
            "SUM(CASE WHEN is_missing != 1 AND %1 THEN 1 ELSE 0 END) AS no_any FROM %TABLE%")
            .arg(QString::fromLatin1(kIncompleteData));
    FileDataCounts c;
    for (const char* table : {"library_episodes", "library_movies"}) {
        QString statement = sql;
        // `%TABLE%` is not a numbered marker, so the arg call above left it in place and the one
        // text serves both tables.
        statement.replace(QStringLiteral("%TABLE%"), QString::fromLatin1(table));
        const QueryResult r = co_await database.select(statement);
        if (r.rows.empty())
            continue;
        // The numbers follow the order of the SELECT list, so a new sum belongs at its end or
        // these have to be renumbered.
        c.gone += countAt(r, 0);
        c.present += countAt(r, 1);
        c.noCodec += countAt(r, 2);
        c.noBitrate += countAt(r, 3);
        c.noFrameRate += countAt(r, 4);
        c.noTracks += countAt(r, 5);
        c.noHdr += countAt(r, 6);
        c.unreadable += countAt(r, 7);
        c.pending += countAt(r, 8);
    }
    co_return c;
}

// Counts the whole backlog of both tables, without the 1200-row limit that probeBacklogTail puts
// on the lists. A single arg fills both `%1` markers.
QCoro::Task<int> probeBacklogCount(AppDatabase& database)
{
    const QString c = QString::fromLatin1(kProbeBacklogCondition);
    const QueryResult r = co_await database.select(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM library_episodes WHERE %1) + (SELECT COUNT(*) FROM library_movies "
                       "WHERE %1) AS n")
            .arg(c));
    co_return r.rows.empty() ? 0 : int(r.rows[0][0].integer());
}

QCoro::Task<QList<LibraryEpisode>> episodesInProbeBacklog(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<LibraryEpisode>(probeBacklogTail());
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> moviesInProbeBacklog(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(probeBacklogTail());
    co_return awaitedValue;
}

// Pages by id through rows that were not yet checked or whose file changed after the check. A row
// that could not be checked still matches, but `id > ?` keeps it from coming back during the same
// walk. A checked row with no modified time is not selected, as a comparison with NULL is not
// true.
QCoro::Task<QueryResult> integrityBacklogPage(AppDatabase& database, Table table, qint64 afterId, qint64 limit)
{
    Values args;
    args.push_back(Value(afterId));
    args.push_back(Value(limit));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id, file_path, integrity_hash FROM ") + table.name() +
            QStringLiteral(" WHERE is_missing = 0 AND (integrity_checked_at IS NULL OR file_modified_at > "
                           "integrity_checked_at) AND id > ? ORDER BY id LIMIT ?"),
        std::move(args));
    co_return awaitedValue;
}

// Takes the same half-open range as the other path queries. Missing rows are included, which is
// why is_missing is among the columns.
QCoro::Task<QueryResult> rowsInPathRange(AppDatabase& database, Table table, QString prefix, QString upper)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT id, is_missing, file_path FROM ") + table.name() +
                                     QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                                 std::move(args));
    co_return awaitedValue;
}

namespace {
struct SnapshotSource {
    const char* table;
    const char* kind;
};
// Each pair is put into the SQL as text, the kind between quotes. Episodes stand first and so get
// the lower entry ids within a snapshot.
constexpr SnapshotSource kSnapshotSources[] = {{"library_episodes", "episode"}, {"library_movies", "movie"}};
}  // namespace

// Copies both library tables into a new snapshot, brings old capture times into seconds and looks
// up modified times that the library lacks, all in one transaction. modifiedOnDisk is called while
// that transaction is open, so a slow lookup keeps it open longer.
QCoro::Task<> writeLibrarySnapshot(AppDatabase& database, qint64 batchId, qint64 capturedAt,
                                   std::function<Value(const QString&)> modifiedOnDisk)
{
    // Copied inside the database: the rows never travel to the caller and
    // back, which on a large library was most of a scan's last step.
    std::function<QCoro::Task<>(AppDatabase&)> action = [batchId, capturedAt,
                                                         modifiedOnDisk](AppDatabase& tx) -> QCoro::Task<> {
        // The new entries follow every id there is, so that the undated ones
        // are found in them alone.
        const QueryResult last =
            co_await tx.select(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM library_snapshot_entries"));
        // COALESCE gives 0 for an empty table, so there is a value to compare with even for the
        // first snapshot.
        const Value lastId = last.rows.at(0).at(0);
        qint64 copied = 0;
        for (const SnapshotSource& source : kSnapshotSources) {
            // The typeof test leaves out paths that are not text, so the lookup further down can
            // read the path as text. The two bound values are the batch id and the capture time,
            // in that order.
            const QString copy =
                QStringLiteral(
                    "INSERT INTO library_snapshot_entries (batch_id, captured_at, file_path, item_kind, "
                    "file_size, mtime, has_subtitle, match_status) SELECT ?, ?, file_path, '%1', "
                    "COALESCE(file_size, 0), file_modified_at, COALESCE(has_subtitle, 0), match_status "
                    "FROM %2 WHERE typeof(file_path) = 'text' ORDER BY id")
                    .arg(QLatin1String(source.kind), QLatin1String(source.table));
            Values stamp;
            stamp.push_back(Value(batchId));
            stamp.push_back(Value(capturedAt));
            const ExecResult r = co_await tx.execute(copy, stamp);
            copied += r.changes;
        }
        // An empty library leaves no snapshot behind, and the steps below, the notice included,
        // are skipped.
        if (copied == 0)
            co_return;
        // Snapshots written with the microsecond id as their time could not be
        // read back and sorted before every later one: they get their seconds.
        Values limit;
        // Times above the limit are divided as whole numbers: 1700000000000000 becomes 1700000000.
        // Times already in seconds stay below the limit, so repeating this with each snapshot does
        // not shrink them again.
        limit.push_back(Value(kMaxStoredSeconds));
        co_await tx.execute(QStringLiteral("UPDATE library_snapshot_entries SET captured_at = captured_at / 1000000 "
                                           "WHERE captured_at > ?"),
                            limit);
        Values after;
        after.push_back(lastId);
        const QueryResult undated = co_await tx.select(
            QStringLiteral("SELECT id, file_path FROM library_snapshot_entries WHERE id > ? AND mtime IS NULL"), after);
        for (const Values& row : undated.rows) {
            const Value mtime = modifiedOnDisk(row[1].text());
            // No time was found for the file, so the entry stays in the snapshot with mtime NULL.
            if (mtime.isNull())
                continue;
            Values dated;
            dated.push_back(mtime);
            dated.push_back(row[0]);
            co_await tx.execute(QStringLiteral("UPDATE library_snapshot_entries SET mtime = ? WHERE id = ?"), dated);
        }
        const QString entries = QStringLiteral("library_snapshot_entries");
        // The statements above carry no TableUpdate of their own, so this single notice stands for
        // the inserts and the updates together.
        tx.notifyTableUpdates(
            QList<TableUpdate>{TableUpdate{entries, UpdateKind::Update}, TableUpdate{entries, UpdateKind::Insert}});
    };
    co_await database.transaction(std::move(action));
}

QCoro::Task<QueryResult> snapshotBatchesNewestFirst(AppDatabase& database)
{
    // Times are whole seconds: snapshots of one second are ordered by their ids.
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT DISTINCT batch_id, MAX(captured_at) as captured_at FROM library_snapshot_entries GROUP "
                       "BY batch_id ORDER BY captured_at DESC, batch_id DESC"));
    co_return awaitedValue;
}

QCoro::Task<> deleteSnapshotBatch(AppDatabase& database, Value batchId)
{
    // batchId is bound as the Value it came in, so one read by snapshotBatchesNewestFirst goes
    // back with its type unchanged.
    const std::optional<TableUpdate> update(
        TableUpdate{QStringLiteral("library_snapshot_entries"), UpdateKind::Delete});
    // The round brackets in `Values(1, batchId)` make a list of one value; braces would make a
    // list of two, the number 1 and the id.
    co_await database.execute(QStringLiteral("DELETE FROM library_snapshot_entries WHERE batch_id = ?"),
                              Values(1, batchId), update);
}

// Groups by the exact spelling, so two ways of writing one show give two rows, which
// respellShowName can then join. `sample` is the first path of the group in sort order, and a NULL
// match_status counts as not matched.
QCoro::Task<QueryResult> showNameTallies(AppDatabase& database)
{
    auto awaitedValue = co_await database.select(QStringLiteral(
        "SELECT show_name AS name, COUNT(*) AS cnt, SUM(CASE WHEN match_status = 'Matched' THEN 1 ELSE 0 END) AS "
        "matched, MIN(file_path) AS sample FROM library_episodes WHERE show_name IS NOT NULL AND show_name != '' "
        "GROUP BY show_name"));
    co_return awaitedValue;
}

// Moves the episodes of one spelling to another and returns how many changed. If `into` already
// has episodes, the two groups cannot be told apart by name afterwards.
QCoro::Task<qint64> respellShowName(AppDatabase& database, QString into, QString from)
{
    Values args;
    args.push_back(Value(into));
    args.push_back(Value(from));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update});
    const ExecResult e = co_await database.execute(
        QStringLiteral("UPDATE library_episodes SET show_name = ? WHERE show_name = ?"), std::move(args), update);
    co_return e.changes;
}

// COALESCE starts the count at 1 when it was NULL, since NULL + 1 would stay NULL. The sum is done
// in SQL, so the old count need not be read first.
QCoro::Task<> recordWatchfolderTrigger(AppDatabase& database, qint64 id, QDateTime time)
{
    Values args;
    args.push_back(Value(dateTimeToStoredSeconds(time)));
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("watchfolder_configs"), UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE watchfolder_configs SET last_triggered_at = ?, processed_count = "
                                             "COALESCE(processed_count, 0) + 1 WHERE id = ?"),
                              std::move(args), update);
}

QCoro::Task<> deleteWatchfolderConfig(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("watchfolder_configs"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM watchfolder_configs WHERE id = ?"), std::move(args), update);
}

QCoro::Task<std::optional<MediaItem>> getMediaItem(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.selectSingle<MediaItem>(QStringLiteral("WHERE id = ?"), std::move(args));
    co_return awaitedValue;
}

}  // namespace pel::db
