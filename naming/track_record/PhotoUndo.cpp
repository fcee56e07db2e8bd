// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/PhotoUndo.h"

#include "core/fs/LeasedMove.h"
#include "core/fs/OperationId.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/TrackRecordQueries.h"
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

void stepReached(const UndoStepHook& step, const QString& name)
{
    if (step)
        step(name);
}

struct ShrinkOnDisk {
    std::optional<QString> message;
    qint64 restoredSize = 0;
    QString noteId;
};

ShrinkOnDisk shrinkOnDisk(const QString& original, const QString& smaller, const QString& trashPath,
                          const QStringList& roots, std::optional<qint64> itemId, PathLockRegistry* locks,
                          MoveJournal* journal, ConversionUndoNote note, const UndoStepHook& step)
{
    ShrinkOnDisk out;
    const bool smallerThere = QFileInfo(smaller).isFile();
    const QString planned = smallerThere ? plannedTrashPath(smaller, roots) : QString();
    if (smallerThere)
        note.clearing = {{lexicalCanonicalPath(smaller), planned}};
    try {
        out.noteId = noteConversionUndo(journal, note);
    } catch (const std::exception& error) {
        logLine(kLog, trashPath + QStringLiteral(": ") + errorText(error));
        out.message = QStringLiteral("The original could not be put back.");
        return out;
    }
    stepReached(step, QStringLiteral("noted"));
    const auto dropNote = [&] {
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
    };
    std::optional<QString> smallerTrashed;
    if (smallerThere) {
        try {
            smallerTrashed = moveIntoTrashAt(smaller, planned, itemId);
        } catch (const std::exception& error) {
            logLine(kLog, smaller + QStringLiteral(": ") + errorText(error));
            dropNote();
            out.message = QStringLiteral("The smaller copy could not be moved to the trash, so nothing was changed.");
            return out;
        }
        stepReached(step, QStringLiteral("cleared"));
    }
    const auto rollBack = [&] {
        dropNote();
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
    stepReached(step, QStringLiteral("moved"));
    deleteQuietly(trashPath + QStringLiteral(".meta.json"));
    out.restoredSize = QFileInfo(original).size();
    return out;
}

QCoro::Task<std::optional<qint64>> findHomeRow(db::AppDatabase& database, QString path, std::optional<qint64> itemId)
{
    try {
        const QStringList candidates{path, lexicalCanonicalPath(path)};
        for (const QString& candidate : candidates) {
            const std::optional<qint64> found = co_await db::homeItemIdAtPath(database, candidate);
            if (found)
                co_return found;
        }
        if (itemId) {
            const bool there = co_await db::homeItemExists(database, *itemId);
            if (there)
                co_return itemId;
        }
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> shrinkRecords(db::AppDatabase& database, QString smaller, QString original, std::optional<qint64> itemId,
                            qint64 size)
{
    const std::optional<qint64> row = co_await findHomeRow(database, smaller, itemId);
    if (row) {
        const std::optional<QSize> noPictureSize;
        co_await updatePhotoLibraryRow(database, *row, original, size, noPictureSize);
    }
}

QCoro::Task<std::optional<QString>> undoShrink(db::AppDatabase& database, PathAccessGuard* guard,
                                               PreferencesAccess& preferences, TrackRecordEntry entry, Json details,
                                               QStringList roots, PathLockRegistry* locks, MoveJournal* journal,
                                               UndoStepHook step, QString* noteId)
{
    const QString trashPath =
        details.contains("trashPath") && details["trashPath"].is_string() ? jsonText(details, "trashPath") : QString();
    if (trashPath.isEmpty())
        co_return QStringLiteral("This entry did not record where the original went.");
    const std::optional<qint64> itemId = details.contains("itemId") && details["itemId"].is_number_integer()
                                             ? std::optional<qint64>(details["itemId"].get<qint64>())
                                             : std::nullopt;
    std::function<bool()> inTrash = [trashPath] { return QFileInfo(trashPath).isFile(); };
    const bool present = co_await runInPool(std::move(inTrash));
    if (!present)
        co_return QStringLiteral("The original is no longer in the trash. The trash keeps files for ") +
            QString::number(trashRetentionDays(preferences)) + QStringLiteral(" days.");
    const QString original = entry.sourcePath;
    const QString smaller = entry.targetPath;
    if (!guard || guard->denialReason(original) || guard->denialReason(smaller))
        co_return QStringLiteral("This folder is no longer part of the library.");
    ConversionUndoNote note;
    note.undo = QStringLiteral("photo-shrink");
    note.from = trashPath;
    note.to = original;
    note.entries = {entry.id};
    note.extra["smaller"] = toJsonString(smaller);
    if (itemId)
        note.extra["itemId"] = *itemId;
    std::function<ShrinkOnDisk()> disk = [original, smaller, trashPath, roots, itemId, locks, journal, note, step] {
        return shrinkOnDisk(original, smaller, trashPath, roots, itemId, locks, journal, note, step);
    };
    const ShrinkOnDisk done = co_await runInPool(std::move(disk));
    if (done.message)
        co_return done.message;
    co_await shrinkRecords(database, smaller, original, itemId, done.restoredSize);
    stepReached(step, QStringLiteral("rows"));
    *noteId = done.noteId;
    co_return std::nullopt;
}

struct ConvertOnDisk {
    std::optional<QString> message;
    QString noteId;
};

ConvertOnDisk convertOnDisk(const QStringList& copies, const QString& target, bool listed, const QStringList& roots,
                            MoveJournal* journal, ConversionUndoNote note, const UndoStepHook& step)
{
    ConvertOnDisk out;
    // Each copy's place in the trash is chosen before anything moves, so
    // that the note names them all; the last one puts the change back.
    QList<QPair<QString, QString>> moves;
    QSet<QString> taken;
    for (const QString& copy : copies) {
        if (!QFileInfo(copy).isFile())
            continue;
        QString planned = plannedTrashPath(copy, roots);
        if (taken.contains(planned))
            planned = QFileInfo(planned).path() + u'/' + newOperationId() + u'_' + QFileInfo(copy).fileName();
        taken.insert(planned);
        moves.push_back({lexicalCanonicalPath(copy), planned});
    }
    if (moves.isEmpty()) {
        out.message = QStringLiteral("The converted copy is no longer there.");
        return out;
    }
    note.from = moves.back().first;
    note.to = moves.back().second;
    note.clearing = moves.mid(0, moves.size() - 1);
    try {
        out.noteId = noteConversionUndo(journal, note);
    } catch (const std::exception& error) {
        logLine(kLog, note.from + QStringLiteral(": ") + errorText(error));
        out.message = QStringLiteral("The converted copy could not be moved to the trash.");
        return out;
    }
    stepReached(step, QStringLiteral("noted"));
    QList<QPair<QString, QString>> done;
    for (const auto& [copy, planned] : std::as_const(moves)) {
        try {
            if (moveIntoTrashAt(copy, planned))
                done.push_back({copy, planned});
        } catch (const std::exception& error) {
            logLine(kLog, copy + QStringLiteral(": ") + errorText(error));
            // None or all: the copies already moved go back.
            putBackClearingMoves(done);
            if (journal)
                journal->finish(std::exchange(out.noteId, QString()));
            out.message = QStringLiteral("The converted copy could not be moved to the trash.");
            return out;
        }
        stepReached(step, copy == moves.back().first ? QStringLiteral("moved") : QStringLiteral("cleared"));
    }
    if (done.isEmpty()) {
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
        out.message = QStringLiteral("The converted copy is no longer there.");
        return out;
    }
    if (listed && QFileInfo(target).isDir())
        QDir().rmdir(target);  // only when now empty
    return out;
}

}  // namespace photo_undo

QCoro::Task<> updatePhotoLibraryRow(db::AppDatabase& database, qint64 rowId, QString newPath, qint64 size,
                                    std::optional<QSize> pictureSize)
{
    try {
        const db::QueryResult r = co_await db::homeItemPathAndResolution(database, rowId);
        if (r.rows.empty())
            co_return;
        const QString oldPath = r.rows[0][0].text();
        QStringList sets{QStringLiteral("file_size")};
        db::Values args = sqlArgs(db::Value(size));
        const QString path = lexicalCanonicalPath(newPath);
        if (path != oldPath) {
            const std::optional<QString> display =
                r.rows[0][1].isNull() ? std::nullopt : std::optional<QString>(r.rows[0][1].text());
            const std::optional<QString> followed = displayPathAfterMove(display, oldPath, path);
            const QString suffix = QFileInfo(path).suffix().toLower();
            sets += {QStringLiteral("display_path"), QStringLiteral("file_path"), QStringLiteral("file_name"),
                     QStringLiteral("extension")};
            args.push_back(followed ? db::Value(*followed) : db::Value(nullptr));
            args.push_back(db::Value(path));
            args.push_back(db::Value(QFileInfo(path).fileName()));
            args.push_back(db::Value(suffix.isEmpty() ? QString() : u'.' + suffix));
        }
        static const QRegularExpression dimensions(QStringLiteral("^\\d+\\s*[x×]\\s*\\d+$"));
        if (pictureSize && !r.rows[0][2].isNull() && dimensions.match(r.rows[0][2].text()).hasMatch()) {
            sets.push_back(QStringLiteral("resolution"));
            args.push_back(
                db::Value(QString::number(pictureSize->width()) + u'x' + QString::number(pictureSize->height())));
        }
        co_await db::setHomeItemColumns(database, rowId, sets, args);
    } catch (const std::exception& error) {
        logLine(photo_undo::kLog, QStringLiteral("library row update failed: ") + errorText(error));
    }
}

QCoro::Task<> finishInterruptedPhotoUndo(db::AppDatabase& database, ConversionUndoNote note)
{
    using namespace photo_undo;
    const bool shrink = note.undo == QStringLiteral("photo-shrink");
    // What the crash may have left undone on disk: the sidecars of the
    // copies moved to the trash, the trashed original's sidecar, the emptied
    // folder of the converted copies.
    std::function<qint64()> tidy = [note, shrink] {
        QList<QPair<QString, QString>> trashed = note.clearing;
        if (!shrink)
            trashed.push_back({note.from, note.to});
        for (const auto& [from, to] : std::as_const(trashed))
            if (pathExists(to) && !QFileInfo(to + QStringLiteral(".meta.json")).isFile())
                writeTrashSidecar(to, from, std::nullopt, QDateTime::currentDateTime());
        if (!shrink) {
            const QString folder = jsonText(note.extra, "listedFolder");
            if (!folder.isEmpty() && QFileInfo(folder).isDir())
                QDir().rmdir(folder);
            return qint64(0);
        }
        deleteQuietly(note.from + QStringLiteral(".meta.json"));
        return QFileInfo(note.to).size();
    };
    const qint64 size = co_await runInPool(std::move(tidy));
    if (!shrink)
        co_return;
    const std::optional<qint64> itemId = note.extra.contains("itemId") && note.extra["itemId"].is_number_integer()
                                             ? std::optional<qint64>(note.extra["itemId"].get<qint64>())
                                             : std::nullopt;
    co_await shrinkRecords(database, jsonText(note.extra, "smaller"), note.to, itemId, size);
}

QCoro::Task<std::optional<QString>> undoPhotoConvert(db::AppDatabase& database, PathAccessGuard* guard,
                                                     PreferencesAccess& preferences, TrackRecordEntry entry,
                                                     PathLockRegistry* locks, MoveJournal* journal, UndoStepHook step)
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
    QString noteId;
    if (entry.changeType == change_type::photoShrink) {
        answer =
            co_await undoShrink(database, guard, preferences, entry, details, roots, locks, journal, step, &noteId);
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
        ConversionUndoNote note;
        note.undo = QStringLiteral("photo-convert");
        note.entries = {entry.id};
        if (listed)
            note.extra["listedFolder"] = toJsonString(target);
        std::function<ConvertOnDisk()> disk = [copies, target, listed, trashRoots, journal, note, step] {
            return convertOnDisk(copies, target, listed, trashRoots, journal, note, step);
        };
        const ConvertOnDisk done = co_await runInPool(std::move(disk));
        answer = done.message;
        noteId = done.noteId;
    } else {
        answer = QStringLiteral("This is not a photo conversion.");
    }
    if (answer)
        co_return answer;
    entry.revertedAt = QDateTime::currentDateTime();
    co_await database.upsertTrackRecordEntry(entry);
    if (step)
        step(QStringLiteral("marked"));
    if (journal)
        journal->finish(noteId);
    co_return std::nullopt;
}

}  // namespace pel
