// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/HomeBoundary.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "database/access/SqlBuild.h"
#include "library/parse/CaptureDate.h"
#include "library/probe/FileRules.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/ScanQueries.h"
#include "library/scan/ScanSupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cmath>

#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace pel {

using db::Value;
using db::Values;

// Named, not anonymous: the type crosses into the pool runner's coroutine frame.
namespace home_copies {
// What reading the earlier file gave: the copies, or why it cannot be used.
struct EarlierHomeFile {
    bool exists = false;
    std::optional<QString> error;
    QList<db::HomeMoveSnapshot> snapshots;
};

EarlierHomeFile readEarlierHomeFile(const QString& path)
{
    EarlierHomeFile out;
    QFile file(path);
    if (!file.exists())
        return out;
    out.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    const QByteArray text = file.readAll();
    file.close();
    QString error;
    std::optional<Json> parsed = parseJson(text, &error);
    if (!parsed) {
        out.error = error;
        return out;
    }
    Json& doc = *parsed;
    if (!doc.is_object() || !doc.contains("schema") || doc["schema"] != "pel-home-move-snapshots" ||
        !doc.contains("version") || jsonInteger(doc["version"]).value_or(2) > 1) {
        out.error = QStringLiteral("not a copy file this build can read");
        return out;
    }
    if (!doc.contains("entries") || !doc["entries"].is_array())
        return out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Json& entry : doc["entries"]) {
        if (!entry.is_object())
            continue;
        std::optional<db::HomeMoveSnapshot::Table> kind;
        if (entry.contains("table") && entry["table"] == "episode")
            kind = db::HomeMoveSnapshot::Table::episode;
        else if (entry.contains("table") && entry["table"] == "movie")
            kind = db::HomeMoveSnapshot::Table::movie;
        if (!kind || !entry.contains("filePath") || !entry["filePath"].is_string() || !entry.contains("row"))
            continue;
        const std::optional<Json> row = db::decodePlainJsonObject(entry["row"]);
        const Json& filePath = entry["filePath"];
        if (!row || !row->contains("file_path") || (*row)["file_path"] != filePath)
            continue;
        db::HomeMoveSnapshot s;
        s.table = *kind;
        s.filePath = canonicalPathText(QString::fromStdString(filePath.get<std::string>()));
        s.row = *row;
        if (entry.contains("movedAt") && entry["movedAt"].is_string())
            s.movedAt =
                QDateTime::fromString(QString::fromStdString(entry["movedAt"].get<std::string>()), Qt::ISODateWithMs);
        if (!s.movedAt.isValid())
            s.movedAt = now;
        out.snapshots << s;
    }
    return out;
}

}  // namespace home_copies

namespace {
QString homeTableFor(db::HomeMoveSnapshot::Table kind)
{
    return kind == db::HomeMoveSnapshot::Table::episode ? QStringLiteral("library_episodes")
                                                        : QStringLiteral("library_movies");
}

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

}  // namespace

QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> rowsToMoveUnder(db::AppDatabase& database, QString rootPath)
{
    const QString prefix = withTrailingSeparator(canonicalPathText(rootPath));
    QList<qint64> ids[2];
    for (int i = 0; i < 2; ++i) {
        const db::QueryResult r =
            co_await database.select(QStringLiteral("SELECT id, file_path FROM ") +
                                     libraryTableName(i == 0 ? LibraryTable::episodes : LibraryTable::movies) +
                                     QStringLiteral(" WHERE match_source IS NULL OR match_source != 'user'"));
        for (const Values& row : r.rows)
            if (row[1].isText() && canonicalPathText(row[1].text()).startsWith(prefix))
                ids[i] << row[0].integer();
    }
    co_return std::pair<QList<qint64>, QList<qint64>>{ids[0], ids[1]};
}

QCoro::Task<QList<db::HomeMoveSnapshot>> snapshotRows(db::AppDatabase& database, db::HomeMoveSnapshot::Table kind,
                                                      QList<qint64> ids, QDateTime movedAt)
{
    if (!movedAt.isValid())
        movedAt = QDateTime::currentDateTimeUtc();
    QList<db::HomeMoveSnapshot> out;
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        const db::QueryResult r = co_await database.select(QStringLiteral("SELECT * FROM ") + homeTableFor(kind) +
                                                               QStringLiteral(" WHERE id IN (") +
                                                               db::placeholders(chunk.size()) + QStringLiteral(")"),
                                                           std::move(args));
        const int pathColumn = r.columnIndex(QStringLiteral("file_path"));
        for (const Values& row : r.rows) {
            if (pathColumn < 0 || !row[size_t(pathColumn)].isText())
                continue;
            db::HomeMoveSnapshot s;
            s.table = kind;
            s.filePath = canonicalPathText(row[size_t(pathColumn)].text());
            s.row = Json::object();
            for (qsizetype c = 0; c < r.labels.size(); ++c)
                s.row[r.labels[c].toStdString()] = plainJson(row[size_t(c)]);
            s.movedAt = movedAt;
            out << s;
        }
    }
    co_return out;
}

QCoro::Task<std::pair<int, int>> moveRootRowsToHome(
    db::AppDatabase& database, QString rootPath,
    std::function<void(const QString& action, const QString& target, const Json& details)> audit)
{
    std::function<QCoro::Task<std::pair<int, int>>(db::AppDatabase&)> action =
        [rootPath](db::AppDatabase& tx) -> QCoro::Task<std::pair<int, int>> {
        const auto [episodeIds, filmIds] = co_await rowsToMoveUnder(tx, rootPath);
        if (episodeIds.isEmpty() && filmIds.isEmpty())
            co_return std::pair<int, int>{0, 0};
        const QDateTime movedAt = QDateTime::currentDateTimeUtc();
        QList<db::HomeMoveSnapshot> snapshots =
            co_await snapshotRows(tx, db::HomeMoveSnapshot::Table::episode, episodeIds, movedAt);
        snapshots += co_await snapshotRows(tx, db::HomeMoveSnapshot::Table::movie, filmIds, movedAt);
        co_await tx.insertBatch(snapshots);
        int moved[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const QList<qint64>& ids = i == 0 ? episodeIds : filmIds;
            const QString table = i == 0 ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
            for (qsizetype c = 0; c < ids.size(); c += 500) {
                const QList<qint64> chunk = ids.mid(c, 500);
                Values args;
                for (qint64 id : chunk)
                    args.push_back(Value(id));
                const db::QueryResult r = co_await tx.select(
                    QStringLiteral(
                        "SELECT id, file_path, display_path, file_name, extension, file_size, resolution, added_at "
                        "FROM ") +
                        table + QStringLiteral(" WHERE id IN (") + db::placeholders(chunk.size()) + QStringLiteral(")"),
                    std::move(args));
                for (const Values& row : r.rows) {
                    const QString path = row[1].text();
                    const db::QueryResult existing = co_await tx.select(
                        QStringLiteral("SELECT 1 FROM library_media_items WHERE file_path = ? LIMIT 1"), sqlArgs(path));
                    if (existing.rows.empty()) {
                        db::LibraryMediaItem item;
                        item.filePath = path;
                        if (row[2].isText())
                            item.displayPath = row[2].text();
                        item.fileName = row[3].isText() ? row[3].text() : lastPathSegment(path);
                        item.extension = row[4].isText() ? row[4].text() : QString();
                        if (row[5].isInteger())
                            item.fileSize = row[5].integer();
                        if (row[6].isText())
                            item.resolution = row[6].text();
                        item.mediaType = QStringLiteral("HomeVideo");
                        item.title = homeVideoTitle(item.fileName);
                        const QString album = lastPathSegment(QFileInfo(path).path());
                        if (!album.isEmpty())
                            item.album = album;
                        item.description = QStringLiteral("In a Home media folder.");
                        if (const auto date = captureDateFromFileName(item.fileName))
                            item.dateTaken = date->dateTime;
                        item.addedAt = row[7].isInteger() ? db::dateTimeFromStoredSeconds(row[7].integer())
                                                          : QDateTime::currentDateTimeUtc();
                        item.isMissing = false;
                        co_await tx.upsertLibraryMediaItem(item);
                    }
                    co_await tx.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"),
                                        sqlArgs(row[0].integer()), db::TableUpdate{table, db::UpdateKind::Delete});
                    ++moved[i];
                }
            }
        }
        co_return std::pair<int, int>{moved[0], moved[1]};
    };
    const std::pair<int, int> moved = co_await database.transaction(std::move(action));
    if (moved.first + moved.second > 0) {
        Json details = Json::object();
        details["episodes"] = moved.first;
        details["movies"] = moved.second;
        details["matchesKept"] = true;
        if (audit)
            audit(QStringLiteral("move_root_to_home"), rootPath, details);
        else
            logLine(QStringLiteral("moveRootRowsToHome"),
                    QStringLiteral("audit log not installed; move_root_to_home not recorded"));
    }
    co_return moved;
}

QCoro::Task<int> importEarlierHomeMoveSnapshots(db::AppDatabase& database, QString folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(kEarlierHomeMoveFileName));
    std::function<home_copies::EarlierHomeFile()> reading = [path]() { return home_copies::readEarlierHomeFile(path); };
    const home_copies::EarlierHomeFile file = co_await inPool<home_copies::EarlierHomeFile>(std::move(reading));
    if (!file.exists)
        co_return 0;
    if (file.error) {
        logLine(QStringLiteral("HomeMoveSnapshots"), QString::fromLatin1(kEarlierHomeMoveFileName) +
                                                         QStringLiteral(" set aside, not imported — ") + *file.error);
        // Kept under another name, so nothing in it is lost.
        const FsResult kept = renameNoReplace(
            path, path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        if (!kept.ok())
            logLine(QStringLiteral("HomeMoveSnapshots"), QString::fromLatin1(kEarlierHomeMoveFileName) +
                                                             QStringLiteral(" could not be set aside — ") +
                                                             kept.message());
        co_return 0;
    }
    const QList<db::HomeMoveSnapshot> snapshots = file.snapshots;
    co_await database.insertBatch(snapshots);
    if (!removeFile(path).ok())
        logLine(QStringLiteral("HomeMoveSnapshots"),
                QString::fromLatin1(kEarlierHomeMoveFileName) + QStringLiteral(" imported but could not be deleted"));
    co_return int(snapshots.size());
}

}  // namespace pel
