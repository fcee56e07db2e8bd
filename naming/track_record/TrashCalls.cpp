// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/TrashCalls.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/log/Log.h"
#include "core/settings/TrashSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/LibraryUndo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pel {

qint64 trashRetentionDays(PreferencesAccess& preferences)
{
    const std::optional<qint64> days = TrashSettings::retentionDays.stored(preferences);
    return days && *days > 0 ? *days : 30;
}

namespace trash_calls {

QString trashDayFolder(const QString& file, const QStringList& roots, const QDateTime& now)
{
    QString base;
    for (const QString& root : roots) {
        const QString r = lexicalCanonicalPath(root);
        if (!r.isEmpty() && file.startsWith(r + u'/') && r.size() > base.size())
            base = r;
    }
    if (base.isEmpty())
        base = QFileInfo(file).path();
    return base + QStringLiteral("/.pel-trash/") + now.toString(QStringLiteral("yyyy-MM-dd"));
}

QString stampedName(const QDateTime& now, int attempt, const QString& name)
{
    // One millisecond prefix is the rule; further attempts only keep a rare
    // second clash from ever replacing an entry.
    return QString::number(now.toMSecsSinceEpoch() + attempt) + u'-' + name;
}

QString deletedAtText(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace trash_calls

bool writeTrashSidecar(const QString& trashedPath, const QString& originalPath, std::optional<qint64> itemId,
                       const QDateTime& deletedAt)
{
    Json meta = Json::object();
    meta["schema"] = "pel-trash-entry";
    meta["version"] = 1;
    meta["originalPath"] = toJsonString(originalPath);
    meta["deletedAt"] = toJsonString(trash_calls::deletedAtText(deletedAt));
    if (itemId)
        meta["itemId"] = *itemId;
    if (const FsResult written = writeFileAtomically(trashedPath + QStringLiteral(".meta.json"), dumpJson(meta, 2));
        !written.ok()) {
        logLine(QStringLiteral("TrashService"), QStringLiteral("meta sidecar write failed for ") + trashedPath +
                                                    QStringLiteral(": ") + written.message());
        return false;
    }
    return true;
}

QString trashTargetFor(const QString& original, const QStringList& roots, const QDateTime& now, int attempt)
{
    const QString folder = trash_calls::trashDayFolder(original, roots, now);
    const QString name = QFileInfo(original).fileName();
    return folder + u'/' + (attempt == 0 ? name : trash_calls::stampedName(now, attempt - 1, name));
}

std::optional<QString> moveIntoTrashFolder(const QString& path, const QStringList& roots, std::optional<qint64> itemId,
                                           std::optional<QString> originalPath)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QString file = lexicalCanonicalPath(path);
    // The original path decides the root and the name, even when the file
    // being moved lies elsewhere.
    const QString original = originalPath ? lexicalCanonicalPath(*originalPath) : file;
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = trash_calls::trashDayFolder(original, roots, now);
    if (const FsResult made = makeFolders(folder); !made.ok())
        throw PelError(QStringLiteral("Could not create the trash folder: ") + made.message());
    const QString name = QFileInfo(original).fileName();
    QString target = folder + u'/' + name;
    FsResult moved = renameNoReplace(file, target);
    for (int attempt = 0; moved.error == EEXIST && attempt < 20; ++attempt) {
        target = folder + u'/' + trash_calls::stampedName(now, attempt, name);
        moved = renameNoReplace(file, target);
    }
    if (!moved.ok())
        throw PelError(QStringLiteral("Could not move the file to the trash: ") + moved.message());
    writeTrashSidecar(target, originalPath ? *originalPath : file, itemId, now);
    return target;
}

QString plannedTrashPath(const QString& path, const QStringList& roots)
{
    const QString file = lexicalCanonicalPath(path);
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = trash_calls::trashDayFolder(file, roots, now);
    const QString name = QFileInfo(file).fileName();
    QString target = folder + u'/' + name;
    for (int attempt = 0; pathExists(target) && attempt < 20; ++attempt)
        target = folder + u'/' + trash_calls::stampedName(now, attempt, name);
    return target;
}

std::optional<QString> moveIntoTrashAt(const QString& path, const QString& target, std::optional<qint64> itemId)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QString file = lexicalCanonicalPath(path);
    if (const FsResult made = makeFolders(QFileInfo(target).path()); !made.ok())
        throw PelError(QStringLiteral("Could not create the trash folder: ") + made.message());
    if (const FsResult moved = renameNoReplace(file, target); !moved.ok())
        throw PelError(QStringLiteral("Could not move the file to the trash: ") + moved.message());
    writeTrashSidecar(target, file, itemId, QDateTime::currentDateTime());
    return target;
}

QCoro::Task<bool> restoreTrashedLibraryRow(db::AppDatabase& database, QString details, QString restoredPath)
{
    try {
        const std::optional<Json> parsed = parseJson(details);
        if (!parsed || !parsed->is_object() || !parsed->contains("libraryRow") || !(*parsed)["libraryRow"].is_object())
            co_return false;
        const Json saved = (*parsed)["libraryRow"];
        const QString tableName = jsonText(saved, "table");
        LibraryRemovalTable table = LibraryRemovalTable::episode;
        if (tableName == QStringLiteral("movie"))
            table = LibraryRemovalTable::movie;
        else if (tableName == QStringLiteral("home"))
            table = LibraryRemovalTable::home;
        else if (tableName != QStringLiteral("episode"))
            co_return false;
        if (!saved.contains("row") || !saved["row"].is_object())
            co_return false;
        Json row = saved["row"];
        const QString canonical = lexicalCanonicalPath(restoredPath);
        const QString oldPath =
            row.contains("file_path") && row["file_path"].is_string() ? jsonText(row, "file_path") : canonical;
        std::optional<QString> display;
        if (row.contains("display_path") && row["display_path"].is_string())
            display = jsonText(row, "display_path");
        row["file_path"] = toJsonString(canonical);
        row["file_name"] = toJsonString(QFileInfo(canonical).fileName());
        if (display) {
            const std::optional<QString> followed = displayPathAfterMove(display, oldPath, canonical);
            row["display_path"] = followed ? Json(toJsonString(*followed)) : Json(nullptr);
        }
        std::function<QCoro::Task<bool>(db::AppDatabase&)> body = [table,
                                                                   row](db::AppDatabase& tx) -> QCoro::Task<bool> {
            co_await restoreLibraryRow(tx, table, row);
            co_return true;
        };
        co_await database.transaction(std::move(body));
        co_return true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("TrashedLibraryRow.restore"), restoredPath + QStringLiteral(": ") + errorText(error));
        co_return false;
    }
}

}  // namespace pel
