// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/PhotoUndo.h"

#include "core/fs/LeasedMove.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/PoolRun.h"
#include "library/scan/ScanSupport.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/SubtitleUndo.h"
#include "naming/track_record/TrashCalls.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace pel {

namespace photo_undo {

const QString kLog = QStringLiteral("PhotoConvertService");

void deleteQuietly(const QString& path)
{
    if (QFileInfo(path).isFile())
        removeFile(path);
}

// Renames the trashed original back, never over another file.
FsResult renameBack(const QString& from, const QString& to, PathLockRegistry* locks)
{
    std::optional<PathLease> lease;
    if (locks) {
        lease = locks->tryAcquire(to);
        if (!lease)
            return FsResult{EBUSY};
    }
    if (const FsResult made = makeFolders(QFileInfo(to).path()); !made.ok())
        return made;
    return renameNoReplace(from, to);
}

struct ShrinkOnDisk {
    std::optional<QString> message;
    qint64 restoredSize = 0;
};

ShrinkOnDisk shrinkOnDisk(const QString& original, const QString& smaller, const QString& trashPath,
                          const QStringList& roots, std::optional<qint64> itemId, PathLockRegistry* locks)
{
    ShrinkOnDisk out;
    std::optional<QString> smallerTrashed;
    if (QFileInfo(smaller).isFile()) {
        try {
            smallerTrashed = moveIntoTrashFolder(smaller, roots, itemId);
        } catch (const std::exception& error) {
            logLine(kLog, smaller + QStringLiteral(": ") + errorText(error));
            out.message = QStringLiteral("The smaller copy could not be moved to the trash, so nothing was changed.");
            return out;
        }
    }
    const auto rollBack = [&] {
        if (smallerTrashed && renameNoReplace(*smallerTrashed, smaller).ok())
            deleteQuietly(*smallerTrashed + QStringLiteral(".meta.json"));
    };
    if (pathExists(original)) {
        rollBack();
        out.message = QStringLiteral("Another file is now called \"") + QFileInfo(original).fileName() +
                      QStringLiteral("\", so the original was not put back.");
        return out;
    }
    rememberRestoredPath(original);
    if (const FsResult renamed = renameBack(trashPath, original, locks); !renamed.ok()) {
        logLine(kLog, trashPath + QStringLiteral(": ") + renamed.message());
        rollBack();
        out.message = QStringLiteral("The original could not be put back.");
        return out;
    }
    deleteQuietly(trashPath + QStringLiteral(".meta.json"));
    out.restoredSize = QFileInfo(original).size();
    return out;
}

QCoro::Task<std::optional<qint64>> findHomeRow(db::AppDatabase& database, QString path, std::optional<qint64> itemId)
{
    try {
        const QStringList candidates{path, lexicalCanonicalPath(path)};
        for (const QString& candidate : candidates) {
            const db::QueryResult r = co_await database.select(
                QStringLiteral("SELECT id FROM library_media_items WHERE file_path = ? LIMIT 1"),
                sqlArgs(db::Value(candidate)));
            if (!r.rows.empty())
                co_return r.rows[0][0].integer();
        }
        if (itemId) {
            const db::QueryResult r = co_await database.select(
                QStringLiteral("SELECT id FROM library_media_items WHERE id = ?"), sqlArgs(db::Value(*itemId)));
            if (!r.rows.empty())
                co_return r.rows[0][0].integer();
        }
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> undoShrink(db::AppDatabase& database, PathAccessGuard* guard,
                                               PreferencesAccess& preferences, TrackRecordEntry entry, Json details,
                                               QStringList roots, PathLockRegistry* locks)
{
    const QString trashPath = details.contains("trashPath") && details["trashPath"].is_string()
                                  ? jsonText(details, "trashPath")
                                  : QString();
    if (trashPath.isEmpty())
        co_return QStringLiteral("This entry did not record where the original went.");
    const std::optional<qint64> itemId = details.contains("itemId") && details["itemId"].is_number_integer()
                                             ? std::optional<qint64>(details["itemId"].get<qint64>())
                                             : std::nullopt;
    std::function<bool()> inTrash = [trashPath] { return QFileInfo(trashPath).isFile(); };
    const bool present = co_await db::runInPool(std::move(inTrash));
    if (!present)
        co_return QStringLiteral("The original is no longer in the trash. The trash keeps files for ") +
            QString::number(trashRetentionDays(preferences)) + QStringLiteral(" days.");
    const QString original = entry.sourcePath;
    const QString smaller = entry.targetPath;
    if (!guard || guard->denialReason(original) || guard->denialReason(smaller))
        co_return QStringLiteral("This folder is no longer part of the library.");
    std::function<ShrinkOnDisk()> disk = [original, smaller, trashPath, roots, itemId, locks] {
        return shrinkOnDisk(original, smaller, trashPath, roots, itemId, locks);
    };
    const ShrinkOnDisk done = co_await db::runInPool(std::move(disk));
    if (done.message)
        co_return done.message;
    const std::optional<qint64> row = co_await findHomeRow(database, smaller, itemId);
    if (row) {
        const std::optional<QSize> noPictureSize;
        co_await updatePhotoLibraryRow(database, *row, original, done.restoredSize, noPictureSize);
    }
    co_return std::nullopt;
}

std::optional<QString> convertOnDisk(const QStringList& copies, const QString& target, bool listed,
                                     const QStringList& roots)
{
    int moved = 0;
    for (const QString& copy : copies) {
        if (!QFileInfo(copy).isFile())
            continue;
        try {
            if (moveIntoTrashFolder(copy, roots))
                ++moved;
        } catch (const std::exception& error) {
            logLine(kLog, copy + QStringLiteral(": ") + errorText(error));
            return QStringLiteral("The converted copy could not be moved to the trash.");
        }
    }
    if (moved == 0)
        return QStringLiteral("The converted copy is no longer there.");
    if (listed && QFileInfo(target).isDir())
        QDir().rmdir(target);  // only when now empty
    return std::nullopt;
}

}  // namespace photo_undo

QCoro::Task<> updatePhotoLibraryRow(db::AppDatabase& database, qint64 rowId, QString newPath, qint64 size,
                                    std::optional<QSize> pictureSize)
{
    try {
        const db::QueryResult r = co_await database.select(
            QStringLiteral("SELECT file_path, display_path, resolution FROM library_media_items WHERE id = ?"),
            sqlArgs(db::Value(rowId)));
        if (r.rows.empty())
            co_return;
        const QString oldPath = r.rows[0][0].text();
        QStringList sets{QStringLiteral("file_size = ?")};
        db::Values args = sqlArgs(db::Value(size));
        const QString path = lexicalCanonicalPath(newPath);
        if (path != oldPath) {
            const std::optional<QString> display =
                r.rows[0][1].isNull() ? std::nullopt : std::optional<QString>(r.rows[0][1].text());
            const std::optional<QString> followed = displayPathAfterMove(display, oldPath, path);
            const QString suffix = QFileInfo(path).suffix().toLower();
            sets += {QStringLiteral("display_path = ?"), QStringLiteral("file_path = ?"),
                     QStringLiteral("file_name = ?"), QStringLiteral("extension = ?")};
            args.push_back(followed ? db::Value(*followed) : db::Value(nullptr));
            args.push_back(db::Value(path));
            args.push_back(db::Value(QFileInfo(path).fileName()));
            args.push_back(db::Value(suffix.isEmpty() ? QString() : u'.' + suffix));
        }
        static const QRegularExpression dimensions(QStringLiteral("^\\d+\\s*[x×]\\s*\\d+$"));
        if (pictureSize && !r.rows[0][2].isNull() && dimensions.match(r.rows[0][2].text()).hasMatch()) {
            sets.push_back(QStringLiteral("resolution = ?"));
            args.push_back(db::Value(QString::number(pictureSize->width()) + u'x' +
                                     QString::number(pictureSize->height())));
        }
        args.push_back(db::Value(rowId));
        co_await database.execute(QStringLiteral("UPDATE library_media_items SET ") + sets.join(QStringLiteral(", ")) +
                                      QStringLiteral(" WHERE id = ?"),
                                  args, db::TableUpdate{QStringLiteral("library_media_items"), db::UpdateKind::Update});
    } catch (const std::exception& error) {
        logLine(photo_undo::kLog, QStringLiteral("library row update failed: ") + errorText(error));
    }
}

QCoro::Task<std::optional<QString>> undoPhotoConvert(db::AppDatabase& database, PathAccessGuard* guard,
                                                     PreferencesAccess& preferences, TrackRecordEntry entry,
                                                     PathLockRegistry* locks)
{
    using namespace photo_undo;
    if (entry.revertedAt)
        co_return QStringLiteral("This change was already undone.");
    const std::optional<Json> parsed = parseJson(entry.details.value_or(QStringLiteral("{}")));
    if (!parsed)
        co_return QStringLiteral("This entry cannot be read.");
    const Json details = parsed->is_object() ? *parsed : Json::object();
    const QList<db::LibraryRoot> rootRows = co_await database.allLibraryRoots();
    QStringList roots;
    for (const db::LibraryRoot& r : rootRows)
        roots.push_back(r.path);
    std::optional<QString> answer;
    if (entry.changeType == change_type::photoShrink) {
        answer = co_await undoShrink(database, guard, preferences, entry, details, roots, locks);
    } else if (entry.changeType == change_type::photoConvert) {
        const bool listed = details.contains("files") && details["files"].is_array();
        QStringList copies;
        if (listed) {
            for (const Json& f : details["files"])
                if (f.is_string())
                    copies.push_back(fromJsonString(f.get<std::string>()));
        } else {
            copies.push_back(entry.targetPath);
        }
        // Only files inside the library are moved, whatever the entry lists.
        for (const QString& path : copies + QStringList{entry.targetPath})
            if (!guard || guard->denialReason(path))
                throw UndoRefusal(QStringLiteral("Path outside sandbox: ") + entry.originalFileName);
        const QString target = lexicalCanonicalPath(entry.targetPath);
        bool held = false;
        for (const QString& root : roots)
            held = held || target.startsWith(lexicalCanonicalPath(root) + u'/');
        const QStringList trashRoots = listed && !held ? QStringList{QFileInfo(target).path()} : roots;
        std::function<std::optional<QString>()> disk = [copies, target, listed, trashRoots] {
            return convertOnDisk(copies, target, listed, trashRoots);
        };
        answer = co_await db::runInPool(std::move(disk));
    } else {
        answer = QStringLiteral("This is not a photo conversion.");
    }
    if (answer)
        co_return answer;
    entry.revertedAt = QDateTime::currentDateTime();
    co_await database.upsertTrackRecordEntry(entry);
    co_return std::nullopt;
}

}  // namespace pel
