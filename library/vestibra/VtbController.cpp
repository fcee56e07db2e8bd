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
#include "database/queries/HomeMoveQueries.h"
#include "database/queries/LibraryRootQueries.h"
#include "library/scan/HomeBoundary.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/vestibra/LibraryRootTexts.h"

#include <QFileInfo>
#include <QSet>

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
    const int count = co_await db::deleteRowsUnderPrefix(tx, r, upper, batchId, now);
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
                co_await db::deleteHomeMoveSnapshotsIn(tx, p, prefixRangeUpperBound(p));
            }
            co_await tx.deleteLibraryRoot(rootId);
            co_await db::clearWholeLibraryCaches(tx);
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

QCoro::Task<std::pair<int, int>> VtbController::restoreRootFromHome(
    db::AppDatabase& tx, QString rootPath,
    std::function<QCoro::Task<>(db::AppDatabase&, QString, std::optional<QString>, Json)> recordAudit)
{
    const QString p = withTrailingSeparator(canonicalPathText(rootPath));
    const QString upper = prefixRangeUpperBound(p);
    const std::function<QString(const QString&)> canonical = canonicalPathText;
    const db::HomeRestore r = co_await db::restoreRowsFromHome(tx, p, upper, canonical);
    if (!r.hadSnapshots)
        co_return std::pair<int, int>{0, 0};
    QList<db::TableUpdate> updates;
    const db::Table tables[2] = {db::tables::libraryEpisodes, db::tables::libraryMovies};
    for (int i = 0; i < 2; ++i) {
        if (r.rowsDeleted[i])
            updates << db::TableUpdate{tables[i], db::UpdateKind::Delete};
        if (r.rowsInserted[i])
            updates << db::TableUpdate{tables[i], db::UpdateKind::Insert};
    }
    if (r.homeVideosDeleted)
        updates << db::TableUpdate{db::tables::libraryMediaItems, db::UpdateKind::Delete};
    updates << db::TableUpdate{db::tables::homeMoveSnapshots, db::UpdateKind::Delete};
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
            co_await db::setRootKind(tx, rootId, kind);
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
    const QList<db::LibraryMediaItem> found = co_await db::mediaItemsByIds(database, ids);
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
            co_await db::deleteLibraryRowById(tx, db::tables::libraryMediaItems, item.id);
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

QCoro::Task<int> VtbController::scheduleAllMissingEntryRemovals()
{
    const qint64 stored = db::dateTimeToStoredSeconds(QDateTime::currentDateTime().addDays(kMissingRemovalGraceDays));
    std::function<QCoro::Task<int>(db::AppDatabase&)> work = [stored](db::AppDatabase& tx) -> QCoro::Task<int> {
        const int total = co_await db::scheduleUnscheduledRemovals(tx, stored);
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
        co_await db::deleteServerConnectionRow(tx, connectionId);
        if (!again)
            co_return;
        const bool others = co_await db::serverTypeConnected(tx, again->serverType);
        if (!others)
            co_await db::deleteOpenMatchIssues(tx, again->serverType);
    };
    co_await database.transaction(std::move(work));
    Json details = Json::object();
    details["serverType"] = row ? Json(toJsonString(row->serverType)) : Json(nullptr);
    details["name"] = row ? Json(toJsonString(row->name)) : Json(nullptr);
    co_await audit(database, QStringLiteral("server_connection_remove"), std::nullopt, details);
}

}  // namespace pel
