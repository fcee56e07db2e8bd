// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/StepFiles.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/MoveJournal.h"
#include "core/fs/OperationId.h"
#include "core/fs/PathLocks.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/track_record/FileMoves.h"
#include "pipelines/model/StepRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>

namespace pel {

namespace {

// Renames or moves a pipeline step's file with its sidecars and keeps the database in step with
// the disk. A change runs in a fixed order: journal note, disk change of the main file, the same
// for each sidecar, database records, then the notes dropped. The disk work blocks, so the
// coroutines hand it to the pool and get back a result struct whose open note ids link the disk
// half to the record half. After a stop, the recovery functions at the end use the settled notes
// and the entries already written to decide what is left to do.
const QString kStepFilesLog = QStringLiteral("PipelineSteps");

// Cuts at the last dot only, so "Film.2020.mkv" gives "Film.2020" and the sidecar match keeps the
// whole title.
QString fileStemOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// Keeps the dot and the letter case: "Film.en.SRT" gives ".SRT". A name without a dot, or whose
// only dot comes first, like ".nfo", gives an empty string, which matches no sidecar extension.
QString dottedExtensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// The payload of a main file's note. It must not carry "sidecarOf", because recovery tells the
// file from its sidecars by that key alone.
Json stepNotePayload(const QString& changeType)
{
    Json payload = Json::object();
    payload["changeType"] = toJsonString(changeType);
    return payload;
}

}  // namespace

namespace step_files {

// What one journalled rename or move of the main file gives back: the notes
// of the file and of its sidecars stay open until their records are written.
struct NotedChange {
    QString error;  // empty on success
    // Ids of the notes still open, the main file's first, then its sidecars' in the order they
    // were renamed; empty without a journal.
    QStringList intents;
    // Old and new path of each sidecar that was really renamed; the skipped ones are absent and so
    // get no entry.
    PathPairs sidecars;
};

// The counterpart of NotedChange for a move. The sidecar pairs travel inside `result`, which means
// nothing when `error` is set.
struct NotedMove {
    FileMoveResult result;
    QStringList intents;
    QString error;
};

// Adds the main file's new path under "sidecarOf", so a sidecar's entry written by recovery names
// the same file as one written by the step.
Json sidecarNotePayload(const QString& changeType, const QString& file)
{
    Json payload = stepNotePayload(changeType);
    payload["sidecarOf"] = toJsonString(file);
    return payload;
}

// Blocking: the rename of the main file under its lease, then the sidecars.
NotedChange renameNoted(const PipelineStepServices& services, const QString& path, const QString& target)
{
    PathLockRegistry& locks = *services.locks;
    MoveJournal* journal = services.journal;
    NotedChange out;
    // The lease comes before the check for an existing target, so another task that works through
    // the same lock registry cannot claim the name between the check and the rename.
    std::optional<PathLease> lease = locks.tryAcquire(target);
    if (!lease) {
        out.error = busyTargetMessage(target, QStringLiteral("renamed"));
        return out;
    }
    // "film.mkv" to "Film.mkv" is case-only. There the existence check below has to be passed
    // over, since a disk that ignores case would find the file itself at the target and refuse
    // each such rename.
    const bool caseOnly = target != path && target.toLower() == path.toLower();
    if (!caseOnly && pathExists(target)) {
        out.error = QStringLiteral("Target file already exists: ") + target;
        return out;
    }
    // The file and its sidecars share a group: recovery settles them together.
    const QString group = newOperationId();
    // Stays empty without a journal; the check after the rename relies on that to leave no blank
    // id in the list.
    QString intentId;
    if (journal)
        intentId = journal->begin(
            MoveIntent({}, kPipelineRenameNote, path, target, stepNotePayload(kPipelineRenameNote), group));
    services.stage(QStringLiteral("noted"), path);
    // A case-only change is the same file to a disk that ignores case.
    const FsResult done =
        caseOnly ? (QFile::rename(path, target) ? FsResult::success() : FsResult{EIO}) : renameNoReplace(path, target);
    // Nothing changed on disk, so the note is closed at once. Left open, it would be handed to
    // recovery as an interrupted change. The sidecars have not been touched yet and keep matching
    // the file.
    if (!done.ok()) {
        if (journal)
            journal->finish(intentId);
        out.error = QStringLiteral("Filesystem rename failed: ") + done.message();
        return out;
    }
    if (!intentId.isEmpty())
        out.intents.append(intentId);
    services.stage(QStringLiteral("changed"), target);
    lease->release();
    // The notes point into `out.intents`, so the ids of the sidecars are appended behind the main
    // file's, and the caller drops them all together after the records.
    const SidecarNotes notes{journal, kPipelineRenameNote, group, target, &out.intents, &services};
    out.sidecars = renameSidecars(locks, path, target, notes);
    return out;
}

// Blocking: the move of the main file through the shared mover, then its
// sidecars, each noted in the file's group before it moves.
NotedMove moveNoted(const PipelineStepServices& services, const QString& path, const QString& target)
{
    NotedMove out;
    MoveJournal* journal = services.journal;
    const MoveLayer layer{*services.locks, journal};
    const QString group = newOperationId();
    const Json payload = stepNotePayload(kPipelineMoveNote);
    // The mover's first call once the note is on disk is its rename.
    MoveFileSystem fs;
    fs.rename = [&services](const QString& from, const QString& to) {
        services.stage(QStringLiteral("noted"), from);
        return renameNoReplace(from, to);
    };
    try {
        QString intentId;
        // The mover writes the note itself and hands its id back through `intentId`; without a
        // journal it gets a null pointer and the id stays empty.
        out.result = moveFileUnderLease(layer.locks, path, target, MoveNote{journal, kPipelineMoveNote, payload, group},
                                        journal ? &intentId : nullptr, fs);
        if (!intentId.isEmpty())
            out.intents.append(intentId);
        services.stage(QStringLiteral("changed"), target);
    } catch (const MoveBackError& e) {
        // The mover reports a refusal by throwing. Returning here leaves the sidecars beside the
        // file they belong to.
        out.error = e.message();
        return out;
    }
    SidecarMoveOptions options;
    options.noteKind = kPipelineMoveNote;
    options.notePayload = sidecarNotePayload(kPipelineMoveNote, target);
    options.noteGroup = group;
    // Collects the sidecars' ids behind the main file's, so their notes stay open past this
    // function until the records are written.
    options.openIntents = journal ? &out.intents : nullptr;
    options.fs.rename = [&services](const QString& from, const QString& to) {
        services.stage(QStringLiteral("sidecar-noted"), from);
        return renameNoReplace(from, to);
    };
    options.afterEach = [&services](const QString& to) { services.stage(QStringLiteral("sidecar-changed"), to); };
    out.result.sidecars = moveSidecarFiles(layer, path, target, options);
    return out;
}

// Blocking: drops the notes of a change whose records are written.
void dropNotes(const PipelineStepServices& services, const QStringList& intents, const QString& target)
{
    if (!services.journal)
        return;
    // A stop between two of these calls does no harm to the records: the notes that remain lead
    // recovery to entries that already exist, and it writes no second one.
    for (const QString& id : intents) {
        services.stage(QStringLiteral("dropping"), target);
        services.journal->finish(id);
    }
}

}  // namespace step_files

using step_files::NotedChange;
using step_files::NotedMove;

// The entries are lower case and start with a dot, the form the lower-cased result of
// dottedExtensionOf has; an entry written otherwise would never match.
const QStringList& pipelineSidecarExtensions()
{
    static const QStringList list{QStringLiteral(".srt"), QStringLiteral(".ass"), QStringLiteral(".ssa"),
                                  QStringLiteral(".sub"), QStringLiteral(".idx"), QStringLiteral(".vtt"),
                                  QStringLiteral(".mks"), QStringLiteral(".nfo")};
    return list;
}

// Lists the old folder for names that match and renames each on its own; one that is skipped does
// not stop the rest. It looks at the main file's paths only for stem and folder, so it works after
// the file itself has gone, which both the rename step and recovery rely on.
PathPairs renameSidecars(PathLockRegistry& locks, const QString& oldPath, const QString& newPath,
                         const SidecarNotes& notes)
{
    PathPairs out;
    const QString oldStem = fileStemOf(oldPath);
    const QString newStem = fileStemOf(newPath);
    // When only the extension changes, as from "Film.mkv" to "Film.mp4", the sidecars already have
    // the right names.
    if (oldStem == newStem)
        return out;
    const QDir folder = QFileInfo(oldPath).dir();
    if (!folder.exists())
        return out;
    const QString newFolder = QFileInfo(newPath).path();
    // Only the few names that match are kept and sorted: a folder of thousands
    // of videos renamed one by one would otherwise sort all of it for each file.
    const QString prefix = oldStem + QLatin1Char('.');
    QStringList names;
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // For "Film.mkv" this takes "Film.srt" and "Film.en.SRT". The dot in the prefix keeps out
        // "Film 2.srt", and the extension test keeps out "Film.mkv" and "Film.jpg".
        if (name.startsWith(prefix) && pipelineSidecarExtensions().contains(dottedExtensionOf(name).toLower()))
            names << name;
    }
    // A folder listing has no promised order; sorting makes the order of the renames, notes and
    // entries follow the names.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    // Recovery passes no services, so the hook has to be optional here.
    const auto stage = [&notes](const char* name, const QString& path) {
        if (notes.services)
            notes.services->stage(QString::fromLatin1(name), path);
    };
    for (const QString& name : std::as_const(names)) {
        const QString from = folder.filePath(name);
        // Everything after the stem is kept, language tags included: with old stem "Old" and new
        // stem "New", "Old.en.srt" loses its first 3 characters and becomes "New.en.srt".
        const QString target = QDir(newFolder).filePath(newStem + name.mid(oldStem.size()));
        std::optional<PathLease> lease = locks.tryAcquire(target);
        if (!lease || pathExists(target))
            continue;
        QString id;
        if (notes.journal) {
            try {
                id = notes.journal->begin(MoveIntent(
                    {}, notes.kind, from, target, step_files::sidecarNotePayload(notes.kind, notes.file), notes.group));
            } catch (const MoveBackError& e) {
                // Never moved unnoted: it keeps its name.
                logLine(kStepFilesLog,
                        QStringLiteral("sidecar ") + from + QStringLiteral(" left as it is: ") + e.message());
                continue;
            }
        }
        stage("sidecar-noted", from);
        // The sidecar kept its name, so its note is closed and it is left out of the result; an
        // entry for it would describe a change that never happened.
        if (!renameNoReplace(from, target).ok()) {
            if (notes.journal)
                notes.journal->finish(id);
            continue;
        }
        if (!id.isEmpty() && notes.openIntents)
            notes.openIntents->append(id);
        out << qMakePair(from, target);
        stage("sidecar-changed", target);
    }
    return out;
}

// Builds the entry for the step and for recovery alike, so both write the same shape. File names
// and the source folder are derived from the two paths, and "sidecarOf" appears in the details
// only for a sidecar.
db::TrackRecordEntry pipelineChangeEntry(const QString& changeType, const QString& from, const QString& to,
                                         const QDateTime& at, const std::optional<QString>& sidecarOf)
{
    db::TrackRecordEntry e;
    e.sourcePath = from;
    e.targetPath = to;
    e.originalFileName = QFileInfo(from).fileName();
    e.newFileName = QFileInfo(to).fileName();
    e.sourceDirectory = QFileInfo(from).path();
    e.changedAt = at;
    e.source = QStringLiteral("pipeline");
    e.changeType = changeType;
    Json details = Json::object();
    details["schemaVersion"] = 1;
    if (sidecarOf)
        details["sidecarOf"] = toJsonString(*sidecarOf);
    e.details = QString::fromUtf8(dumpJson(details, -1));
    return e;
}

QCoro::Task<std::optional<QString>> recordPipelineChange(PipelineStepServices services, QString changeType,
                                                         QString oldPath, QString newPath, PathPairs sidecars,
                                                         QueueRowAfterChange queueRow)
{
    // Holds the reason across the try blocks: C++ allows no co_await inside a catch handler, so
    // the fallback for the queue row has to run after the handler, steered by this value.
    std::optional<QString> failure;
    try {
        const QDateTime at = services.now();
        QList<db::TrackRecordEntry> entries{pipelineChangeEntry(changeType, oldPath, newPath, at, std::nullopt)};
        // All the entries share one time, and each sidecar names the main file's new path. A file
        // with two sidecars gives three entries.
        for (const auto& pair : sidecars)
            entries << pipelineChangeEntry(changeType, pair.first, pair.second, at, newPath);
        // The entries and the queue row go in one transaction: one hand-off
        // to the database for the whole change, whatever its sidecars.
        std::function<void(db::WriteBatch&)> fill = [entries, queueRow, oldPath, newPath](db::WriteBatch& b) {
            for (const db::TrackRecordEntry& e : entries)
                b.insert(e.toCompanion());
            addQueueRowChange(b, queueRow, oldPath, newPath);
        };
        co_await services.database->batch(std::move(fill));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        logLine(kStepFilesLog, QStringLiteral("records of ") + newPath + QStringLiteral(" stopped: ") + *failure);
    }
    // The audit entry is written only for a change whose records are stored. Its own failure is
    // logged and not returned, so it neither fails the step nor keeps the journal notes open.
    if (!failure && services.audit) {
        try {
            const bool rename = changeType == kPipelineRenameNote;
            Json details = Json::object();
            // The old path is stored under "sourcePath" for a rename but under "from" for a move;
            // code that reads the audit details has to know both keys.
            details[rename ? "sourcePath" : "from"] = toJsonString(oldPath);
            details["source"] = "pipeline";
            details["sidecars"] = qint64(sidecars.size());
            const QString action = rename ? QStringLiteral("rename") : QStringLiteral("move");
            co_await services.audit->record(action, newPath, details);
        } catch (const std::exception& e) {
            logLine(kStepFilesLog, QStringLiteral("audit of ") + newPath + QStringLiteral(" not written: ") +
                                       QString::fromUtf8(e.what()));
        }
    }
    // Entries that could not be written do not keep the queue row behind.
    if (failure) {
        // The first batch held entries and row change together, so its failure left the row undone
        // as well. This second batch carries the row change alone.
        try {
            std::function<void(db::WriteBatch&)> fill = [queueRow, oldPath, newPath](db::WriteBatch& b) {
                addQueueRowChange(b, queueRow, oldPath, newPath);
            };
            co_await services.database->batch(std::move(fill));
        } catch (const std::exception& e) {
            logLine(kStepFilesLog, QStringLiteral("the queue row of ") + oldPath + QStringLiteral(" did not follow: ") +
                                       QString::fromUtf8(e.what()));
        }
    }
    co_return failure;
}

namespace step_files {

QString notRecordedText(const QString& target, const QString& why)
{
    return QStringLiteral("The file was changed to ") + target +
           QStringLiteral(", but its Track Record entry could not be saved (") + why +
           QStringLiteral("), so it cannot be undone yet. PEL saves it when it next starts.");
}

}  // namespace step_files

void addQueueRowChange(db::WriteBatch& batch, QueueRowAfterChange change, const QString& oldPath,
                       const QString& newPath)
{
    // Dropping needs just the old path. Following also rewrites name and extension, both taken
    // from the new path, the extension with its dot and letter case: "Film.MKV" gives ".MKV".
    if (change == QueueRowAfterChange::drop) {
        db::addQueueRowsDrop(batch, oldPath);
    } else {
        const QString name = QFileInfo(newPath).fileName();
        db::addQueueRowFollow(batch, oldPath, newPath, name, dottedExtensionOf(name));
    }
}

// Swallows database errors after logging them, so a caller cannot learn from it whether the row
// changed.
QCoro::Task<> followQueueRow(std::shared_ptr<db::AppDatabase> database, QString oldPath, QString newPath)
{
    try {
        std::function<void(db::WriteBatch&)> fill = [oldPath, newPath](db::WriteBatch& b) {
            addQueueRowChange(b, QueueRowAfterChange::follow, oldPath, newPath);
        };
        co_await database->batch(std::move(fill));
    } catch (const std::exception& e) {
        logLine(kStepFilesLog, QStringLiteral("the queue row of ") + oldPath + QStringLiteral(" did not follow: ") +
                                   QString::fromUtf8(e.what()));
    }
}

// Does the disk work in the pool, then lets the subtitle paths follow, writes the records and
// drops the notes. A disk error ends it before the database is touched; a later error leaves the
// files under their new names and the notes open.
QCoro::Task<PipelineStepResult> renameFileInFolder(PipelineStepServices services, QString path, QString target)
{
    std::function<NotedChange()> renaming = [services, path, target] {
        return step_files::renameNoted(services, path, target);
    };
    const NotedChange change = co_await runInPool(std::move(renaming));
    if (!change.error.isEmpty())
        co_return PipelineStepResult::failed(change.error);
    // A failure to follow the paths does not stop the entries from being written below, but it
    // still fails the step. Recovery then finds the entry present and repeats just the path
    // update.
    std::optional<QString> failure;
    try {
        co_await followPathsAfterMove(*services.database, path, target);
        for (const auto& pair : change.sidecars)
            co_await followPathsAfterMove(*services.database, pair.first, pair.second);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        logLine(kStepFilesLog,
                QStringLiteral("subtitle paths of ") + target + QStringLiteral(" did not follow: ") + *failure);
    }
    const std::optional<QString> notWritten = co_await recordPipelineChange(
        services, kPipelineRenameNote, path, target, change.sidecars, QueueRowAfterChange::follow);
    // When both parts failed, the message gives the reason of the records.
    if (notWritten)
        failure = notWritten;
    // The notes of the file and of its sidecars stay until the records are
    // written: the next start writes them. The step failed to record, it did
    // not succeed.
    if (failure)
        co_return PipelineStepResult::failed(step_files::notRecordedText(target, *failure));
    services.stage(QStringLiteral("recorded"), target);
    const QStringList intents = change.intents;
    std::function<void()> dropping = [services, intents, target] { step_files::dropNotes(services, intents, target); };
    co_await runInPool(std::move(dropping));
    co_return PipelineStepResult::succeeded(target);
}

// Same order as the rename: disk, records, notes. `dropQueueRows` chooses whether the queue row
// goes or follows, within the same transaction as the entries.
QCoro::Task<PipelineStepResult> moveFileWithRecords(PipelineStepServices services, QString path, QString target,
                                                    bool dropQueueRows)
{
    std::function<NotedMove()> moving = [services, path, target] {
        return step_files::moveNoted(services, path, target);
    };
    const NotedMove moved = co_await runInPool(std::move(moving));
    if (!moved.error.isEmpty())
        co_return PipelineStepResult::failed(moved.error);
    const QueueRowAfterChange queueRow = dropQueueRows ? QueueRowAfterChange::drop : QueueRowAfterChange::follow;
    const std::optional<QString> notWritten =
        co_await recordPipelineChange(services, kPipelineMoveNote, path, target, moved.result.sidecars, queueRow);
    // The notes of the file and of its sidecars stay for the next start.
    if (notWritten)
        co_return PipelineStepResult::failed(step_files::notRecordedText(target, *notWritten));
    services.stage(QStringLiteral("recorded"), target);
    const QStringList intents = moved.intents;
    std::function<void()> dropping = [services, intents, target] { step_files::dropNotes(services, intents, target); };
    co_await runInPool(std::move(dropping));
    co_return PipelineStepResult::succeeded(target);
}

namespace step_files {

bool isSidecarNote(const MoveIntent& intent)
{
    return intent.payload.contains("sidecarOf");
}

// The entry of one change the notes show done, unless the step wrote it
// before it stopped.
QCoro::Task<> recordRecovered(std::shared_ptr<db::AppDatabase> database, MoveIntent intent)
{
    const QString kind = intent.kind;
    // Makes recovery repeatable: a change whose entry is already there, from the step or from an
    // earlier start, gets no second one.
    const bool written = co_await db::openChangeEntryExists(*database, kind, intent.from, intent.to);
    if (!written) {
        std::optional<QString> sidecarOf;
        if (isSidecarNote(intent))
            sidecarOf = jsonText(intent.payload, "sidecarOf");
        // The journal kind doubles as the change type. The entry carries the time of recovery, not
        // that of the change on disk.
        db::TrackRecordEntry entry =
            pipelineChangeEntry(kind, intent.from, intent.to, QDateTime::currentDateTime(), sidecarOf);
        co_await database->upsertTrackRecordEntry(entry);
    }
    // A rename's library rows follow it as the step has them; a failure
    // keeps the notes for the next start.
    if (kind == kPipelineRenameNote)
        co_await followPathsAfterMove(*database, intent.from, intent.to);
}

// Blocking: the sidecars a step had not reached when it stopped, moved after
// the file as the step moves them, each noted in the file's group first.
QList<MoveIntent> finishSidecars(MoveJournal* journal, const MoveIntent& file, const QString& group)
{
    PathLockRegistry locks;
    QStringList intents;
    PathPairs pairs;
    // Each kind uses the routine its step uses, so the same sidecars are chosen. Those the step
    // had already taken are no longer under their old names and are not found again.
    if (file.kind == kPipelineRenameNote) {
        const SidecarNotes notes{journal, file.kind, group, file.to, &intents, nullptr};
        pairs = renameSidecars(locks, file.from, file.to, notes);
    } else {
        SidecarMoveOptions options;
        options.noteKind = file.kind;
        options.notePayload = sidecarNotePayload(file.kind, file.to);
        options.noteGroup = group;
        options.openIntents = &intents;
        pairs = moveSidecarFiles(MoveLayer{locks, journal}, file.from, file.to, options);
    }
    QList<MoveIntent> out;
    // Gives the pairs the form of notes read from the journal, payload included, so
    // recordRecovered handles both alike.
    for (const auto& [from, to] : pairs)
        out.append(MoveIntent({}, file.kind, from, to, sidecarNotePayload(file.kind, file.to), group));
    return out;
}

// One change's notes after a stop, all settled on disk.
QCoro::Task<> recoverPipelineGroup(MoveJournal* journal, std::shared_ptr<db::AppDatabase> database,
                                   QList<MoveJournal::Settled> settled)
{
    // Copied out of the list, which the journal shares.
    std::optional<MoveJournal::Settled> lead;
    QList<MoveIntent> sidecars;
    for (const MoveJournal::Settled& s : std::as_const(settled)) {
        // The first note without "sidecarOf" leads the group. Of the sidecars, just those that
        // really moved are kept. There may be no lead, for instance when a stop came after the
        // main file's note was dropped; the sidecars are then still recorded.
        if (!isSidecarNote(s.intent)) {
            if (!lead)
                lead = s;
        } else if (s.outcome == MoveOutcome::moved) {
            sidecars.append(s.intent);
        }
    }
    if (lead && lead->outcome == MoveOutcome::notMoved) {
        // The file never changed: a sidecar that went ahead of it comes back.
        QList<QPair<QString, QString>> back;
        // The pair is turned round: a sidecar noted as going from "Old.srt" to "New.srt" goes back
        // from "New.srt" to "Old.srt". If something now holds the old name, it is not replaced and
        // the sidecar stays where it is.
        for (const MoveIntent& sidecar : std::as_const(sidecars))
            back.append({sidecar.to, sidecar.from});
        std::function<void()> putBack = [back] {
            for (const auto& [from, to] : back)
                if (const FsResult done = renameNoReplace(from, to); !done.ok())
                    logLine(kStepFilesLog, QStringLiteral("sidecar of an interrupted change not put back: ") + from +
                                               QStringLiteral(": ") + done.message());
        };
        co_await runInPool(std::move(putBack));
        co_return;
    }
    if (lead && lead->outcome == MoveOutcome::moved) {
        const MoveIntent file = lead->intent;
        // The step writes its entries after it has been through the sidecars. An existing entry
        // therefore means none are left to reach, and the folder is not searched again.
        const bool written = co_await db::openChangeEntryExists(*database, file.kind, file.from, file.to);
        if (!written) {
            // Stopped before its records: the sidecars it had not reached go
            // after it, as the step would have taken them.
            const QString group = file.group.isEmpty() ? file.id : file.group;
            std::function<QList<MoveIntent>()> rest = [journal, file, group] {
                return finishSidecars(journal, file, group);
            };
            const QList<MoveIntent> finished = co_await runInPool(std::move(rest));
            sidecars += finished;
        }
        co_await recordRecovered(database, file);
    } else if (lead) {
        logLine(kStepFilesLog, QStringLiteral("interrupted change left neither or both of ") + lead->intent.from +
                                   QStringLiteral(" and ") + lead->intent.to + QStringLiteral("; left as found"));
    }
    // Also runs when the main file's state is unclear or it has no note, since these sidecars did
    // move and each needs its entry.
    for (const MoveIntent& sidecar : std::as_const(sidecars))
        co_await recordRecovered(database, sidecar);
    // The queue row follows the file either way (nothing when it already did).
    if (lead && lead->outcome == MoveOutcome::moved) {
        co_await followQueueRow(database, lead->intent.from, lead->intent.to);
        logLine(kStepFilesLog, QStringLiteral("finished the records of an interrupted change of ") + lead->intent.from);
    }
}

}  // namespace step_files

// Registers one finisher for both kinds, since the group's own notes say which it is. The finisher
// keeps a plain pointer to the journal, which must outlive it, and shares ownership of the
// database.
void registerPipelineRecovery(MoveJournal& journal, std::shared_ptr<db::AppDatabase> database)
{
    MoveJournal* notes = &journal;
    const MoveJournal::GroupFinisher finish = [notes, database](QList<MoveJournal::Settled> settled) {
        return step_files::recoverPipelineGroup(notes, database, std::move(settled));
    };
    for (const QString& kind : {kPipelineRenameNote, kPipelineMoveNote})
        journal.setGroupFinisher(kind, finish);
}

}  // namespace pel
