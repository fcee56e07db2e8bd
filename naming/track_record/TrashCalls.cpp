// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/TrashCalls.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/LibraryUndo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pel {

qint64 trashRetentionDays(PreferencesAccess& preferences)
{
    const std::optional<qint64> days = preferences.getInt(QStringLiteral("trash_retention_days"));
    return days && *days > 0 ? *days : 30;
}

std::optional<QString> moveIntoTrashFolder(const QString& path, const QStringList& roots,
                                           std::optional<qint64> itemId, std::optional<QString> originalPath)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QString file = lexicalCanonicalPath(path);
    QString base;
    for (const QString& root : roots) {
        const QString r = lexicalCanonicalPath(root);
        if (!r.isEmpty() && file.startsWith(r + u'/') && r.size() > base.size())
            base = r;
    }
    if (base.isEmpty())
        base = QFileInfo(file).path();
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder =
        base + QStringLiteral("/.pel-trash/") + now.toString(QStringLiteral("yyyy-MM-dd"));
    if (const FsResult made = makeFolders(folder); !made.ok())
        throw PelError(QStringLiteral("Could not create the trash folder: ") + made.message());
    const QString name = QFileInfo(file).fileName();
    QString target = folder + u'/' + name;
    FsResult moved = renameNoReplace(file, target);
    for (int attempt = 0; moved.error == EEXIST && attempt < 20; ++attempt) {
        target = folder + u'/' + QString::number(now.toMSecsSinceEpoch() + attempt) + u'_' + name;
        moved = renameNoReplace(file, target);
    }
    if (!moved.ok())
        throw PelError(QStringLiteral("Could not move the file to the trash: ") + moved.message());
    Json meta = Json::object();
    meta["schema"] = "pel-trash-entry";
    meta["version"] = 1;
    meta["originalPath"] = toJsonString(originalPath.value_or(file));
    meta["deletedAt"] = toJsonString(now.toString(Qt::ISODateWithMs));
    if (itemId)
        meta["itemId"] = *itemId;
    if (const FsResult written = writeFileAtomically(target + QStringLiteral(".meta.json"), dumpJson(meta, 2));
        !written.ok())
        logLine(QStringLiteral("TrashService"), QStringLiteral("sidecar not written for ") + target +
                                                    QStringLiteral(": ") + written.message());
    return target;
}

QCoro::Task<bool> restoreTrashedLibraryRow(db::AppDatabase& database, QString details, QString restoredPath)
{
    try {
        const std::optional<Json> parsed = parseJson(details);
        if (!parsed || !parsed->is_object() || !parsed->contains("libraryRow") ||
            !(*parsed)["libraryRow"].is_object())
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
        const QString oldPath = row.contains("file_path") && row["file_path"].is_string() ? jsonText(row, "file_path")
                                                                                          : canonical;
        std::optional<QString> display;
        if (row.contains("display_path") && row["display_path"].is_string())
            display = jsonText(row, "display_path");
        row["file_path"] = toJsonString(canonical);
        row["file_name"] = toJsonString(QFileInfo(canonical).fileName());
        if (display) {
            const std::optional<QString> followed = displayPathAfterMove(display, oldPath, canonical);
            row["display_path"] = followed ? Json(toJsonString(*followed)) : Json(nullptr);
        }
        std::function<QCoro::Task<bool>(db::AppDatabase&)> body = [table, row](db::AppDatabase& tx) -> QCoro::Task<bool> {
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
