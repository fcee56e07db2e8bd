// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbController.h"

#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/text/PathRange.h"
#include "core/types/PelError.h"
#include "database/access/SqlBuild.h"
#include "library/parse/MediaName.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanQueries.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "library/vestibra/VestibraSql.h"

#include <QFileInfo>
#include <QSet>

#include <sqlcipher/sqlite3.h>

#include <unordered_map>
#include <unordered_set>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace pel {

using db::Value;
using db::Values;

namespace vestibra_detail {

// A root, "/" or the system's own folders, or one holding them.
bool isSystemFolder(const QString& path)
{
    const QString n = normalizeRootPath(path);
    if (n == QLatin1String("/") || !n.startsWith(QLatin1Char('/')))
        return n == QLatin1String("/");
    PathAccessGuard probe;
    try {
        if (probe.protectedSystemPathReason(n))
            return true;
    } catch (...) {
        return true;
    }
    const QString lower = n.toLower() + QLatin1Char('/');
    for (const QString& folder : PathAccessGuard::protectedFolders())
        if (folder.startsWith(lower))
            return true;
    return false;
}

struct RemovalTable {
    const char* table;
    const char* name;
};
constexpr RemovalTable kCountedTables[] = {
    {"library_episodes", "episode"},
    {"library_movies", "movie"},
    {"library_media_items", "home"},
};
constexpr const char* kOtherTables[][2] = {
    {"media_item_segments", "file_path"},    {"ignored_files", "file_path"},          {"indexed_files", "file_path"},
    {"subtitle_review_items", "video_path"}, {"audio_balance_reports", "audio_path"},
};

const QString kTrackInsert = QStringLiteral(
    "INSERT INTO track_record_entries (source_path, target_path, original_file_name, new_file_name, "
    "source_directory, changed_at, source, change_type, details, batch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace vestibra_detail

using namespace vestibra_detail;

VtbController::VtbController(VtbServices services, QObject* parent) : QObject(parent), m_services(std::move(services))
{}

VtbController::~VtbController()
{
    *m_alive = false;
}

QCoro::Task<> VtbController::audit(db::AppDatabase& db, QString operation, std::optional<QString> target, Json details)
{
    const AuditWriter writer = m_services.audit;
    co_await auditWith(writer, db, std::move(operation), std::move(target), std::move(details));
}

QCoro::Task<> VtbController::auditWith(AuditWriter writer, db::AppDatabase& db, QString operation,
                                       std::optional<QString> target, Json details)
{
    if (!writer) {
        logLine(QStringLiteral("VtbController"),
                QStringLiteral("audit log not installed; %1 not recorded").arg(operation));
        co_return;
    }
    co_await writer(db, operation, target, details);
}

QCoro::Task<> VtbController::reloadGuard()
{
    if (!m_services.guard)
        co_return;
    try {
        co_await m_services.guard->loadAllowedRoots();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("VtbController"),
                QStringLiteral("allowed folders not reloaded — ") + QString::fromUtf8(e.what()));
    }
}

void VtbController::startScan(db::LibraryRoot root)
{
    LibraryScanController* scans = m_services.scans;
    // Started eagerly: the scan registers itself before its first wait.
    [](LibraryScanController* scans, db::LibraryRoot root) -> QCoro::Task<> {
        try {
            co_await scans->scanRootNewCount(root);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("scanLibraryRoot"),
                    QStringLiteral("scan of %1 failed — %2").arg(root.path, QString::fromUtf8(e.what())));
        }
    }(scans, std::move(root));
}

QCoro::Task<std::optional<QString>> VtbController::addLibraryRoot(QString path, QString kind)
{
    const std::shared_ptr<bool> alive = m_alive;
    db::AppDatabase& database = *m_services.database;
    if (isSystemFolder(path)) {
        const QString sentence = QString::fromUtf8(kSystemFolderRootRefusal);
        logLine(QStringLiteral("addLibraryRoot"), QStringLiteral("refused \"%1\" — %2").arg(path, sentence));
        co_return sentence;
    }
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    if (!*alive)
        throw Cancelled(QStringLiteral("The library closed before the folder was added"));
    QStringList paths;
    for (const db::LibraryRoot& r : roots)
        paths << r.path;
    if (const std::optional<RootOverlapHit> hit = findRootOverlap(path, paths)) {
        const QString sentence = rootOverlapMessage(*hit);
        logLine(QStringLiteral("addLibraryRoot"), QStringLiteral("refused \"%1\" — %2").arg(path, sentence));
        co_return sentence;
    }
    db::LibraryRoot root;
    root.id = 0;
    root.path = path;
    root.type = kind;
    co_await database.upsertLibraryRoot(root);
    // Added; the guard and the first scan are the next open's when the owner is gone.
    if (!*alive)
        co_return std::nullopt;
    co_await reloadGuard();
    if (!*alive)
        co_return std::nullopt;
    startScan(root);
    co_return std::nullopt;
}

QCoro::Task<RootScanResult> VtbController::scanLibraryRoot(db::LibraryRoot root, bool full,
                                                           LibraryScanController::ProgressCallback onProgress)
{
    const RootScanResult result =
        co_await m_services.scans->scanLibraryRoot(std::move(root), full, std::move(onProgress));
    co_return result;
}

QCoro::Task<int> VtbController::scanRootNewCount(db::LibraryRoot root)
{
    const int count = co_await m_services.scans->scanRootNewCount(std::move(root));
    co_return count;
}

std::optional<QFuture<RootScanResult>> VtbController::runningRootScanResultFor(const QString& path) const
{
    const QString wanted = normalizeRootPath(path);
    const std::shared_ptr<ScanRegistry> reg = registry();
    for (auto it = reg->runs().cbegin(); it != reg->runs().cend(); ++it)
        if (it.value() && normalizeRootPath(it.value()->rootPath) == wanted)
            return it.value()->result();
    return std::nullopt;
}

QCoro::Task<int> VtbController::deleteRowsUnderRoot(db::AppDatabase& tx, QString rootPath, QString batchId)
{
    const QString r = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    const QString upper = prefixRangeUpperBound(r);
    const qint64 now = db::dateTimeToStoredSeconds(QDateTime::currentDateTimeUtc());
    std::function<int(db::SqliteConnection&)> work = [r, upper, batchId, now](db::SqliteConnection& c) {
        int counted = 0;
        const Values range{Value(r), Value(upper)};
        for (const RemovalTable& t : kCountedTables) {
            const QString table = QString::fromLatin1(t.table);
            std::vector<std::string> keys;
            const std::string detailsHead = std::string("{\"schemaVersion\":1,\"table\":\"") + t.name + "\",\"row\":";
            sqlite3_stmt* const insert = c.prepared(kTrackInsert);
            c.queryEach(
                QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                range, [&](const QStringList& labels, const Values& values) {
                    columnKeys(labels, keys);
                    QString path;
                    QString fileName;
                    for (qsizetype i = 0; i < labels.size(); ++i) {
                        if (labels[i] == QLatin1String("file_path") && values[size_t(i)].isText())
                            path = values[size_t(i)].text();
                        else if (labels[i] == QLatin1String("file_name") && values[size_t(i)].isText())
                            fileName = values[size_t(i)].text();
                    }
                    // The entry's details as the library would write
                    // {"schemaVersion", "table", "row", "ignore"}.
                    std::string details = detailsHead;
                    details += plainRowJsonText(keys, values);
                    details += ",\"ignore\":{\"kind\":\"none\"}}";
                    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                    const Value entry[] = {Value(path),
                                           Value(path),
                                           Value(fileName.isEmpty() ? path.mid(slash + 1) : fileName),
                                           Value(QStringLiteral("Removed from library")),
                                           Value(slash > 0 ? path.left(slash) : QStringLiteral("/")),
                                           Value(now),
                                           Value(QStringLiteral("Vestibra")),
                                           Value(QStringLiteral("library_remove")),
                                           Value(QString::fromStdString(details)),
                                           Value(batchId)};
                    // Written while the read steps on: SQLite reads a
                    // table it is not writing to without trouble.
                    c.run(insert, entry);
                });
            counted += int(c.execute(QStringLiteral("DELETE FROM ") + table +
                                         QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                                     range)
                               .changes);
        }
        c.execute(QStringLiteral("DELETE FROM server_match_issues WHERE (file_path >= ? AND file_path < ?) OR "
                                 "(local_file_path >= ? AND local_file_path < ?)"),
                  Values{Value(r), Value(upper), Value(r), Value(upper)});
        for (const auto& other : kOtherTables)
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(other[0]) + QStringLiteral(" WHERE ") +
                          QString::fromLatin1(other[1]) + QStringLiteral(" >= ? AND ") + QString::fromLatin1(other[1]) +
                          QStringLiteral(" < ?"),
                      range);
        return counted;
    };
    const int count = co_await tx.onWorker(std::move(work));
    QList<db::TableUpdate> updates;
    for (const RemovalTable& t : kCountedTables)
        updates << db::TableUpdate{QString::fromLatin1(t.table), db::UpdateKind::Delete};
    updates << db::TableUpdate{QStringLiteral("track_record_entries"), db::UpdateKind::Insert};
    updates << db::TableUpdate{QStringLiteral("server_match_issues"), db::UpdateKind::Delete};
    for (const auto& other : kOtherTables)
        updates << db::TableUpdate{QString::fromLatin1(other[0]), db::UpdateKind::Delete};
    tx.notifyTableUpdates(updates);
    co_return count;
}

QCoro::Task<int> VtbController::removeLibraryRoot(qint64 rootId, bool clean)
{
    auto count = std::make_shared<int>(0);
    std::shared_ptr<ScanRegistry> reg = registry();
    std::shared_ptr<ScanStateStore> state = scanState();
    // The body may start only once an earlier operation on the root ended.
    const std::shared_ptr<bool> alive = m_alive;
    const std::function<QCoro::Task<>()> body = [this, alive, reg, state, rootId, clean, count]() -> QCoro::Task<> {
        if (!*alive)
            co_return;
        co_await stopRootScan(reg, state, rootId, ScanStop::removed, m_services.scanStopLimit);
        if (!*alive)
            co_return;
        db::AppDatabase& database = *m_services.database;
        const std::optional<db::LibraryRoot> found = co_await database.libraryRootById(rootId);
        if (!*alive)
            co_return;
        const bool exists = found.has_value();
        const QString rootPath = exists ? found->path : QString();
        const QString rootType = exists ? found->type : QString();
        if (m_services.duplicates) {
            co_await m_services.duplicates->ensureLoaded();
            if (!*alive)
                co_return;
        }
        const QString batch = newOperationId();
        // The transaction finishes on its own: it reaches nothing of this controller.
        const AuditWriter writer = m_services.audit;
        std::function<QCoro::Task<int>(db::AppDatabase&)> work = [writer, exists, rootPath, rootType, rootId, clean,
                                                                  batch](db::AppDatabase& tx) -> QCoro::Task<int> {
            int removed = 0;
            if (clean && exists) {
                removed = co_await deleteRowsUnderRoot(tx, rootPath, batch);
                const QString p = withTrailingSeparator(canonicalPathText(rootPath));
                co_await vestibra_sql::write(
                    tx, QStringLiteral("DELETE FROM home_move_snapshots WHERE file_path >= ? AND file_path < ?"),
                    sqlArgs(p, prefixRangeUpperBound(p)), QStringLiteral("home_move_snapshots"),
                    db::UpdateKind::Delete);
            }
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM library_roots WHERE id = ?"), sqlArgs(rootId),
                                         QStringLiteral("library_roots"), db::UpdateKind::Delete);
            for (const char* table : {"duplicate_scan_snapshots", "server_audit_caches", "identify_attempts"})
                co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM ") + QString::fromLatin1(table),
                                             db::Values{}, QString::fromLatin1(table), db::UpdateKind::Delete);
            Json details = Json::object();
            details["type"] = exists ? Json(toJsonString(rootType)) : Json(nullptr);
            details["itemsRemoved"] = removed;
            std::optional<QString> target;
            if (exists)
                target = rootPath;
            co_await auditWith(writer, tx, QStringLiteral("library_delete"), target, details);
            co_return removed;
        };
        const int removedRows = co_await database.transaction(std::move(work));
        *count = removedRows;
        if (!*alive)
            co_return;
        if (m_services.invalidateCompliance)
            m_services.invalidateCompliance();
        if (m_services.duplicates) {
            if (clean && exists)
                m_services.duplicates->pruneUnder(rootPath);
            co_await m_services.duplicates->persist();
            if (!*alive)
                co_return;
        }
        co_await reloadGuard();
    };
    co_await runExclusiveRootOperation(reg, rootId, body);
    co_return *count;
}

QCoro::Task<std::pair<int, int>> VtbController::countMovableRowsUnderRoot(QString rootPath)
{
    const auto [episodes, films] = co_await rowsToMoveUnder(*m_services.database, rootPath);
    co_return std::pair<int, int>{int(episodes.size()), int(films.size())};
}

namespace vestibra_detail {

// One stored copy read straight into column values, in the copy's order;
// a repeated key keeps its last value at its first place, as the object form
// does. Nothing for what the object form refuses: text that does not parse,
// anything but one object of plain values.
struct FlatCopy {
    std::vector<std::string> keys;
    Values values;
    std::vector<char> integral;  // a JSON integer
    std::vector<char> text;      // a JSON string
    const Value* field(const char* name, bool wantText) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == name)
                return (!wantText || text[i]) ? &values[i] : nullptr;
        return nullptr;
    }
};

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
    bool start_object(std::size_t) override { return ++m_depth == 1; }
    bool key(string_t& k) override
    {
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
        if (m_depth != 1)
            return false;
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
        auto it = m_seen.find(key);
        if (it == m_seen.end()) {
            m_seen.emplace(std::string(key), m_row);
            return true;
        }
        if (it->second == m_row)
            return false;
        it->second = m_row;
        return true;
    }
    void nextRow() { ++m_row; }

private:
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
    const auto delimiter = [&] {
        return p >= end || *p == ',' || *p == '}' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
    };
    const auto word = [&](const char* w, size_t n) {
        if (size_t(end - p) < n || std::memcmp(p, w, n) != 0)
            return false;
        p += n;
        return delimiter();
    };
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
                v = Value(QString::fromLatin1(from, qsizetype(to - from)));
                isText = true;
            } else if (c == 'n') {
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
                if (count == 0 || count > 18 || (count > 1 && *digits == '0') || !delimiter())
                    return false;
                v = Value(negative ? -n : n);
                integral = true;
            } else {
                return false;
            }
            if (!seen.firstInRow(std::string_view(keyFrom, size_t(keyTo - keyFrom))))
                return false;
            copy.keys.emplace_back(keyFrom, size_t(keyTo - keyFrom));
            copy.values.push_back(std::move(v));
            copy.integral.push_back(integral);
            copy.text.push_back(isText);
            space();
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
    return p == end;
}

// The copy of a stored row; false when it cannot be read (as
// HomeMoveSnapshot::fromRow, without building the object).
bool readFlatCopy(const db::HomeMoveSnapshotRow& row, FlatCopy& copy, CopyKeys& seen)
{
    if (row.source != QLatin1String("episode") && row.source != QLatin1String("movie"))
        return false;
    const QByteArray utf8 = row.rowJson.toUtf8();
    if (!readPlainFlatCopy(utf8.constData(), utf8.constData() + utf8.size(), copy, seen)) {
        FlatCopyReader reader;
        try {
            if (!Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader))
                return false;
        } catch (...) {
            return false;
        }
        copy = std::move(reader.copy);
    }
    return copy.field("file_path", true) != nullptr;
}

// The columns of a table the copies' keys name, decided once per set of keys.
struct SnapshotColumns {
    std::unordered_set<std::string> names;
    std::vector<std::string> lastKeys;
    std::vector<char> present;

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
    std::vector<std::string> keys;
    sqlite3_stmt* statement = nullptr;
    sqlite3_stmt* idTaken = nullptr;
};

bool idTaken(db::SqliteConnection& c, sqlite3_stmt* statement, qint64 id)
{
    sqlite3_bind_int64(statement, 1, id);
    const int rc = sqlite3_step(statement);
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
    int required = 0;
    for (size_t i = 0; i < copy.keys.size(); ++i) {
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
            if (idTaken(c, shape.idTaken, copy.values[i].integer()))
                continue;
        }
        chosen.push_back(i);
        args.push_back(copy.values[i]);
    }
    if (required < 3)
        return false;
    const bool sameShape = shape.statement && chosen.size() == shape.keys.size() &&
                           std::equal(chosen.begin(), chosen.end(), shape.keys.begin(),
                                      [&copy](size_t i, const std::string& key) { return copy.keys[i] == key; });
    if (!sameShape) {
        QStringList names;
        shape.keys.clear();
        for (size_t i : chosen) {
            shape.keys.push_back(copy.keys[i]);
            names << QLatin1Char('"') + QString::fromStdString(copy.keys[i]) + QLatin1Char('"');
        }
        shape.statement = c.prepared(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                     names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     db::placeholders(names.size()) + QLatin1Char(')'));
    }
    c.run(shape.statement, args);
    return true;
}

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
    const int name = info.columnIndex(QStringLiteral("name"));
    for (const Values& row : info.rows)
        if (name >= 0 && row[size_t(name)].isText())
            out.insert(row[size_t(name)].text().toStdString());
    return out;
}

struct HomeRestore {
    bool hadSnapshots = false;
    int episodes = 0;
    int films = 0;
    int keptUserMatch = 0;
    int noLonger = 0;
    bool rowsDeleted[2] = {false, false};
    bool rowsInserted[2] = {false, false};
    bool homeVideosDeleted = false;
};

// The whole return in one job on the database worker.
HomeRestore restoreRootFromHomeOn(db::SqliteConnection& c, const QString& rootPath)
{
    HomeRestore out;
    const QString p = withTrailingSeparator(canonicalPathText(rootPath));
    const Values range{Value(p), Value(prefixRangeUpperBound(p))};
    const QString snapshotsInRange = QStringLiteral(" FROM home_move_snapshots WHERE file_path >= ? AND file_path < ?");
    if (c.query(QStringLiteral("SELECT 1") + snapshotsInRange + QStringLiteral(" LIMIT 1"), range).rows.empty())
        return out;
    out.hadSnapshots = true;

    struct Held {
        qint64 id;
        bool episode;
        bool user;
    };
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
    FlatCopy s;
    CopyKeys seen;
    c.queryEach(QStringLiteral("SELECT *") + snapshotsInRange, range,
                [&](const QStringList& labels, const Values& values) {
                    db::HomeMoveSnapshotRow::readRowInto(storedRow, labels, values);
                    if (!readFlatCopy(storedRow, s, seen))
                        return;
                    const QString key = canonicalPathText(storedRow.filePath);
                    const QList<Held> held = rows.value(key);
                    const QList<qint64> videos = homeVideos.value(key);
                    if (std::any_of(held.begin(), held.end(), [](const Held& h) { return h.user; })) {
                        ++out.keptUserMatch;
                        return;
                    }
                    if (held.isEmpty() && videos.isEmpty()) {
                        ++out.noLonger;
                        return;
                    }
                    // Checked before anything is deleted, so a snapshot that cannot come
                    // back leaves the file's rows as they are.
                    if (!snapshotCanReturn(s))
                        return;
                    for (const Held& h : held) {
                        const Value id[] = {Value(h.id)};
                        if (c.run(deleteRow[h.episode ? 0 : 1], id).changes > 0)
                            out.rowsDeleted[h.episode ? 0 : 1] = true;
                    }
                    const bool episode = storedRow.source == QLatin1String("episode");
                    if (!restoreSnapshotRow(c, s, episode, columns[episode ? 0 : 1], shapes[episode ? 0 : 1]))
                        return;
                    out.rowsInserted[episode ? 0 : 1] = true;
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

}  // namespace vestibra_detail

QCoro::Task<std::pair<int, int>> VtbController::restoreRootFromHome(
    db::AppDatabase& tx, QString rootPath,
    std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> recordAudit)
{
    std::function<HomeRestore(db::SqliteConnection&)> work = [rootPath](db::SqliteConnection& c) {
        return restoreRootFromHomeOn(c, rootPath);
    };
    const HomeRestore r = co_await tx.onWorker(std::move(work));
    if (!r.hadSnapshots)
        co_return std::pair<int, int>{0, 0};
    QList<db::TableUpdate> updates;
    const QString tables[2] = {QStringLiteral("library_episodes"), QStringLiteral("library_movies")};
    for (int i = 0; i < 2; ++i) {
        if (r.rowsDeleted[i])
            updates << db::TableUpdate{tables[i], db::UpdateKind::Delete};
        if (r.rowsInserted[i])
            updates << db::TableUpdate{tables[i], db::UpdateKind::Insert};
    }
    if (r.homeVideosDeleted)
        updates << db::TableUpdate{QStringLiteral("library_media_items"), db::UpdateKind::Delete};
    updates << db::TableUpdate{QStringLiteral("home_move_snapshots"), db::UpdateKind::Delete};
    tx.notifyTableUpdates(updates);
    Json details = Json::object();
    details["episodes"] = r.episodes;
    details["movies"] = r.films;
    details["keptUserMatch"] = r.keptUserMatch;
    details["noLongerInLibrary"] = r.noLonger;
    if (recordAudit)
        co_await recordAudit(tx, QStringLiteral("restore_root_from_home"), rootPath, details);
    co_return std::pair<int, int>{r.episodes, r.films};
}

QCoro::Task<RootKindChangeResult> VtbController::updateLibraryRootType(qint64 rootId, QString kind)
{
    auto result = std::make_shared<RootKindChangeResult>();
    std::shared_ptr<ScanRegistry> reg = registry();
    std::shared_ptr<ScanStateStore> state = scanState();
    // The body may start only once an earlier operation on the root ended.
    const std::shared_ptr<bool> alive = m_alive;
    const std::function<QCoro::Task<>()> body = [this, alive, reg, state, rootId, kind, result]() -> QCoro::Task<> {
        if (!*alive)
            co_return;
        db::AppDatabase& database = *m_services.database;
        const std::optional<db::LibraryRoot> root = co_await database.libraryRootById(rootId);
        if (!*alive || !root || root->type == kind)
            co_return;
        const QString oldKind = root->type;
        const bool wasScanning = reg->run(rootId) != nullptr;
        co_await stopRootScan(reg, state, rootId, ScanStop::retyped, m_services.scanStopLimit);
        if (!*alive)
            co_return;
        co_await m_services.scans->importEarlierHomeCopiesOnce();
        if (!*alive)
            co_return;
        const QString path = root->path;
        // The transaction finishes on its own: it reaches nothing of this controller.
        const AuditWriter writer = m_services.audit;
        std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> recordAudit =
            [writer](db::AppDatabase& db, QString op, std::optional<QString> target, Json details) {
                return auditWith(writer, db, std::move(op), std::move(target), std::move(details));
            };
        std::function<QCoro::Task<>(db::AppDatabase&)> work = [path, kind, oldKind, rootId, result,
                                                               recordAudit](db::AppDatabase& tx) -> QCoro::Task<> {
            if (kind == QLatin1String("Home")) {
                auto noted = std::make_shared<std::optional<Json>>();
                const std::function<void(const QString&, const QString&, const Json&)> note =
                    [noted](const QString&, const QString&, const Json& details) { *noted = details; };
                const std::pair<int, int> moved = co_await moveRootRowsToHome(tx, path, note);
                result->movedToHome = moved;
                if (*noted)
                    co_await recordAudit(tx, QStringLiteral("move_root_to_home"), path, **noted);
            } else if (oldKind == QLatin1String("Home")) {
                const std::pair<int, int> back = co_await restoreRootFromHome(tx, path, recordAudit);
                result->putBack = back;
            }
            co_await vestibra_sql::write(tx, QStringLiteral("UPDATE library_roots SET type = ? WHERE id = ?"),
                                         sqlArgs(kind, rootId), QStringLiteral("library_roots"),
                                         db::UpdateKind::Update);
        };
        try {
            co_await database.transaction(std::move(work));
        } catch (...) {
            if (*alive && wasScanning)
                startScan(*root);
            throw;
        }
        if (!*alive)
            co_return;
        result->changed = true;
        const int moved = result->movedToHome.first + result->movedToHome.second;
        const int back = result->putBack.first + result->putBack.second;
        if (moved + back > 0) {
            logLine(QStringLiteral("updateLibraryRootType"),
                    QStringLiteral("%1 is now %2 — %3 moved to Home media, %4 put back")
                        .arg(path, kind)
                        .arg(moved)
                        .arg(back));
            if (m_services.refreshStatsCache)
                m_services.refreshStatsCache();
        }
        if (wasScanning || oldKind == QLatin1String("Home")) {
            const std::optional<db::LibraryRoot> again = co_await database.libraryRootById(rootId);
            if (!*alive)
                co_return;
            if (again) {
                startScan(*again);
                result->rescanned = reg->run(rootId) != nullptr;
            }
        }
    };
    co_await runExclusiveRootOperation(reg, rootId, body);
    co_return RootKindChangeResult(*result);
}

QCoro::Task<int> VtbController::restoreFromHomeMedia(QList<qint64> ids)
{
    db::AppDatabase& database = *m_services.database;
    if (ids.isEmpty())
        co_return 0;
    QList<db::LibraryMediaItem> found;
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        found += co_await database.selectRecords<db::LibraryMediaItem>(
            QStringLiteral("WHERE id IN (") + db::placeholders(chunk.size()) + QLatin1Char(')'), std::move(args));
    }
    if (found.isEmpty())
        co_return 0;
    // In the order the ids were given.
    QHash<qint64, db::LibraryMediaItem> byId;
    for (const db::LibraryMediaItem& item : std::as_const(found))
        byId.insert(item.id, item);
    QList<db::LibraryMediaItem> rows;
    for (qint64 id : std::as_const(ids))
        if (const auto it = byId.constFind(id); it != byId.constEnd()) {
            rows << *it;
            byId.erase(it);
        }
    const QString firstFolder = QFileInfo(rows.front().filePath).path();
    std::function<QCoro::Task<int>(db::AppDatabase&)> work = [rows](db::AppDatabase& tx) -> QCoro::Task<int> {
        int count = 0;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const db::LibraryMediaItem& item : rows) {
            const MediaKind kind = mediaNameParserFor(item.fileName, item.filePath);
            const ParsedContext parsed = kind.parse(item.fileName, item.filePath);
            QString name = parsed::showName(parsed).trimmed();
            if (name.isEmpty())
                name = nameWithoutExtension(item.fileName);
            // Films and episodes carry the same file facts; only the parsed names differ.
            const auto fillFileFacts = [&](auto& row) {
                row.filePath = item.filePath;
                row.displayPath = item.displayPath;
                row.fileName = item.fileName;
                row.extension = item.extension;
                row.fileSize = item.fileSize;
                row.resolution = item.resolution;
                row.matchStatus = QStringLiteral("Unidentified");
                row.integrityStatus = QStringLiteral("Unknown");
                row.qualityVerdict = QStringLiteral("unknown");
                row.addedAt = now;
            };
            if (kind == MediaKind::Movie) {
                db::LibraryMovie film;
                fillFileFacts(film);
                film.title = name;
                film.year = parsed::year(parsed);
                co_await tx.upsertLibraryMovie(film);
            } else {
                db::LibraryEpisode episode;
                fillFileFacts(episode);
                episode.showName = name;
                episode.season = parsed::s(parsed);
                episode.episode = parsed::e(parsed);
                co_await tx.upsertLibraryEpisode(episode);
            }
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM library_media_items WHERE id = ?"),
                                         sqlArgs(item.id), QStringLiteral("library_media_items"),
                                         db::UpdateKind::Delete);
            ++count;
        }
        co_return count;
    };
    std::shared_ptr<bool> alive = m_alive;
    const int count = co_await database.transaction(std::move(work));
    if (!*alive)
        co_return count;
    Json details = Json::object();
    details["files"] = count;
    co_await audit(database, QStringLiteral("restore_from_home_videos"), firstFolder, details);
    if (m_services.refreshStatsCache)
        m_services.refreshStatsCache();
    co_return count;
}

QString unscheduledMissingCondition(const QString& table)
{
    if (table != QLatin1String("library_movies") && table != QLatin1String("library_episodes"))
        throw std::invalid_argument("no missing entries in " + table.toStdString());
    return QStringLiteral("is_missing = 1 AND removal_due_at IS NULL");
}

QCoro::Task<int> VtbController::scheduleAllMissingEntryRemovals()
{
    const qint64 stored = db::dateTimeToStoredSeconds(QDateTime::currentDateTime().addDays(kMissingRemovalGraceDays));
    std::function<QCoro::Task<int>(db::AppDatabase&)> work = [stored](db::AppDatabase& tx) -> QCoro::Task<int> {
        int total = 0;
        for (const char* table : {"library_episodes", "library_movies"}) {
            const db::ExecResult r =
                co_await vestibra_sql::write(tx,
                                             QStringLiteral("UPDATE ") + QString::fromLatin1(table) +
                                                 QStringLiteral(" SET removal_due_at = ? WHERE ") +
                                                 unscheduledMissingCondition(QString::fromLatin1(table)),
                                             sqlArgs(stored), QString::fromLatin1(table), db::UpdateKind::Update);
            total += int(r.changes);
        }
        co_return total;
    };
    const int total = co_await m_services.database->transaction(std::move(work));
    co_return total;
}

QCoro::Task<> VtbController::removeServerConnection(qint64 connectionId)
{
    db::AppDatabase& database = *m_services.database;
    const std::optional<db::ServerConnectionRow> row = co_await database.serverConnectionById(connectionId);
    if (row && row->tokenKey && !row->tokenKey->isEmpty() && m_services.secure) {
        const SecureResult removed = co_await m_services.secure->remove(*row->tokenKey);
        if (!removed.ok() && removed.status != SecureResult::Status::NotFound)
            throw std::runtime_error(removed.error.toStdString());
    }
    std::function<QCoro::Task<>(db::AppDatabase&)> work = [connectionId](db::AppDatabase& tx) -> QCoro::Task<> {
        const std::optional<db::ServerConnectionRow> again = co_await tx.serverConnectionById(connectionId);
        co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM server_connections WHERE id = ?"),
                                     sqlArgs(connectionId), QStringLiteral("server_connections"),
                                     db::UpdateKind::Delete);
        if (!again)
            co_return;
        const db::QueryResult others =
            co_await tx.select(QStringLiteral("SELECT 1 FROM server_connections WHERE server_type = ? LIMIT 1"),
                               sqlArgs(again->serverType));
        if (others.rows.empty())
            co_await vestibra_sql::write(
                tx, QStringLiteral("DELETE FROM server_match_issues WHERE server_type = ? AND status = 'open'"),
                sqlArgs(again->serverType), QStringLiteral("server_match_issues"), db::UpdateKind::Delete);
    };
    co_await database.transaction(std::move(work));
    Json details = Json::object();
    details["serverType"] = row ? Json(toJsonString(row->serverType)) : Json(nullptr);
    details["name"] = row ? Json(toJsonString(row->name)) : Json(nullptr);
    co_await audit(database, QStringLiteral("server_connection_remove"), std::nullopt, details);
}

}  // namespace pel
