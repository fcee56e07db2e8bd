// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/SubtitleUndo.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/TrackRecordQueries.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace pel {

namespace subtitle_undo {

QCoro::Task<std::optional<TrackRecordEntry>> entryById(db::AppDatabase& database, qint64 id)
{
    const std::optional<TrackRecordEntry> entry = co_await db::trackRecordEntryById(database, id);
    co_return entry;
}

void refuseOutside(PathAccessGuard* guard, const QStringList& paths, const QString& orig)
{
    for (const QString& path : paths)
        if (!guard || guard->denialReason(path))
            throw UndoRefusal(QStringLiteral("Path outside sandbox: ") + orig);
}

struct Backup {
    bool present = false;
    QByteArray bytes;
};

const QString kRewriteUndo = QStringLiteral("subtitle-rewrite");
const QString kRescueUndo = QStringLiteral("subtitle-rescue");

// The hidden names beside a subtitle that its undo works through: the
// backup's bytes on their way in, and the file being replaced or removed,
// kept until its entry is marked.
QString hiddenBeside(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + suffix;
}

QString restoringPath(const QString& subtitle)
{
    return hiddenBeside(subtitle, QStringLiteral(".pel-restore"));
}

QString setAsidePath(const QString& subtitle)
{
    return hiddenBeside(subtitle, QStringLiteral(".pel-undone"));
}

void stepReached(const UndoStepHook& step, const QString& name)
{
    if (step)
        step(name);
}

void removeIfFile(const QString& path)
{
    if (QFileInfo(path).isFile())
        removeFile(path);
}

void syncFolderOf(const QString& path)
{
    syncDirectory(QFileInfo(path).path());
}

struct SubtitleDiskOutcome {
    std::optional<QString> error;
    QString noteId;  // to drop once the entries are marked
};

// Notes the undo unless one of its hidden names is taken (left by something
// that was not this undo: recovery clears its own).
SubtitleDiskOutcome noteOrFail(MoveJournal* journal, const ConversionUndoNote& note, const QStringList& hidden)
{
    SubtitleDiskOutcome out;
    for (const QString& path : hidden)
        if (pathExists(path)) {
            out.error = QStringLiteral("a file is in the way: ") + path;
            return out;
        }
    try {
        out.noteId = noteConversionUndo(journal, note);
    } catch (const std::exception& error) {
        out.error = errorText(error);
    }
    return out;
}

// Puts the backup's bytes in place of the subtitle: written beside it under a
// hidden name, the subtitle set aside, then the new file renamed into place,
// never over another file. Blocking.
SubtitleDiskOutcome restoreOnDisk(QString target, QByteArray bytes, MoveJournal* journal, ConversionUndoNote note,
                                  UndoStepHook step)
{
    const QString restoring = note.from;
    const QString aside = setAsidePath(target);
    if (pathExists(target))
        note.clearing = {{target, aside}};
    SubtitleDiskOutcome out = noteOrFail(journal, note, {restoring, aside});
    if (out.error)
        return out;
    stepReached(step, QStringLiteral("noted"));
    const auto giveUp = [&](const QString& error, bool keepNote = false) {
        removeIfFile(restoring);
        if (journal && !keepNote)
            journal->finish(out.noteId);
        out.noteId.clear();
        out.error = error;
    };
    if (const FsResult written = writeNewFileSynced(restoring, bytes); !written.ok()) {
        giveUp(written.message());
        return out;
    }
    stepReached(step, QStringLiteral("written"));
    if (!note.clearing.isEmpty()) {
        if (const FsResult cleared = renameNoReplace(target, aside); !cleared.ok()) {
            giveUp(cleared.message());
            return out;
        }
        stepReached(step, QStringLiteral("cleared"));
    }
    if (const FsResult moved = renameNoReplace(restoring, target); !moved.ok()) {
        // The subtitle goes back; should even that fail, the note stays so
        // that the next start puts it back.
        const bool back = note.clearing.isEmpty() || renameNoReplace(aside, target).ok();
        giveUp(moved.message(), !back);
        return out;
    }
    syncFolderOf(target);
    stepReached(step, QStringLiteral("moved"));
    return out;
}

// Takes the rescued subtitle away under a hidden name, deleted once its
// entry is marked. Blocking; nothing when the subtitle is gone.
std::optional<SubtitleDiskOutcome> setAsideOnDisk(const ConversionUndoNote& note, MoveJournal* journal,
                                                  UndoStepHook step)
{
    if (!QFileInfo(note.from).isFile())
        return std::nullopt;
    SubtitleDiskOutcome out = noteOrFail(journal, note, {note.to});
    if (out.error)
        return out;
    stepReached(step, QStringLiteral("noted"));
    if (const FsResult moved = renameNoReplace(note.from, note.to); !moved.ok()) {
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
        out.error = moved.message();
        return out;
    }
    syncFolderOf(note.from);
    stepReached(step, QStringLiteral("moved"));
    return out;
}

// The entries are marked: the set-aside file and the note can go.
QCoro::Task<> dropSetAside(QString aside, MoveJournal* journal, QString noteId)
{
    std::function<bool()> drop = [aside, journal, noteId] {
        removeIfFile(aside);
        if (journal)
            journal->finish(noteId);
        return true;
    };
    co_await runInPool(std::move(drop));
}

// The restored backup predates the later rewrites of the file as well.
QCoro::Task<> markRewritesUndone(db::AppDatabase& database, qint64 entryId, QString target)
{
    const qint64 now = db::dateTimeToStoredSeconds(QDateTime::currentDateTime());
    co_await db::markSubtitleRewritesUndone(database, entryId, target, now);
}

}  // namespace subtitle_undo

QCoro::Task<bool> undoSubtitleRewrite(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId,
                                      MoveJournal* journal, UndoStepHook step)
{
    using namespace subtitle_undo;
    const std::optional<TrackRecordEntry> entry = co_await entryById(database, entryId);
    if (!entry || entry->revertedAt ||
        (entry->changeType != change_type::subtitleOffset && entry->changeType != change_type::subtitleReplace))
        co_return false;
    const std::optional<Json> parsed = parseJson(entry->details.value_or(QStringLiteral("{}")));
    if (!parsed || !parsed->is_object())
        co_return false;
    const Json details = *parsed;
    if (!details.contains("backupPath") || !details["backupPath"].is_string())
        co_return false;
    const QString backupPath = jsonText(details, "backupPath");
    const QString target = entry->targetPath;
    refuseOutside(guard, {backupPath, target}, entry->originalFileName);
    std::function<Backup()> read = [backupPath] {
        Backup out;
        QFile file(backupPath);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return out;
        out.present = true;
        out.bytes = file.readAll();
        return out;
    };
    const Backup backup = co_await runInPool(std::move(read));
    if (!backup.present)
        co_return false;
    const bool sizeDiffers = details.contains("backupSize") && details["backupSize"].is_number_integer() &&
                             details["backupSize"].get<qint64>() != backup.bytes.size();
    const bool digestDiffers =
        details.contains("backupSha256") && details["backupSha256"].is_string() &&
        jsonText(details, "backupSha256") !=
            QString::fromLatin1(QCryptographicHash::hash(backup.bytes, QCryptographicHash::Sha256).toHex());
    if (sizeDiffers || digestDiffers)
        throw SubtitleBackupChangedError(QStringLiteral("its backup, ") + QFileInfo(backupPath).fileName() +
                                         QStringLiteral(", has changed since PEL made it, so it was not restored. "
                                                        "The subtitle is as it is now."));
    ConversionUndoNote note;
    note.undo = kRewriteUndo;
    note.from = restoringPath(target);
    note.to = target;
    note.entries = {entryId};
    note.extra["entry"] = entryId;
    note.extra["target"] = toJsonString(target);
    // Whole or not at all: a crash leaves the subtitle as it was, or restored
    // with its entries marked at the next start.
    std::function<SubtitleDiskOutcome()> disk = [target, bytes = backup.bytes, journal, note, step] {
        return restoreOnDisk(target, bytes, journal, note, step);
    };
    const SubtitleDiskOutcome outcome = co_await runInPool(std::move(disk));
    if (outcome.error) {
        logLine(QStringLiteral("SubtitleTrackRecordService"),
                QStringLiteral("undo failed for ") + QString::number(entryId) + QStringLiteral(": ") + *outcome.error);
        co_return false;
    }
    co_await markRewritesUndone(database, entryId, target);
    stepReached(step, QStringLiteral("marked"));
    co_await dropSetAside(setAsidePath(target), journal, outcome.noteId);
    co_return true;
}

QCoro::Task<bool> undoSubtitleRescue(db::AppDatabase& database, PathAccessGuard* guard, qint64 entryId,
                                     MoveJournal* journal, UndoStepHook step)
{
    using namespace subtitle_undo;
    std::optional<TrackRecordEntry> entry = co_await entryById(database, entryId);
    if (!entry || entry->revertedAt || entry->changeType != change_type::subtitleRescue)
        co_return false;
    const QString target = entry->targetPath;
    refuseOutside(guard, {target}, entry->newFileName);
    ConversionUndoNote note;
    note.undo = kRescueUndo;
    note.from = target;
    note.to = setAsidePath(target);
    note.entries = {entryId};
    std::function<std::optional<SubtitleDiskOutcome>()> disk = [note, journal, step] {
        return setAsideOnDisk(note, journal, step);
    };
    const std::optional<SubtitleDiskOutcome> outcome = co_await runInPool(std::move(disk));
    if (!outcome)
        co_return false;
    if (outcome->error) {
        logLine(QStringLiteral("SubtitleRescueService"),
                QStringLiteral("undo failed for ") + QString::number(entryId) + QStringLiteral(": ") + *outcome->error);
        co_return false;
    }
    entry->revertedAt = QDateTime::currentDateTime();
    co_await database.upsertTrackRecordEntry(*entry);
    stepReached(step, QStringLiteral("marked"));
    co_await dropSetAside(note.to, journal, outcome->noteId);
    co_return true;
}

bool isSubtitleUndoNote(const ConversionUndoNote& note)
{
    return note.undo == subtitle_undo::kRewriteUndo || note.undo == subtitle_undo::kRescueUndo;
}

QCoro::Task<> finishInterruptedSubtitleUndo(db::AppDatabase& database, ConversionUndoNote note, MoveOutcome outcome)
{
    using namespace subtitle_undo;
    if (note.undo == kRescueUndo) {
        // Set aside means taken away: the entry follows, and the hidden file
        // goes. Otherwise the subtitle never left, or its entry was marked.
        if (outcome == MoveOutcome::moved) {
            co_await markEntriesUndone(database, note.entries);
            co_await dropSetAside(note.to, nullptr, {});
        }
        co_return;
    }
    // The restored file counts as arrived only while the subtitle it replaced
    // is still set aside: before that step the subtitle itself is at the
    // target, and after it the entries were already marked.
    std::function<bool()> settle = [note, outcome] {
        const bool arrived =
            outcome == MoveOutcome::moved && (note.clearing.isEmpty() || pathExists(note.clearing.front().second));
        if (!arrived) {
            putBackClearingMoves(note.clearing);
            removeIfFile(note.from);
        }
        return arrived;
    };
    if (!co_await runInPool(std::move(settle)))
        co_return;
    const std::optional<qint64> entryId =
        note.extra.contains("entry") ? jsonInteger(note.extra["entry"]) : std::nullopt;
    if (entryId)
        co_await markRewritesUndone(database, *entryId, jsonText(note.extra, "target", note.to));
    else
        co_await markEntriesUndone(database, note.entries);
    co_await dropSetAside(setAsidePath(note.to), nullptr, {});
}

}  // namespace pel
