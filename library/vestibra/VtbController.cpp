// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/vestibra/VtbController.h"

#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/text/PathRange.h"
#include "database/access/SqlBuild.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanQueries.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "library/vestibra/VestibraSql.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

// Coroutine frames of lambdas and local types trip a GCC 12 linkage warning
// that says nothing about this code.
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace pel {

using db::Value;
using db::Values;

namespace vestibra_detail {

Json plainJson(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return std::isfinite(v.real()) ? Json(v.real()) : Json(nullptr);
    if (v.isText())
        return toJsonString(v.text());
    return nullptr;
}

Value valueOf(const Json& j)
{
    if (j.is_boolean())
        return Value(qint64(j.get<bool>() ? 1 : 0));
    if (j.is_number_integer() || j.is_number_unsigned())
        return Value(j.get<qint64>());
    if (j.is_number_float())
        return Value(j.get<double>());
    if (j.is_string())
        return Value(QString::fromStdString(j.get<std::string>()));
    if (j.is_null())
        return Value();
    return Value(QString::fromUtf8(dumpJson(j, -1)));
}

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
    {"media_item_segments", "file_path"},   {"ignored_files", "file_path"},
    {"indexed_files", "file_path"},         {"subtitle_review_items", "video_path"},
    {"audio_balance_reports", "audio_path"},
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
    if (!m_services.audit) {
        logLine(QStringLiteral("VtbController"),
                QStringLiteral("audit log not installed; %1 not recorded").arg(operation));
        co_return;
    }
    co_await m_services.audit(db, operation, target, details);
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
    db::AppDatabase& database = *m_services.database;
    if (isSystemFolder(path)) {
        const QString sentence = QString::fromUtf8(kSystemFolderRootRefusal);
        logLine(QStringLiteral("addLibraryRoot"), QStringLiteral("refused \"%1\" — %2").arg(path, sentence));
        co_return sentence;
    }
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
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
    co_await reloadGuard();
    startScan(root);
    co_return std::nullopt;
}

QCoro::Task<RootScanResult> VtbController::scanLibraryRoot(db::LibraryRoot root, bool full,
                                                           LibraryScanController::ProgressCallback onProgress)
{
    const RootScanResult result = co_await m_services.scans->scanLibraryRoot(std::move(root), full, std::move(onProgress));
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
            QList<Values> entries;
            c.queryEach(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                        range, [&](const QStringList& labels, const Values& values) {
                            Json row = Json::object();
                            QString path;
                            QString fileName;
                            for (qsizetype i = 0; i < labels.size(); ++i) {
                                row[labels[i].toStdString()] = plainJson(values[size_t(i)]);
                                if (labels[i] == QLatin1String("file_path") && values[size_t(i)].isText())
                                    path = values[size_t(i)].text();
                                else if (labels[i] == QLatin1String("file_name") && values[size_t(i)].isText())
                                    fileName = values[size_t(i)].text();
                            }
                            Json details = Json::object();
                            details["schemaVersion"] = 1;
                            details["table"] = t.name;
                            details["row"] = std::move(row);
                            Json ignore = Json::object();
                            ignore["kind"] = "none";
                            details["ignore"] = std::move(ignore);
                            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                            entries.append(Values{Value(path), Value(path),
                                                  Value(fileName.isEmpty() ? path.mid(slash + 1) : fileName),
                                                  Value(QStringLiteral("Removed from library")),
                                                  Value(slash > 0 ? path.left(slash) : QStringLiteral("/")), Value(now),
                                                  Value(QStringLiteral("Vestibra")), Value(QStringLiteral("library_remove")),
                                                  Value(QString::fromUtf8(dumpJson(details, -1))), Value(batchId)});
                        });
            for (const Values& e : entries)
                c.execute(kTrackInsert, e);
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
    const std::function<QCoro::Task<>()> body = [this, reg, state, rootId, clean, count]() -> QCoro::Task<> {
        std::shared_ptr<bool> alive = m_alive;
        co_await stopRootScan(reg, state, rootId, ScanStop::removed, m_services.scanStopLimit);
        if (!*alive)
            co_return;
        db::AppDatabase& database = *m_services.database;
        const std::optional<db::LibraryRoot> found = co_await database.libraryRootById(rootId);
        const bool exists = found.has_value();
        const QString rootPath = exists ? found->path : QString();
        const QString rootType = exists ? found->type : QString();
        if (m_services.duplicates)
            co_await m_services.duplicates->ensureLoaded();
        const QString batch = newOperationId();
        std::function<QCoro::Task<int>(db::AppDatabase&)> work =
            [this, exists, rootPath, rootType, rootId, clean, batch](db::AppDatabase& tx) -> QCoro::Task<int> {
            int removed = 0;
            if (clean && exists) {
                removed = co_await deleteRowsUnderRoot(tx, rootPath, batch);
                const QString p = withTrailingSeparator(canonicalPathText(rootPath));
                co_await vestibra_sql::write(
                    tx, QStringLiteral("DELETE FROM home_move_snapshots WHERE file_path >= ? AND file_path < ?"),
                    sqlArgs(p, prefixRangeUpperBound(p)), QStringLiteral("home_move_snapshots"), db::UpdateKind::Delete);
            }
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM library_roots WHERE id = ?"), sqlArgs(rootId),
                                         QStringLiteral("library_roots"), db::UpdateKind::Delete);
            for (const char* table : {"duplicate_scan_snapshots", "server_audit_caches", "identify_attempts"})
                co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), db::Values{},
                                             QString::fromLatin1(table), db::UpdateKind::Delete);
            Json details = Json::object();
            details["type"] = exists ? Json(toJsonString(rootType)) : Json(nullptr);
            details["itemsRemoved"] = removed;
            std::optional<QString> target;
            if (exists)
                target = rootPath;
            co_await audit(tx, QStringLiteral("library_delete"), target, details);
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

// The snapshot's row put back into its table; false when it lacks what a row needs.
QCoro::Task<bool> restoreSnapshotRow(db::AppDatabase& tx, const db::HomeMoveSnapshot& snapshot,
                                     const QSet<QString>& columns)
{
    const QString table = snapshot.table == db::HomeMoveSnapshot::Table::episode ? QStringLiteral("library_episodes")
                                                                                 : QStringLiteral("library_movies");
    Json row = Json::object();
    for (auto it = snapshot.row.begin(); it != snapshot.row.end(); ++it)
        if (columns.contains(QString::fromStdString(it.key())))
            row[it.key()] = it.value();
    for (const char* key : {"file_path", "file_name", "extension"})
        if (!row.contains(key) || !row[key].is_string())
            co_return false;
    if (row.contains("id") && row["id"].is_number_integer()) {
        const db::QueryResult taken = co_await tx.select(QStringLiteral("SELECT 1 FROM ") + table +
                                                             QStringLiteral(" WHERE id = ?"),
                                                         sqlArgs(row["id"].get<qint64>()));
        if (!taken.rows.empty())
            row.erase("id");
    } else {
        row.erase("id");
    }
    QStringList names;
    Values args;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << QLatin1Char('"') + QString::fromStdString(it.key()) + QLatin1Char('"');
        args.push_back(valueOf(it.value()));
    }
    co_await vestibra_sql::write(tx, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                            QStringLiteral(") VALUES (") + db::placeholders(names.size()) + QLatin1Char(')'), std::move(args), table, db::UpdateKind::Insert);
    co_return true;
}

bool snapshotCanReturn(const db::HomeMoveSnapshot& s)
{
    for (const char* key : {"file_path", "file_name", "extension"})
        if (!s.row.contains(key) || !s.row[key].is_string())
            return false;
    return true;
}

QCoro::Task<QSet<QString>> tableColumns(db::AppDatabase& tx, QString table)
{
    const db::QueryResult info = co_await tx.select(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    QSet<QString> out;
    const int name = info.columnIndex(QStringLiteral("name"));
    for (const Values& row : info.rows)
        if (name >= 0 && row[size_t(name)].isText())
            out.insert(row[size_t(name)].text());
    co_return out;
}

}  // namespace vestibra_detail

QCoro::Task<std::pair<int, int>> VtbController::restoreRootFromHome(
    db::AppDatabase& tx, QString rootPath,
    std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> recordAudit)
{
    const QString p = withTrailingSeparator(canonicalPathText(rootPath));
    const QString upper = prefixRangeUpperBound(p);
    const QList<db::HomeMoveSnapshotRow> stored = co_await tx.selectRecords<db::HomeMoveSnapshotRow>(
        QStringLiteral("WHERE file_path >= ? AND file_path < ?"), sqlArgs(p, upper));
    QList<db::HomeMoveSnapshot> snapshots;
    for (const db::HomeMoveSnapshotRow& row : stored)
        if (const auto s = db::HomeMoveSnapshot::fromRow(row))
            snapshots << *s;
    if (stored.isEmpty())
        co_return std::pair<int, int>{0, 0};

    struct Held {
        qint64 id;
        bool episode;
        bool user;
    };
    QHash<QString, QList<Held>> rows;
    for (const bool episode : {true, false}) {
        const db::QueryResult r = co_await tx.select(
            QStringLiteral("SELECT id, file_path, match_source FROM ") +
                (episode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")) +
                QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
            sqlArgs(p, upper));
        for (const Values& v : r.rows)
            if (v[1].isText())
                rows[canonicalPathText(v[1].text())].append(
                    {v[0].integer(), episode, v[2].isText() && v[2].text() == QLatin1String("user")});
    }
    QHash<QString, QList<qint64>> homeVideos;
    {
        const db::QueryResult r = co_await tx.select(
            QStringLiteral("SELECT id, file_path FROM library_media_items WHERE media_type = 'HomeVideo' AND "
                           "file_path >= ? AND file_path < ?"),
            sqlArgs(p, upper));
        for (const Values& v : r.rows)
            if (v[1].isText())
                homeVideos[canonicalPathText(v[1].text())].append(v[0].integer());
    }
    const QSet<QString> episodeColumns = co_await tableColumns(tx, QStringLiteral("library_episodes"));
    const QSet<QString> filmColumns = co_await tableColumns(tx, QStringLiteral("library_movies"));

    int episodes = 0;
    int films = 0;
    int keptUserMatch = 0;
    int noLonger = 0;
    for (const db::HomeMoveSnapshot& s : std::as_const(snapshots)) {
        const QString key = canonicalPathText(s.filePath);
        const QList<Held> held = rows.value(key);
        const QList<qint64> videos = homeVideos.value(key);
        if (std::any_of(held.begin(), held.end(), [](const Held& h) { return h.user; })) {
            ++keptUserMatch;
            continue;
        }
        if (held.isEmpty() && videos.isEmpty()) {
            ++noLonger;
            continue;
        }
        // Checked before anything is deleted, so a snapshot that cannot come
        // back leaves the file's rows as they are.
        if (!snapshotCanReturn(s))
            continue;
        for (const Held& h : held) {
            const QString table = h.episode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), sqlArgs(h.id), table, db::UpdateKind::Delete);
        }
        const bool episode = s.table == db::HomeMoveSnapshot::Table::episode;
        if (!co_await restoreSnapshotRow(tx, s, episode ? episodeColumns : filmColumns))
            continue;
        for (qint64 id : videos)
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM library_media_items WHERE id = ?"), sqlArgs(id), QStringLiteral("library_media_items"), db::UpdateKind::Delete);
        if (episode)
            ++episodes;
        else
            ++films;
    }
    QStringList paths;
    for (const db::HomeMoveSnapshotRow& row : stored)
        paths << row.filePath;
    for (qsizetype i = 0; i < paths.size(); i += 500) {
        const QStringList chunk = paths.mid(i, 500);
        Values args;
        for (const QString& path : chunk)
            args.push_back(Value(path));
        co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM home_move_snapshots WHERE file_path IN (") +
                                db::placeholders(chunk.size()) + QLatin1Char(')'), std::move(args), QStringLiteral("home_move_snapshots"), db::UpdateKind::Delete);
    }
    Json details = Json::object();
    details["episodes"] = episodes;
    details["movies"] = films;
    details["keptUserMatch"] = keptUserMatch;
    details["noLongerInLibrary"] = noLonger;
    if (recordAudit)
        co_await recordAudit(tx, QStringLiteral("restore_root_from_home"), rootPath, details);
    co_return std::pair<int, int>{episodes, films};
}

QCoro::Task<RootKindChangeResult> VtbController::updateLibraryRootType(qint64 rootId, QString kind)
{
    auto result = std::make_shared<RootKindChangeResult>();
    std::shared_ptr<ScanRegistry> reg = registry();
    std::shared_ptr<ScanStateStore> state = scanState();
    const std::function<QCoro::Task<>()> body = [this, reg, state, rootId, kind, result]() -> QCoro::Task<> {
        std::shared_ptr<bool> alive = m_alive;
        db::AppDatabase& database = *m_services.database;
        const std::optional<db::LibraryRoot> root = co_await database.libraryRootById(rootId);
        if (!root || root->type == kind)
            co_return;
        const QString oldKind = root->type;
        const bool wasScanning = reg->run(rootId) != nullptr;
        co_await stopRootScan(reg, state, rootId, ScanStop::retyped, m_services.scanStopLimit);
        if (!*alive)
            co_return;
        co_await m_services.scans->importEarlierHomeCopiesOnce();
        const QString path = root->path;
        std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> recordAudit =
            [this](db::AppDatabase& db, QString op, std::optional<QString> target, Json details) {
                return audit(db, std::move(op), std::move(target), std::move(details));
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
            co_await vestibra_sql::write(tx, QStringLiteral("UPDATE library_roots SET type = ? WHERE id = ?"), sqlArgs(kind, rootId), QStringLiteral("library_roots"), db::UpdateKind::Update);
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
                    QStringLiteral("%1 is now %2 — %3 moved to Home media, %4 put back").arg(path, kind).arg(moved).arg(back));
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

QCoro::Task<int> VtbController::scheduleMissingRemoval(QDateTime due)
{
    const qint64 stored = db::dateTimeToStoredSeconds(due);
    std::function<QCoro::Task<int>(db::AppDatabase&)> work = [stored](db::AppDatabase& tx) -> QCoro::Task<int> {
        int total = 0;
        for (const char* table : {"library_episodes", "library_movies"}) {
            const db::ExecResult r = co_await vestibra_sql::write(tx, QStringLiteral("UPDATE ") + QString::fromLatin1(table) +
                    QStringLiteral(" SET removal_due_at = ? WHERE is_missing = 1 AND removal_due_at IS NULL"), sqlArgs(stored), QString::fromLatin1(table), db::UpdateKind::Update);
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
        co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM server_connections WHERE id = ?"), sqlArgs(connectionId), QStringLiteral("server_connections"), db::UpdateKind::Delete);
        if (!again)
            co_return;
        const db::QueryResult others = co_await tx.select(
            QStringLiteral("SELECT 1 FROM server_connections WHERE server_type = ? LIMIT 1"), sqlArgs(again->serverType));
        if (others.rows.empty())
            co_await vestibra_sql::write(tx, QStringLiteral("DELETE FROM server_match_issues WHERE server_type = ? AND status = 'open'"), sqlArgs(again->serverType), QStringLiteral("server_match_issues"), db::UpdateKind::Delete);
    };
    co_await database.transaction(std::move(work));
    Json details = Json::object();
    details["serverType"] = row ? Json(toJsonString(row->serverType)) : Json(nullptr);
    details["name"] = row ? Json(toJsonString(row->name)) : Json(nullptr);
    co_await audit(database, QStringLiteral("server_connection_remove"), std::nullopt, details);
}

}  // namespace pel
