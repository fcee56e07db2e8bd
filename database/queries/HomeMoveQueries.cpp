// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/HomeMoveQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace pel::db {

// Turns episode and film rows into home videos and later puts them back. The move picks rows not
// matched by hand, stores each one as JSON text in home_move_snapshots, adds a home video where no
// media item holds the path, and deletes the row. The return reads those texts back by path range,
// replaces the file's present rows and home videos with the stored row, and clears the range last.
// The synchronous functions do the work on one SqliteConnection, and the coroutines at the end
// pass them to the database worker. Two-element arrays hold episodes at 0 and films at 1.
Json plainValueJson(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    // JSON has no form for NaN or infinity, so these become null here and in plainRowJsonText
    // alike.
    if (v.isReal())
        return std::isfinite(v.real()) ? Json(v.real()) : Json(nullptr);
    if (v.isText())
        return toJsonString(v.text());
    return nullptr;
}

namespace {

// Writes one quoted JSON string. Bytes that need no escape are gathered into runs and appended in
// one go, so ordinary text costs a single append.
void appendRowJsonString(std::string& out, const char* text, size_t size)
{
    out += '"';
    // Start of the bytes not yet written. For a"b the quote at index 1 flushes "a", sets run to 2
    // and writes the escape; the append after the loop then writes "b".
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned matters: as a signed char, a UTF-8 byte of 0x80 or more would be
        // negative and count as a control character. Such bytes pass through unchanged.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text + run, size - run);
    out += '"';
}

}  // namespace

Json plainRowJson(const std::vector<std::string>& keys, const Values& values)
{
    // Appended straight to the ordered object: its own insert looks every key
    // up first, which costs a search per column on rows of sixty columns.
    Json row = Json::object();
    // A reference into row itself, so what is appended to fields is what row returns. Since no key
    // is looked up, a column name that occurs twice is stored twice.
    auto& fields = row.get_ref<Json::object_t&>();
    // The shorter list sets the length, so a surplus key or value is dropped rather than read out
    // of range.
    const size_t n = std::min(keys.size(), values.size());
    fields.reserve(n);
    for (size_t i = 0; i < n; ++i)
        fields.emplace_back(keys[i], plainValueJson(values[i]));
    return row;
}

std::string plainRowJsonText(const std::vector<std::string>& keys, const Values& values)
{
    std::string out;
    // Only a starting capacity; longer rows still grow the string.
    out.reserve(1024);
    out += '{';
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ',';
        appendRowJsonString(out, keys[i].data(), keys[i].size());
        out += ':';
        // These branches have to stay in step with plainValueJson, or the text and the object form
        // of one row would differ.
        const Value& v = values[i];
        if (v.isInteger()) {
            out += std::to_string(v.integer());
        } else if (v.isReal()) {
            // Reals are few; their shortest exact form is left to the library.
            out += std::isfinite(v.real()) ? Json(v.real()).dump() : std::string("null");
        } else if (v.isText()) {
            // Held in a local because the call below reads through a pointer into it.
            const QByteArray utf8 = v.text().toUtf8();
            appendRowJsonString(out, utf8.constData(), size_t(utf8.size()));
        } else {
            out += "null";
        }
    }
    out += '}';
    return out;
}

void columnKeys(const QStringList& labels, std::vector<std::string>& keys)
{
    // Only the counts are compared, not the names. A vector must therefore serve one query's
    // labels and not be carried over to another table, which could have as many columns under
    // other names.
    if (keys.size() == size_t(labels.size()))
        return;
    keys.clear();
    keys.reserve(size_t(labels.size()));
    for (const QString& label : labels)
        keys.push_back(label.toStdString());
}

// Named: a unity batch joins every file's anonymous namespace into one.
namespace home_move_rows {

// Collects the ids first and changes nothing, so the later steps can read and delete by id. The
// path test is a callback and cannot be part of the SQL, so each row that passes the WHERE is
// handed to it.
std::pair<QList<qint64>, QList<qint64>> unmatchedIdsOn(SqliteConnection& c,
                                                       const std::function<bool(const QString&)>& moves)
{
    QList<qint64> ids[2];
    // The IS NULL test is needed because NULL != 'user' yields NULL, which WHERE treats as false;
    // rows without a source would otherwise be left out.
    for (int i = 0; i < 2; ++i)
        c.queryEach(QStringLiteral("SELECT id, file_path FROM ") +
                        (i == 0 ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                        QStringLiteral(" WHERE match_source IS NULL OR match_source != 'user'"),
                    {}, [&](const QStringList&, const Values& row) {
                        if (row[1].isText() && moves(row[1].text()))
                            ids[i] << row[0].integer();
                    });
    return {ids[0], ids[1]};
}

// Ids go in chunks of 500 so no statement passes the bound-parameter limit.
void eachIdChunk(const QList<qint64>& ids, const std::function<void(const QString& list, const Values&)>& run)
{
    // For 1200 ids this runs three times, with 500, 500 and 200. An empty list runs nothing, so no
    // statement with an empty IN list is made.
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        args.reserve(size_t(chunk.size()));
        for (qint64 id : chunk)
            args.push_back(Value(id));
        // The number of placeholders and of arguments both come from the same chunk and must stay
        // equal.
        run(QStringLiteral(" WHERE id IN (") + placeholders(chunk.size()) + QLatin1Char(')'), args);
    }
}

// The table name is joined into the SQL because a name cannot be bound, so it has to be a real
// table name and not outside text. SELECT * gives the callback the columns as the table has them
// now, with their labels.
void eachRowByIdOn(SqliteConnection& c, const QString& table, const QList<qint64>& ids,
                   const std::function<void(const QStringList&, const Values&)>& take)
{
    eachIdChunk(ids, [&](const QString& where, const Values& args) {
        c.queryEach(QStringLiteral("SELECT * FROM ") + table + where, args, take);
    });
}

// With no ids no DELETE is run at all, so an empty list cannot empty the table.
void deleteByIds(SqliteConnection& c, const QString& table, const QList<qint64>& ids)
{
    eachIdChunk(ids, [&](const QString& where, const Values& args) {
        c.execute(QStringLiteral("DELETE FROM ") + table + where, args);
    });
}

template <class Comp>
void insertOn(SqliteConnection& c, const Comp& companion, InsertMode mode)
{
    // Runs before any SQL is built, so a companion that is refused here writes nothing.
    WriteBatch::throwIfInvalid(companion, true);
    const ColumnMap map = companion.columnValues();
    c.execute(cachedInsertSql(map, mode), map.presentValues());
}

// Works table by table: read a row, store its copy, add its home video, note its id, and delete
// the noted ids once the read has ended. Copies and deletes belong together, so the caller's
// transaction has to cover the whole call.
HomeMoveCounts moveRowsToHomeOn(SqliteConnection& c, const QDateTime& movedAt,
                                const std::function<bool(const QString&)>& moves,
                                const std::function<QString(const QString&)>& canonical,
                                const std::function<LibraryMediaItem(const QStringList&, const Values&)>& homeVideoFor)
{
    HomeMoveCounts out;
    const auto [episodeIds, filmIds] = unmatchedIdsOn(c, moves);
    // With nothing to move the counts go back as zeros and nothing is written.
    if (episodeIds.isEmpty() && filmIds.isEmpty())
        return out;
    const QString tables[2] = {QStringLiteral("library_episodes"), QStringLiteral("library_movies")};
    const QString sources[2] = {QStringLiteral("episode"), QStringLiteral("movie")};
    const QList<qint64>* ids[2] = {&episodeIds, &filmIds};
    const QString findHome = QStringLiteral("SELECT 1 FROM library_media_items WHERE file_path = ? LIMIT 1");
    for (int i = 0; i < 2; ++i) {
        // A new vector for each table, because columnKeys would keep the episode names if the film
        // table had the same number of columns.
        std::vector<std::string> keys;
        QList<qint64> gone;
        gone.reserve(ids[i]->size());
        eachRowByIdOn(c, tables[i], *ids[i], [&](const QStringList& labels, const Values& values) {
            const qsizetype pathColumn = labels.indexOf(QStringLiteral("file_path"));
            // A row without a text path has nothing to be stored under. It is neither copied nor
            // added to gone, so it stays in its table.
            if (pathColumn < 0 || !values[size_t(pathColumn)].isText())
                return;
            columnKeys(labels, keys);
            // The copy is stored under the canonical path, the form the return later looks rows up
            // by. With OrIgnore a copy that conflicts with a stored one is skipped and the stored
            // one stays.
            insertOn(
                c,
                HomeMoveSnapshotsCompanion::insert(canonical(values[size_t(pathColumn)].text()), sources[i],
                                                   QString::fromStdString(plainRowJsonText(keys, values)), movedAt),
                InsertMode::OrIgnore);
            const LibraryMediaItem item = homeVideoFor(labels, values);
            // The test uses the path of the item the callback made, not the row's own path. When a
            // media item of any type holds that path, no home video is added, but the row still
            // counts as moved and is deleted.
            if (c.query(findHome, {Value(item.filePath)}).rows.empty()) {
                insertOn(c, item.toCompanion(), InsertMode::OrReplace);
                out.madeHomeVideos = true;
            }
            // Noted only after the copy and the home video were written, so a row that did not get
            // this far is not deleted.
            gone << values[size_t(labels.indexOf(QStringLiteral("id")))].integer();
            ++out.moved[i];
        });
        // Deleting waits until the read over this table is done; inside the callback the rows
        // would vanish from under the running SELECT.
        deleteByIds(c, tables[i], gone);
    }
    return out;
}

}  // namespace home_move_rows

// Named: a unity batch joins every file's anonymous namespace into one.
namespace home_restore {

// One stored copy read straight into column values, in the copy's order;
// a repeated key keeps its last value at its first place, as the object form
// does. Nothing for what the object form refuses: text that does not parse,
// anything but one object of plain values.
struct FlatCopy {
    // The four vectors run in parallel: index i is the same column in each, so they must grow and
    // be cleared together.
    std::vector<std::string> keys;
    Values values;
    // Booleans are stored as 0 or 1 in values but are not marked here, so a boolean under "id" is
    // not taken for a row id.
    std::vector<char> integral;  // a JSON integer
    std::vector<char> text;      // a JSON string
    // Gives null both for a missing key and, with wantText, for a value that was not a JSON
    // string. The pointer leads into values and is good only until the copy changes.
    const Value* field(const char* name, bool wantText) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == name)
                return (!wantText || text[i]) ? &values[i] : nullptr;
        return nullptr;
    }
};

// Receives the JSON library's parse events and builds the copy without an object tree. A handler
// that returns false ends the parse, which is how nested or unsupported input is refused.
class FlatCopyReader final : public nlohmann::json_sax<Json> {
public:
    FlatCopy copy;
    bool null() override { return add(Value(), false, false); }
    bool boolean(bool v) override { return add(Value(qint64(v ? 1 : 0)), false, false); }
    bool number_integer(number_integer_t v) override { return add(Value(qint64(v)), true, false); }
    bool number_unsigned(number_unsigned_t v) override { return add(Value(qint64(v)), true, false); }
    bool number_float(number_float_t v, const string_t&) override { return add(Value(double(v)), false, false); }
    bool string(string_t& v) override
    {
        return add(Value(QString::fromUtf8(v.data(), qsizetype(v.size()))), false, true);
    }
    bool binary(binary_t&) override { return false; }
    // The outer object raises the depth to 1 and is accepted; an object inside it makes 2 and
    // stops the parse.
    bool start_object(std::size_t) override { return ++m_depth == 1; }
    bool key(string_t& k) override
    {
        // Kept until the value event that follows, where add pairs the two.
        m_key = std::move(k);
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool add(Value v, bool integral, bool text)
    {
        // A bare value such as 5 arrives at depth 0, outside any object, and is refused.
        if (m_depth != 1)
            return false;
        // emplace leaves a known key's entry alone and returns it, so at->second is the key's
        // first place. For {"a":1,"b":2,"a":3} the result is a = 3, then b = 2.
        const auto [at, fresh] = m_index.emplace(m_key, copy.keys.size());
        if (!fresh) {
            copy.values[at->second] = std::move(v);
            copy.integral[at->second] = integral;
            copy.text[at->second] = text;
            return true;
        }
        copy.keys.push_back(m_key);
        copy.values.push_back(std::move(v));
        copy.integral.push_back(integral);
        copy.text.push_back(text);
        return true;
    }
    int m_depth = 0;
    std::string m_key;
    std::unordered_map<std::string, size_t> m_index;
};

// Keys seen in the row being read, kept from row to row: the rows of one
// root share their keys, so after the first nothing is allocated for them.
class CopyKeys {
public:
    // False when the key came before in this row.
    bool firstInRow(std::string_view key)
    {
        // Looks up by view, so a key already known needs no new string.
        auto it = m_seen.find(key);
        if (it == m_seen.end()) {
            m_seen.emplace(std::string(key), m_row);
            return true;
        }
        // A stamp equal to the current row number means a repeat. An older stamp comes from an
        // earlier row and is brought up to date below.
        if (it->second == m_row)
            return false;
        it->second = m_row;
        return true;
    }
    // Raising the number makes every stamp out of date at once, so the map need not be cleared. It
    // must be called before each row, or the next row's keys would look like repeats.
    void nextRow() { ++m_row; }

private:
    // Together with std::equal_to<> this marker is what lets find take a string_view on a map
    // keyed by std::string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, quint64, Hash, std::equal_to<>> m_seen;
    quint64 m_row = 1;
};

// The plain form this program writes, read without the JSON library: one
// object of null, true, false, whole numbers of up to 18 digits and ASCII
// text without escapes, each key once. False for anything else, which the
// JSON library then reads; what this accepts it reads the same way.
bool readPlainFlatCopy(const char* p, const char* end, FlatCopy& copy, CopyKeys& seen)
{
    const auto space = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    // Sets from and to around the bytes between the quotes and leaves p after the closing quote.
    // Any escape, control or non-ASCII byte gives up, so the bytes can be used as they stand.
    const auto text = [&](const char*& from, const char*& to) {
        if (p >= end || *p != '"')
            return false;
        from = ++p;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20 || c > 0x7f || c == '\\')
                return false;
            ++p;
        }
        if (p >= end)
            return false;
        to = p++;
        return true;
    };
    // A word or number must end here. This turns away nullx, and also 1.5 and 2e3, whose next
    // character shows that the value is not a plain whole number.
    const auto delimiter = [&] {
        return p >= end || *p == ',' || *p == '}' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
    };
    const auto word = [&](const char* w, size_t n) {
        // The length is tested first, so memcmp does not read past the end.
        if (size_t(end - p) < n || std::memcmp(p, w, n) != 0)
            return false;
        p += n;
        return delimiter();
    };
    // The same copy serves row after row, so the last row's columns have to go first; the vectors
    // keep their memory. After a false return the copy may be half filled and must not be used.
    copy.keys.clear();
    copy.values.clear();
    copy.integral.clear();
    copy.text.clear();
    seen.nextRow();
    space();
    if (p >= end || *p != '{')
        return false;
    ++p;
    space();
    if (p < end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            const char* keyFrom = nullptr;
            const char* keyTo = nullptr;
            if (!text(keyFrom, keyTo))
                return false;
            space();
            if (p >= end || *p != ':')
                return false;
            ++p;
            space();
            if (p >= end)
                return false;
            Value v;
            bool integral = false;
            bool isText = false;
            const char c = *p;
            if (c == '"') {
                const char* from = nullptr;
                const char* to = nullptr;
                if (!text(from, to))
                    return false;
                // The bytes are known to be ASCII, where Latin-1 and UTF-8 agree, so the simpler
                // conversion gives the same text.
                v = Value(QString::fromLatin1(from, qsizetype(to - from)));
                isText = true;
            } else if (c == 'n') {
                // v is left as the default Value, the same one the library reader stores for null.
                if (!word("null", 4))
                    return false;
            } else if (c == 't' || c == 'f') {
                const bool yes = c == 't';
                if (!(yes ? word("true", 4) : word("false", 5)))
                    return false;
                v = Value(qint64(yes ? 1 : 0));
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const bool negative = c == '-';
                if (negative)
                    ++p;
                const char* digits = p;
                qint64 n = 0;
                while (p < end && *p >= '0' && *p <= '9')
                    n = n * 10 + (*p++ - '0');
                const qsizetype count = p - digits;
                // A lone minus has no digits, 007 is not valid JSON, and in 1.5 the digits end at
                // a point, which is no delimiter. All of them are left to the library to judge.
                if (count == 0 || count > 18 || (count > 1 && *digits == '0') || !delimiter())
                    return false;
                v = Value(negative ? -n : n);
                integral = true;
            } else {
                return false;
            }
            // A repeated key is given up here because the library reader has the rule for it: last
            // value, first place.
            if (!seen.firstInRow(std::string_view(keyFrom, size_t(keyTo - keyFrom))))
                return false;
            copy.keys.emplace_back(keyFrom, size_t(keyTo - keyFrom));
            copy.values.push_back(std::move(v));
            copy.integral.push_back(integral);
            copy.text.push_back(isText);
            space();
            // After a comma the loop expects a key again, so {"a":1,} fails at the closing brace.
            if (p < end && *p == ',') {
                ++p;
                space();
                continue;
            }
            if (p < end && *p == '}') {
                ++p;
                break;
            }
            return false;
        }
    }
    space();
    // Only white space may follow the object; any other trailing byte makes the result false.
    return p == end;
}

// The copy of a stored row; false when it cannot be read (as
// HomeMoveSnapshot::fromRow, without building the object).
bool readFlatCopy(const db::HomeMoveSnapshotRow& row, FlatCopy& copy, CopyKeys& seen)
{
    // The source must name a known table, which is settled before any time goes into parsing.
    if (!enumFromName<HomeMoveTable>(row.source))
        return false;
    // Both readers work on pointers into this buffer, so it has to live until they are done.
    const QByteArray utf8 = row.rowJson.toUtf8();
    if (!readPlainFlatCopy(utf8.constData(), utf8.constData() + utf8.size(), copy, seen)) {
        // A fresh reader, so nothing of the half-filled copy from the quick attempt gets into the
        // result; the assignment further down replaces that copy whole.
        FlatCopyReader reader;
        try {
            if (!Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader))
                return false;
        } catch (...) {
            // Anything thrown while parsing counts as an unreadable copy, so one bad row does not
            // end the whole return.
            return false;
        }
        copy = std::move(reader.copy);
    }
    // A copy without a text file_path is useless as a library row and counts as unreadable too.
    return copy.field("file_path", true) != nullptr;
}

// The columns of a table the copies' keys name, decided once per set of keys.
struct SnapshotColumns {
    std::unordered_set<std::string> names;
    std::vector<std::string> lastKeys;
    std::vector<char> present;

    // Entry i tells whether the table has a column named keys[i]. It is worked out again only when
    // the keys or their order change, and the reference holds until that happens.
    const std::vector<char>& presentFor(const std::vector<std::string>& keys)
    {
        if (keys != lastKeys) {
            lastKeys = keys;
            present.assign(keys.size(), 0);
            for (size_t i = 0; i < keys.size(); ++i)
                present[i] = names.count(keys[i]) ? 1 : 0;
        }
        return present;
    }
};

// The insert of one set of columns, kept while rows keep that set.
struct SnapshotInsert {
    // The column names of statement in the order of its parameters; statement may be reused only
    // while a row's chosen columns equal this list.
    std::vector<std::string> keys;
    sqlite3_stmt* statement = nullptr;
    // Stays null until a row with an integer id comes along.
    sqlite3_stmt* idTaken = nullptr;
};

bool idTaken(db::SqliteConnection& c, sqlite3_stmt* statement, qint64 id)
{
    sqlite3_bind_int64(statement, 1, id);
    const int rc = sqlite3_step(statement);
    // Reset before the result is judged, so the statement is ready for its next use even when this
    // one throws.
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw db::DbError(rc, QString::fromUtf8(sqlite3_errmsg(c.handle())));
    return rc == SQLITE_ROW;
}

// The copy's row put back into its table; false when it lacks what a row needs.
bool restoreSnapshotRow(db::SqliteConnection& c, const FlatCopy& copy, bool episode, SnapshotColumns& columns,
                        SnapshotInsert& shape)
{
    const QString table = episode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
    const std::vector<char>& present = columns.presentFor(copy.keys);
    std::vector<size_t> chosen;
    Values args;
    chosen.reserve(copy.keys.size());
    args.reserve(copy.keys.size());
    // Counts the file path, name and extension columns found. Keys are unique within a copy, so 3
    // means that each of them is there.
    int required = 0;
    for (size_t i = 0; i < copy.keys.size(); ++i) {
        // A stored column the table does not have now is left out, since naming it would make the
        // insert fail.
        if (!present[i])
            continue;
        const std::string& key = copy.keys[i];
        if (key == "file_path" || key == "file_name" || key == "extension") {
            if (!copy.text[i])
                return false;
            ++required;
        }
        if (key == "id") {
            // Its former id when that is free, else the database gives a new one.
            if (!copy.integral[i])
                continue;
            if (!shape.idTaken)
                shape.idTaken = c.prepared(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE id = ?"));
            // A taken id leaves the column out of the insert altogether, so the rest of the row
            // still returns under a new id.
            if (idTaken(c, shape.idTaken, copy.values[i].integer()))
                continue;
        }
        // chosen and args grow together, which keeps the bound values in the order of the column
        // names.
        chosen.push_back(i);
        args.push_back(copy.values[i]);
    }
    if (required < 3)
        return false;
    // Compares the names one by one, not just their number. A row whose id is taken has one column
    // fewer than its neighbours and so gets a statement of its own.
    const bool sameShape = shape.statement && chosen.size() == shape.keys.size() &&
                           std::equal(chosen.begin(), chosen.end(), shape.keys.begin(),
                                      [&copy](size_t i, const std::string& key) { return copy.keys[i] == key; });
    if (!sameShape) {
        QStringList names;
        shape.keys.clear();
        for (size_t i : chosen) {
            shape.keys.push_back(copy.keys[i]);
            // Quoted so that a column named like an SQL keyword still works. Each name was found
            // among the table's own columns before it got here.
            names << QLatin1Char('"') + QString::fromStdString(copy.keys[i]) + QLatin1Char('"');
        }
        shape.statement = c.prepared(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                     names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     db::placeholders(names.size()) + QLatin1Char(')'));
    }
    c.run(shape.statement, args);
    return true;
}

// Asks for the same three texts that restoreSnapshotRow requires, but touches no table, so it can
// run before the deletes. Keep the two lists alike.
bool snapshotCanReturn(const FlatCopy& copy)
{
    for (const char* key : {"file_path", "file_name", "extension"})
        if (!copy.field(key, true))
            return false;
    return true;
}

std::unordered_set<std::string> tableColumns(db::SqliteConnection& c, const QString& table)
{
    const db::QueryResult info = c.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    std::unordered_set<std::string> out;
    // Negative when the result has no such column; the set then stays empty and no stored key
    // counts as present.
    const int name = info.columnIndex(QStringLiteral("name"));
    for (const Values& row : info.rows)
        if (name >= 0 && row[size_t(name)].isText())
            out.insert(row[size_t(name)].text().toStdString());
    return out;
}

// The whole return in one job on the database worker.
HomeRestore restoreRootFromHomeOn(db::SqliteConnection& c, const QString& prefix, const QString& upper,
                                  const std::function<QString(const QString&)>& canonicalPathText)
{
    HomeRestore out;
    const Values range{Value(prefix), Value(upper)};
    const QString snapshotsInRange = QStringLiteral(" FROM home_move_snapshots WHERE file_path >= ? AND file_path < ?");
    // A cheap probe: without copies in the range the library tables are not read, and hadSnapshots
    // stays false.
    if (c.query(QStringLiteral("SELECT 1") + snapshotsInRange + QStringLiteral(" LIMIT 1"), range).rows.empty())
        return out;
    out.hadSnapshots = true;

    // One present row of a file, with the table it is in and whether it was matched by hand.
    struct Held {
        qint64 id;
        bool episode;
        bool user;
    };
    // Grouped by canonical path, so that rows whose paths are written differently still meet their
    // copy. One path can hold several rows, from both tables.
    QHash<QString, QList<Held>> rows;
    for (const bool episode : {true, false})
        c.queryEach(QStringLiteral("SELECT id, file_path, match_source FROM ") +
                        (episode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                        QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                    range, [&](const QStringList&, const Values& v) {
                        if (v[1].isText())
                            rows[canonicalPathText(v[1].text())].append(
                                {v[0].integer(), episode, v[2].isText() && v[2].text() == QLatin1String("user")});
                    });
    QHash<QString, QList<qint64>> homeVideos;
    c.queryEach(QStringLiteral("SELECT id, file_path FROM library_media_items WHERE media_type = 'HomeVideo' AND "
                               "file_path >= ? AND file_path < ?"),
                range, [&](const QStringList&, const Values& v) {
                    if (v[1].isText())
                        homeVideos[canonicalPathText(v[1].text())].append(v[0].integer());
                });
    // Read once before the loop, in the same order as shapes and deleteRow: episodes first, then
    // films.
    SnapshotColumns columns[2] = {{tableColumns(c, QStringLiteral("library_episodes")), {}, {}},
                                  {tableColumns(c, QStringLiteral("library_movies")), {}, {}}};
    SnapshotInsert shapes[2];
    sqlite3_stmt* const deleteRow[2] = {c.prepared(QStringLiteral("DELETE FROM library_episodes WHERE id = ?")),
                                        c.prepared(QStringLiteral("DELETE FROM library_movies WHERE id = ?"))};
    sqlite3_stmt* const deleteVideo = c.prepared(QStringLiteral("DELETE FROM library_media_items WHERE id = ?"));

    // Each copy is read and put back as the read steps on, one at a time:
    // fifty thousand rows held at once cost more in memory than the work on
    // them. Only other tables are written meanwhile, which SQLite allows.
    db::HomeMoveSnapshotRow storedRow;
    // Used again for each copy, so its vectors keep their memory between rows.
    FlatCopy s;
    CopyKeys seen;
    c.queryEach(QStringLiteral("SELECT *") + snapshotsInRange, range,
                [&](const QStringList& labels, const Values& values) {
                    db::HomeMoveSnapshotRow::readRowInto(storedRow, labels, values);
                    // A copy that cannot be read changes nothing in the library, but the range
                    // delete at the end still removes it.
                    if (!readFlatCopy(storedRow, s, seen))
                        return;
                    const QString key = canonicalPathText(storedRow.filePath);
                    const QList<Held> held = rows.value(key);
                    const QList<qint64> videos = homeVideos.value(key);
                    // One row matched by hand is enough to leave all the rows and home videos of
                    // that file as they are.
                    if (std::any_of(held.begin(), held.end(), [](const Held& h) { return h.user; })) {
                        ++out.keptUserMatch;
                        return;
                    }
                    // Neither a row nor a home video is left for the path, so the library no
                    // longer knows the file and the copy is not brought back.
                    if (held.isEmpty() && videos.isEmpty()) {
                        ++out.noLonger;
                        return;
                    }
                    // Checked before anything is deleted, so a snapshot that cannot come
                    // back leaves the file's rows as they are.
                    if (!snapshotCanReturn(s))
                        return;
                    // The present rows go before the insert, so a former id that one of them holds
                    // is free again when restoreSnapshotRow tests it.
                    for (const Held& h : held) {
                        const Value id[] = {Value(h.id)};
                        // The flag follows the change count, so an id that is already gone does
                        // not report a delete.
                        if (c.run(deleteRow[h.episode ? 0 : 1], id).changes > 0)
                            out.rowsDeleted[h.episode ? 0 : 1] = true;
                    }
                    const bool episode = storedRow.source == QLatin1String("episode");
                    if (!restoreSnapshotRow(c, s, episode, columns[episode ? 0 : 1], shapes[episode ? 0 : 1]))
                        return;
                    out.rowsInserted[episode ? 0 : 1] = true;
                    // The home videos go only after the library row is back, so a copy that could
                    // not be inserted does not cost the file its home video.
                    for (qint64 video : videos) {
                        const Value id[] = {Value(video)};
                        if (c.run(deleteVideo, id).changes > 0)
                            out.homeVideosDeleted = true;
                    }
                    if (episode)
                        ++out.episodes;
                    else
                        ++out.films;
                });
    // Every copy in the range was read above; nothing wrote to their table since.
    c.execute(QStringLiteral("DELETE") + snapshotsInRange, range);
    return out;
}

}  // namespace home_restore

QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> unmatchedVideoRowIds(AppDatabase& database,
                                                                          std::function<bool(const QString&)> moves)
{
    // moves is captured by value, so the job has its own callable while it runs on the worker.
    std::function<std::pair<QList<qint64>, QList<qint64>>(SqliteConnection&)> work = [moves](SqliteConnection& c) {
        return home_move_rows::unmatchedIdsOn(c, moves);
    };
    const auto ids = co_await database.onWorker(std::move(work));
    co_return ids;
}

QCoro::Task<> eachRowById(AppDatabase& database, Table table, QList<qint64> ids,
                          std::function<void(const QStringList& labels, const Values& row)> take)
{
    // Table, ids and callback are all captured by value for the worker; eachRowByIdOn then splits
    // the ids into chunks.
    std::function<void(SqliteConnection&)> work = [table, ids, take](SqliteConnection& c) {
        home_move_rows::eachRowByIdOn(c, table.name(), ids, take);
    };
    co_await database.onWorker(std::move(work));
}

QCoro::Task<HomeMoveCounts> moveVideoRowsToHome(
    AppDatabase& tx, QDateTime movedAt, std::function<bool(const QString&)> moves,
    std::function<QString(const QString&)> canonical,
    std::function<LibraryMediaItem(const QStringList& labels, const Values& row)> homeVideoFor)
{
    // The three callbacks travel into the job and are called on the worker between the SQL
    // statements, so they must not rely on the calling thread.
    std::function<HomeMoveCounts(SqliteConnection&)> work = [movedAt, moves, canonical,
                                                             homeVideoFor](SqliteConnection& c) {
        return home_move_rows::moveRowsToHomeOn(c, movedAt, moves, canonical, homeVideoFor);
    };
    const HomeMoveCounts counts = co_await tx.onWorker(std::move(work));
    co_return counts;
}

// The range is half open and compared as text. In byte order, with prefix /a/ and upper /a0, the
// path /a/x is inside and /ab/x is not.
QCoro::Task<HomeRestore> restoreRowsFromHome(AppDatabase& tx, QString prefix, QString upper,
                                             std::function<QString(const QString&)> canonical)
{
    std::function<HomeRestore(SqliteConnection&)> work = [prefix, upper, canonical](SqliteConnection& c) {
        return home_restore::restoreRootFromHomeOn(c, prefix, upper, canonical);
    };
    const HomeRestore r = co_await tx.onWorker(std::move(work));
    co_return r;
}

QCoro::Task<> deleteHomeMoveSnapshotsIn(AppDatabase& tx, QString prefix, QString upper)
{
    Values args;
    // The order matters: the first placeholder is the lower bound, the second the upper one.
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    // Passed along with the statement to name the changed table, which the restore above does not
    // do for its own delete of the copies.
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("home_move_snapshots"), UpdateKind::Delete});
    co_await tx.execute(QStringLiteral("DELETE FROM home_move_snapshots WHERE file_path >= ? AND file_path < ?"), args,
                        update);
}

}  // namespace pel::db
