// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/TranscodeUndo.h"

#include "core/fs/LeasedMove.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryEditQueries.h"
#include "database/queries/TrackRecordQueries.h"
#include "library/scan/ScanSupport.h"
#include "naming/track_record/ConversionUndoNote.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrashCalls.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pel {

namespace transcode_undo {

const QString kLog = QStringLiteral("TranscodeUndoService");

QString quote(const QString& text)
{
    return u'"' + text + u'"';
}

QString changeTypeOf(const QString& keptIn)
{
    if (keptIn == QStringLiteral("archive"))
        return change_type::transcodeArchiveOriginal;
    if (keptIn == QStringLiteral("trash"))
        return change_type::trash;
    if (keptIn == QStringLiteral("deleted"))
        return change_type::transcodeDeleteOriginal;
    return {};
}

Json detailsMap(const TrackRecordEntry& entry)
{
    const std::optional<Json> parsed = parseJson(entry.details.value_or(QStringLiteral("{}")));
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

std::optional<TrackRecordEntry> findLinkedOriginalEntry(const TrackRecordEntry& entry,
                                                        const QList<TrackRecordEntry>& all,
                                                        const std::function<bool(const TrackRecordEntry&)>& test)
{
    const TrackRecordEntry* best = nullptr;
    for (const TrackRecordEntry& c : all) {
        if (c.id >= entry.id || c.revertedAt || c.source != entry.source || !samePath(c.sourcePath, entry.sourcePath))
            continue;
        if (!test(c))
            continue;
        if (!best || c.id > best->id)
            best = &c;
    }
    return best ? std::optional<TrackRecordEntry>(*best) : std::nullopt;
}

bool hasLaterConversion(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all)
{
    return std::any_of(all.begin(), all.end(), [&entry](const TrackRecordEntry& e) {
        return e.changeType == change_type::transcodeReplace && !e.revertedAt && e.id > entry.id &&
               samePath(e.sourcePath, entry.targetPath);
    });
}

QString keptOutside(const QString& kept, const QString& original)
{
    return QStringLiteral("The original is kept at ") + quote(kept) +
           QStringLiteral(
               ", outside the folders PEL may change, so nothing was changed. To undo this by hand, move "
               "it back to ") +
           quote(QFileInfo(original).path()) + QStringLiteral(" in place of the converted file.");
}

const QString kOutsideLibrary = QStringLiteral("This folder is no longer part of the library, so nothing was changed.");

bool refused(PathAccessGuard* guard, const QString& path)
{
    return !guard || guard->denialReason(path).has_value();
}

void deleteFileQuietly(const QString& path)
{
    if (QFileInfo(path).isFile())
        removeFile(path);
}

void removeEmptyOriginalsFolder(const QString& keptPath)
{
    const QString folder = QFileInfo(keptPath).path();
    if (QFileInfo(folder).fileName() != QStringLiteral("_originals"))
        return;
    QDir().rmdir(folder);  // only succeeds when empty
}

// Moves the kept original back without ever replacing what is at `to`, under
// the target's lease, copying (synced, size checked) across volumes. The
// undo's own note covers the move.
void moveFileBack(const QString& from, const QString& to, PathLockRegistry& locks)
{
    rememberRestoredPath(to);
    moveFileUnderLease(locks, from, to);
}

void stepReached(const UndoStepHook& step, const QString& name)
{
    if (step)
        step(name);
}

// Notes the undo's moves; a note that cannot be written stops the undo
// before anything moved.
std::optional<QString> noteOrRefuse(MoveJournal* journal, const ConversionUndoNote& note, QString* id)
{
    try {
        *id = noteConversionUndo(journal, note);
    } catch (const std::exception& error) {
        logLine(kLog, note.from + QStringLiteral(": ") + errorText(error));
        return QStringLiteral("The original could not be put back, so nothing was changed.");
    }
    return std::nullopt;
}

struct TranscodeDiskOutcome {
    std::optional<QString> message;
    bool keptGone = false;
    QString noteId;  // to drop once the records are written
};

// What a replaced original's undo records, for its finisher.
Json replaceExtra(const QString& converted, const QString& kept, const QString& keptIn, std::optional<qint64> linkedId)
{
    Json extra = Json::object();
    extra["converted"] = toJsonString(converted);
    extra["kept"] = toJsonString(kept);
    extra["keptIn"] = toJsonString(keptIn);
    if (linkedId)
        extra["linkedId"] = *linkedId;
    return extra;
}

// The disk part of putting a replaced original back; blocking.
TranscodeDiskOutcome replaceOnDisk(const QString& original, const QString& converted, const QString& kept,
                                   const QString& keptIn, const QStringList& roots, qint64 retention,
                                   PathLockRegistry& locks, MoveJournal* journal, ConversionUndoNote note,
                                   const UndoStepHook& step)
{
    TranscodeDiskOutcome out;
    const QString gone = QStringLiteral("The converted file is no longer at ") + quote(converted) +
                         QStringLiteral(", so nothing was changed.");
    if (!pathExists(converted)) {
        out.message = gone;
        return out;
    }
    if (!pathExists(kept)) {
        out.message = keptIn == QStringLiteral("trash")
                          ? QStringLiteral("The original is no longer in the trash. The trash keeps files for ") +
                                QString::number(retention) + QStringLiteral(" days, so nothing was changed.")
                          : QStringLiteral("The original is no longer at ") + quote(kept) +
                                QStringLiteral(", so nothing was changed.");
        return out;
    }
    const QString name = QFileInfo(original).fileName();
    const QString another = QStringLiteral("Another file is now called ") + quote(name);
    if (!samePath(original, converted) && pathExists(original)) {
        out.message = another + QStringLiteral(", so nothing was changed.");
        return out;
    }
    const QString planned = plannedTrashPath(converted, roots);
    note.clearing = {{lexicalCanonicalPath(converted), planned}};
    if ((out.message = noteOrRefuse(journal, note, &out.noteId)))
        return out;
    stepReached(step, QStringLiteral("noted"));
    const auto dropNote = [&] {
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
    };
    std::optional<QString> trashed;
    try {
        trashed = moveIntoTrashAt(converted, planned);
    } catch (const std::exception& error) {
        logLine(kLog, converted + QStringLiteral(": ") + errorText(error));
        dropNote();
        out.message = QStringLiteral("The converted file could not be moved to the trash, so nothing was changed.");
        return out;
    }
    if (!trashed) {
        dropNote();
        out.message = gone;
        return out;
    }
    stepReached(step, QStringLiteral("cleared"));
    const auto rollBack = [&](const QString& prefix) {
        dropNote();
        if (!pathExists(converted) && renameNoReplace(*trashed, converted).ok()) {
            deleteFileQuietly(*trashed + QStringLiteral(".meta.json"));
            return prefix + QStringLiteral(", so nothing was changed.");
        }
        return prefix + QStringLiteral(", and the converted file could not be put back: it is in the PEL trash at ") +
               quote(*trashed) + u'.';
    };
    if (pathExists(original)) {
        out.message = rollBack(another);
        return out;
    }
    try {
        moveFileBack(kept, original, locks);
    } catch (const std::exception& error) {
        logLine(kLog, kept + QStringLiteral(": ") + errorText(error));
        out.message = rollBack(QStringLiteral("The original could not be put back"));
        return out;
    }
    stepReached(step, QStringLiteral("moved"));
    if (keptIn == QStringLiteral("trash"))
        deleteFileQuietly(kept + QStringLiteral(".meta.json"));
    removeEmptyOriginalsFolder(kept);
    out.keptGone = !pathExists(kept);
    return out;
}

TranscodeDiskOutcome archiveOnDisk(const QString& original, const QString& archived, PathLockRegistry* locks,
                                   MoveJournal* journal, const ConversionUndoNote& note, const UndoStepHook& step)
{
    TranscodeDiskOutcome out;
    if (!pathExists(archived)) {
        out.message = QStringLiteral("The original is no longer at ") + quote(archived) +
                      QStringLiteral(", so nothing was changed.");
        return out;
    }
    if (pathExists(original)) {
        out.message = QStringLiteral("Another file is now called ") + quote(QFileInfo(original).fileName()) +
                      QStringLiteral(", so nothing was changed.");
        return out;
    }
    if ((out.message = noteOrRefuse(journal, note, &out.noteId)))
        return out;
    stepReached(step, QStringLiteral("noted"));
    try {
        moveFileBack(archived, original, *locks);
    } catch (const std::exception& error) {
        logLine(kLog, archived + QStringLiteral(": ") + errorText(error));
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
        out.message = QStringLiteral("The original could not be put back, so nothing was changed.");
        return out;
    }
    stepReached(step, QStringLiteral("moved"));
    removeEmptyOriginalsFolder(archived);
    out.keptGone = !pathExists(archived);
    return out;
}

TranscodeDiskOutcome copyOnDisk(const QString& copy, const QStringList& roots, const QString& gone,
                                MoveJournal* journal, ConversionUndoNote note, const UndoStepHook& step)
{
    TranscodeDiskOutcome out;
    if (!pathExists(copy)) {
        out.message = gone;
        return out;
    }
    note.from = lexicalCanonicalPath(copy);
    note.to = plannedTrashPath(copy, roots);
    if ((out.message = noteOrRefuse(journal, note, &out.noteId))) {
        out.message = QStringLiteral("The converted copy could not be moved to the trash, so nothing was changed.");
        return out;
    }
    stepReached(step, QStringLiteral("noted"));
    try {
        if (!moveIntoTrashAt(copy, note.to))
            out.message = gone;
    } catch (const std::exception& error) {
        logLine(kLog, copy + QStringLiteral(": ") + errorText(error));
        out.message = QStringLiteral("The converted copy could not be moved to the trash, so nothing was changed.");
    }
    if (out.message) {
        if (journal)
            journal->finish(std::exchange(out.noteId, QString()));
        return out;
    }
    stepReached(step, QStringLiteral("moved"));
    return out;
}

QCoro::Task<QStringList> libraryRootPaths(db::AppDatabase& database)
{
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    QStringList paths;
    for (const db::LibraryRoot& r : roots)
        paths.push_back(r.path);
    co_return paths;
}

QCoro::Task<> removeKeptOriginalRecords(db::AppDatabase& database, std::optional<qint64> linked, QString keptPath)
{
    try {
        const db::Value linkedId = linked ? db::Value(*linked) : db::Value(nullptr);
        co_await db::deletePreservedOriginalsOf(database, linkedId, keptPath);
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("kept-original record not removed: ") + errorText(error));
    }
}

QCoro::Task<TranscodeUndoOutcome> markReverted(db::AppDatabase& database, QList<TrackRecordEntry> entries)
{
    const QDateTime now = QDateTime::currentDateTime();
    std::function<QCoro::Task<QSet<qint64>>(db::AppDatabase&)> body =
        [entries, now](db::AppDatabase& tx) -> QCoro::Task<QSet<qint64>> {
        QSet<qint64> ids;
        for (TrackRecordEntry e : entries) {
            e.revertedAt = now;
            co_await tx.upsertTrackRecordEntry(e);
            ids.insert(e.id);
        }
        co_return ids;
    };
    const QSet<qint64> ids = co_await database.transaction(std::move(body));
    co_return TranscodeUndoOutcome{std::nullopt, ids};
}

TranscodeUndoOutcome refusal(QString message)
{
    return TranscodeUndoOutcome{std::move(message), {}};
}

// The records of a replaced original put back: the kept original's rows
// when it is gone from where it was kept, and the library rows.
QCoro::Task<> replaceRecords(db::AppDatabase& database, QString converted, QString original, QString kept,
                             bool keptGone, std::optional<qint64> linkedId)
{
    if (keptGone)
        co_await removeKeptOriginalRecords(database, linkedId, kept);
    co_await updateTranscodedLibraryRows(database, converted, original);
}

QCoro::Task<> copyRecords(db::AppDatabase& database, QString copy, QString source)
{
    if (samePath(copy, source))
        co_return;
    try {
        const QString path = lexicalCanonicalPath(copy);
        const db::Table tables[]{db::tables::libraryEpisodes, db::tables::libraryMovies, db::tables::libraryMediaItems};
        for (const db::Table name : tables)
            co_await db::deleteRowsAtPath(database, name, path);
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("copy's library row not removed: ") + errorText(error));
    }
}

// The records are written and the entries marked: the note can go.
void dropNote(MoveJournal* journal, const QString& id, const UndoStepHook& step)
{
    stepReached(step, QStringLiteral("marked"));
    if (journal)
        journal->finish(id);
}

QCoro::Task<TranscodeUndoOutcome> undoReplace(TranscodeUndoContext context, TrackRecordEntry replace,
                                              QList<TrackRecordEntry> all)
{
    const QString unknown = QStringLiteral("This entry does not say where the original went, so nothing was changed.");
    const std::optional<OriginalDisposition> disposition = resolveOriginalDisposition(replace, all);
    if (!disposition)
        co_return refusal(unknown);
    if (disposition->keptIn == QStringLiteral("deleted"))
        co_return refusal(
            QStringLiteral("The original was deleted when this file was converted, so there is nothing to put back."));
    if (!disposition->keptPath)
        co_return refusal(unknown);
    if (hasLaterConversion(replace, all))
        co_return refusal(QStringLiteral(
            "This file was converted again afterwards. Undo that conversion first; nothing was changed."));
    const QString original = replace.sourcePath;
    const QString converted = replace.targetPath;
    const QString kept = *disposition->keptPath;
    if (refused(context.guard, original) || refused(context.guard, converted))
        co_return refusal(kOutsideLibrary);
    if (refused(context.guard, kept))
        co_return refusal(keptOutside(kept, original));
    const QStringList roots = co_await libraryRootPaths(*context.database);
    const qint64 retention = context.preferences ? trashRetentionDays(*context.preferences) : 30;
    PathLockRegistry* locks = context.locks;
    MoveJournal* journal = context.journal;
    const QString keptIn = disposition->keptIn;
    const std::optional<qint64> linkedId =
        disposition->linkedEntry ? std::optional<qint64>(disposition->linkedEntry->id) : std::nullopt;
    ConversionUndoNote note;
    note.undo = QStringLiteral("transcode-replace");
    note.from = kept;
    note.to = original;
    note.entries = {replace.id};
    if (linkedId)
        note.entries.push_back(*linkedId);
    note.extra = replaceExtra(converted, kept, keptIn, linkedId);
    const UndoStepHook step = context.step;
    std::function<TranscodeDiskOutcome()> disk = [original, converted, kept, keptIn, roots, retention, locks, journal,
                                                  note, step] {
        return replaceOnDisk(original, converted, kept, keptIn, roots, retention, *locks, journal, note, step);
    };
    const TranscodeDiskOutcome outcome = co_await runInPool(std::move(disk));
    if (outcome.message)
        co_return refusal(*outcome.message);
    // The original is back: what follows is logged, never reverses it.
    co_await replaceRecords(*context.database, converted, original, kept, outcome.keptGone, linkedId);
    stepReached(step, QStringLiteral("rows"));
    QList<TrackRecordEntry> done{replace};
    if (disposition->linkedEntry)
        done.push_back(*disposition->linkedEntry);
    const TranscodeUndoOutcome marked = co_await markReverted(*context.database, done);
    dropNote(journal, outcome.noteId, step);
    co_return marked;
}

QCoro::Task<TranscodeUndoOutcome> undoArchivedOriginal(TranscodeUndoContext context, TrackRecordEntry archive)
{
    const QString original = archive.sourcePath;
    const QString archived = archive.targetPath;
    if (refused(context.guard, original))
        co_return refusal(kOutsideLibrary);
    if (refused(context.guard, archived))
        co_return refusal(keptOutside(archived, original));
    PathLockRegistry* locks = context.locks;
    MoveJournal* journal = context.journal;
    ConversionUndoNote note;
    note.undo = QStringLiteral("transcode-archive");
    note.from = archived;
    note.to = original;
    note.entries = {archive.id};
    const UndoStepHook step = context.step;
    std::function<TranscodeDiskOutcome()> disk = [original, archived, locks, journal, note, step] {
        return archiveOnDisk(original, archived, locks, journal, note, step);
    };
    const TranscodeDiskOutcome outcome = co_await runInPool(std::move(disk));
    if (outcome.message)
        co_return refusal(*outcome.message);
    const std::optional<qint64> linkedId(archive.id);
    co_await replaceRecords(*context.database, original, original, archived, outcome.keptGone, linkedId);
    stepReached(step, QStringLiteral("rows"));
    const QList<TrackRecordEntry> done{archive};
    const TranscodeUndoOutcome marked = co_await markReverted(*context.database, done);
    dropNote(journal, outcome.noteId, step);
    co_return marked;
}

QCoro::Task<TranscodeUndoOutcome> undoCreatedCopy(TranscodeUndoContext context, TrackRecordEntry create)
{
    const QString copy = create.targetPath;
    if (refused(context.guard, copy))
        co_return refusal(kOutsideLibrary);
    const QString gone = QStringLiteral("The converted copy is no longer at ") + quote(copy) +
                         QStringLiteral(", so nothing was changed.");
    const QStringList roots = co_await libraryRootPaths(*context.database);
    MoveJournal* journal = context.journal;
    ConversionUndoNote note;
    note.undo = QStringLiteral("transcode-create");
    note.entries = {create.id};
    note.extra["source"] = toJsonString(create.sourcePath);
    const UndoStepHook step = context.step;
    std::function<TranscodeDiskOutcome()> disk = [copy, roots, gone, journal, note, step] {
        return copyOnDisk(copy, roots, gone, journal, note, step);
    };
    const TranscodeDiskOutcome outcome = co_await runInPool(std::move(disk));
    if (outcome.message)
        co_return refusal(*outcome.message);
    co_await copyRecords(*context.database, copy, create.sourcePath);
    stepReached(step, QStringLiteral("rows"));
    const QList<TrackRecordEntry> done{create};
    const TranscodeUndoOutcome marked = co_await markReverted(*context.database, done);
    dropNote(journal, outcome.noteId, step);
    co_return marked;
}

}  // namespace transcode_undo

std::optional<OriginalDisposition> resolveOriginalDisposition(const TrackRecordEntry& replace,
                                                              const QList<TrackRecordEntry>& all)
{
    using namespace transcode_undo;
    const Json details = detailsMap(replace);
    if (details.contains("keptIn") && details["keptIn"].is_string()) {
        OriginalDisposition d;
        d.keptIn = jsonText(details, "keptIn");
        if (details.contains("kept") && details["kept"].is_string())
            d.keptPath = jsonText(details, "kept");
        const QString type = changeTypeOf(d.keptIn);
        if (!type.isEmpty()) {
            const std::optional<QString> kept = d.keptPath;
            d.linkedEntry = findLinkedOriginalEntry(replace, all, [&type, &kept](const TrackRecordEntry& c) {
                return c.changeType == type && (!kept || samePath(c.targetPath, *kept));
            });
        }
        if (!d.keptPath && d.linkedEntry)
            d.keptPath = d.linkedEntry->targetPath;
        return d;
    }
    const std::optional<TrackRecordEntry> linked =
        findLinkedOriginalEntry(replace, all, [&replace](const TrackRecordEntry& c) {
            return (c.changeType == change_type::transcodeArchiveOriginal || c.changeType == change_type::trash ||
                    c.changeType == change_type::transcodeDeleteOriginal) &&
                   c.changedAt <= replace.changedAt && c.changedAt.secsTo(replace.changedAt) <= 120;
        });
    if (!linked)
        return std::nullopt;
    OriginalDisposition d;
    d.linkedEntry = linked;
    if (linked->changeType == change_type::transcodeDeleteOriginal) {
        d.keptIn = QStringLiteral("deleted");
        return d;
    }
    d.keptIn = linked->changeType == change_type::trash ? QStringLiteral("trash") : QStringLiteral("archive");
    d.keptPath = linked->targetPath;
    return d;
}

std::optional<TrackRecordEntry> findReplaceForLinkedEntry(const TrackRecordEntry& entry,
                                                          const QList<TrackRecordEntry>& all)
{
    QList<const TrackRecordEntry*> candidates;
    for (const TrackRecordEntry& e : all)
        if (e.changeType == change_type::transcodeReplace && !e.revertedAt && e.id > entry.id &&
            e.source == entry.source && samePath(e.sourcePath, entry.sourcePath))
            candidates.push_back(&e);
    std::sort(candidates.begin(), candidates.end(),
              [](const TrackRecordEntry* a, const TrackRecordEntry* b) { return a->id < b->id; });
    for (const TrackRecordEntry* c : candidates) {
        const std::optional<OriginalDisposition> d = resolveOriginalDisposition(*c, all);
        if (d && d->linkedEntry && d->linkedEntry->id == entry.id)
            return *c;
    }
    return std::nullopt;
}

bool isTranscodeUndoEntry(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all)
{
    const QString& t = entry.changeType;
    if (t == change_type::transcodeReplace || t == change_type::transcodeArchiveOriginal ||
        t == change_type::transcodeDeleteOriginal || t == change_type::transcodeCreate)
        return true;
    return t == change_type::trash && findReplaceForLinkedEntry(entry, all).has_value();
}

QCoro::Task<TranscodeUndoOutcome> undoTranscodeEntry(TranscodeUndoContext context, TrackRecordEntry entry,
                                                     QList<TrackRecordEntry> all)
{
    using namespace transcode_undo;
    if (entry.revertedAt)
        co_return refusal(QStringLiteral("This change was already undone."));
    if (entry.changeType == change_type::transcodeCreate) {
        const TranscodeUndoOutcome out = co_await undoCreatedCopy(context, entry);
        co_return out;
    }
    if (entry.changeType != change_type::transcodeReplace) {
        const std::optional<TrackRecordEntry> replace = findReplaceForLinkedEntry(entry, all);
        if (replace) {
            const TranscodeUndoOutcome out = co_await undoReplace(context, *replace, all);
            co_return out;
        }
        if (entry.changeType == change_type::transcodeDeleteOriginal)
            co_return refusal(QStringLiteral(
                "The original was deleted when this file was converted, so there is nothing to put back."));
        if (entry.changeType == change_type::transcodeArchiveOriginal) {
            const TranscodeUndoOutcome out = co_await undoArchivedOriginal(context, entry);
            co_return out;
        }
        co_return refusal(QStringLiteral("This is not a conversion."));
    }
    const TranscodeUndoOutcome out = co_await undoReplace(context, entry, all);
    co_return out;
}

QCoro::Task<> finishInterruptedTranscodeUndo(db::AppDatabase& database, ConversionUndoNote note)
{
    using namespace transcode_undo;
    if (note.undo == QStringLiteral("transcode-create")) {
        // Written after the move; a crash between them leaves none.
        std::function<void()> sidecar = [note] {
            if (!QFileInfo(note.to + QStringLiteral(".meta.json")).isFile())
                writeTrashSidecar(note.to, note.from, std::nullopt, QDateTime::currentDateTime());
        };
        co_await runInPool(std::move(sidecar));
        co_await copyRecords(database, note.from, jsonText(note.extra, "source"));
        co_return;
    }
    const QString kept = note.from;
    const QString original = note.to;
    const bool archive = note.undo == QStringLiteral("transcode-archive");
    const QString converted = archive ? original : jsonText(note.extra, "converted");
    const bool keptInTrash = jsonText(note.extra, "keptIn") == QStringLiteral("trash");
    const QList<QPair<QString, QString>> clearing = note.clearing;
    std::function<bool()> tidy = [kept, keptInTrash, clearing] {
        for (const auto& [from, to] : clearing)
            if (pathExists(to) && !QFileInfo(to + QStringLiteral(".meta.json")).isFile())
                writeTrashSidecar(to, from, std::nullopt, QDateTime::currentDateTime());
        if (keptInTrash)
            deleteFileQuietly(kept + QStringLiteral(".meta.json"));
        removeEmptyOriginalsFolder(kept);
        return !pathExists(kept);
    };
    const bool keptGone = co_await runInPool(std::move(tidy));
    std::optional<qint64> linkedId;
    if (archive && !note.entries.isEmpty())
        linkedId = note.entries.front();
    else if (note.extra.contains("linkedId") && note.extra["linkedId"].is_number_integer())
        linkedId = note.extra["linkedId"].get<qint64>();
    co_await replaceRecords(database, converted, original, kept, keptGone, linkedId);
}

QCoro::Task<> updateTranscodedLibraryRows(db::AppDatabase& database, QString from, QString to)
{
    const QString oldPath = lexicalCanonicalPath(from);
    const QString newPath = lexicalCanonicalPath(to);
    std::function<std::optional<qint64>()> sizeOf = [newPath]() -> std::optional<qint64> {
        const QFileInfo info(newPath);
        return info.isFile() ? std::optional<qint64>(info.size()) : std::nullopt;
    };
    const std::optional<qint64> size = co_await runInPool(std::move(sizeOf));
    const QString name = QFileInfo(newPath).fileName();
    const QString suffix = QFileInfo(newPath).suffix();
    const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix;
    const bool moved = oldPath != newPath;
    std::function<QCoro::Task<bool>(db::AppDatabase&)> body = [oldPath, newPath, name, extension, size,
                                                               moved](db::AppDatabase& tx) -> QCoro::Task<bool> {
        bool videoRowDone = false;
        const db::Table tables[]{db::tables::libraryEpisodes, db::tables::libraryMovies};
        for (const db::Table table : tables) {
            const db::QueryResult old = co_await db::rowPathsAtPath(tx, table, oldPath);
            if (old.rows.empty())
                continue;
            qint64 id = old.rows[0][0].integer();
            std::optional<QString> display =
                old.rows[0][1].isNull() ? std::nullopt : std::optional<QString>(old.rows[0][1].text());
            const QString rowPath = old.rows[0][2].text();
            if (moved) {
                const db::QueryResult taken = co_await db::rowIdAtPath(tx, table, newPath);
                if (!taken.rows.empty()) {
                    co_await db::deleteRowById(tx, table, id);
                    id = taken.rows[0][0].integer();
                }
            }
            const std::optional<QString> followed = displayPathAfterMove(display, rowPath, newPath);
            const db::Value shown = followed ? db::Value(*followed) : db::Value(nullptr);
            co_await db::pointVideoRowAtConvertedFile(tx, table, id, shown, newPath, name, extension, size);
            videoRowDone = true;
            break;
        }
        Q_UNUSED(videoRowDone);
        const db::Table home = db::tables::libraryMediaItems;
        const db::QueryResult item = co_await db::rowPathsAtPath(tx, home, oldPath);
        if (item.rows.empty())
            co_return true;
        if (moved) {
            const db::QueryResult taken = co_await db::rowIdAtPath(tx, home, newPath);
            if (!taken.rows.empty())
                co_return true;
        }
        const std::optional<QString> display =
            item.rows[0][1].isNull() ? std::nullopt : std::optional<QString>(item.rows[0][1].text());
        const std::optional<QString> followed = displayPathAfterMove(display, item.rows[0][2].text(), newPath);
        const db::Value shown = followed ? db::Value(*followed) : db::Value(nullptr);
        co_await db::pointHomeItemAtConvertedFile(tx, item.rows[0][0].integer(), shown, newPath, name,
                                                  extension.toLower(), size);
        co_return true;
    };
    try {
        co_await database.transaction(std::move(body));
    } catch (const std::exception& error) {
        logLine(transcode_undo::kLog,
                QStringLiteral("library row not updated for ") + to + QStringLiteral(": ") + errorText(error));
    }
}

}  // namespace pel
