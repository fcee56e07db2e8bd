// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeReplace.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/MoveFileSafely.h"
#include "core/fs/SiblingPath.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/TranscodeQueries.h"
#include "media/originals/OwnFolders.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TranscodeUndo.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

namespace transcode_replace {

// Swaps an original for its converted copy, with a journal note that lets a later start finish or
// undo an interrupted swap. The plan picks where the original goes; the disk step then notes it,
// moves the original aside and renames the copy into place. After that come the trash, the
// database records, the deletion and the closing of the note, in that order. One TranscodeExchange
// carries the state through, and its JSON form is the note's payload, from which recovery works.
// Its keptIn steers the later steps and is rewritten when the trash gives another result than
// planned.
const QString kReplaceQueueLog = QStringLiteral("TranscodeQueueService");

// QFileInfo::exists follows links and is false for a broken one. Testing for the link itself makes
// a dangling link count as present.
bool present(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

const QString kLeftWhereItWas = QStringLiteral(
    "The converted copy could not be put in place of the original, so the original was left where it was. Nothing "
    "was replaced. The converted copy is kept so you can look at it.");

// A missing key gives none, which lets fromJson tell an unset job id or retention from a stored
// number.
std::optional<qint64> optionalInteger(const Json& json, const char* key)
{
    if (!json.contains(key))
        return std::nullopt;
    return jsonInteger(json.at(key));
}

}  // namespace transcode_replace

using namespace transcode_replace;

// Writes the payload that fromJson reads after a restart, so the key names on both sides must
// change together. The final path is stored under "final", and the retention as a whole number of
// hours.
Json TranscodeExchange::toJson() const
{
    Json j = Json::object();
    j["original"] = toJsonString(original);
    j["temp"] = toJsonString(temp);
    j["final"] = toJsonString(finalPath);
    j["kept"] = toJsonString(kept);
    j["keptIn"] = toJsonString(keptIn);
    // An unset job id is left out, so it reads back as none and no job is completed for it.
    if (jobId)
        j["jobId"] = *jobId;
    j["source"] = toJsonString(sourceLabel);
    j["profile"] = toJsonString(profileName);
    j["hdrLost"] = hdrLost;
    j["originalBytes"] = originalBytes;
    if (retention)
        j["retentionHours"] = static_cast<qint64>(retention->count());
    return j;
}

// Rebuilds the plan from a note. Missing keys get defaults: the source becomes "Transcode", the
// size 0, and the job id and retention stay unset.
TranscodeExchange TranscodeExchange::fromJson(const Json& j)
{
    TranscodeExchange e;
    e.original = jsonText(j, "original");
    e.temp = jsonText(j, "temp");
    e.finalPath = jsonText(j, "final");
    e.kept = jsonText(j, "kept");
    e.keptIn = jsonText(j, "keptIn");
    e.jobId = optionalInteger(j, "jobId");
    e.sourceLabel = jsonText(j, "source", QStringLiteral("Transcode"));
    e.profileName = jsonText(j, "profile");
    // The kind is tested before the value is read, so anything but a boolean true counts as no HDR
    // loss.
    e.hdrLost = j.contains("hdrLost") && j.at("hdrLost").is_boolean() && j.at("hdrLost").get<bool>();
    e.originalBytes = optionalInteger(j, "originalBytes").value_or(0);
    if (const std::optional<qint64> hours = optionalInteger(j, "retentionHours"))
        e.retention = std::chrono::hours(*hours);
    return e;
}

// Keeps the last two folders of the original below the base. With base "/keep",
// "/media/films/Alien/Alien.mkv" goes to "/keep/films/Alien". A file directly in the root has no
// folders to mirror and gets the base itself.
QString mirroredFolder(const QString& base, const QString& original)
{
    const QStringList parts = QFileInfo(lexicalCanonicalPath(original)).path().split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return base;
    // With a single folder, 1 - 2 would give -1; the start is held at 0 and that one folder is
    // used.
    const QStringList tail = parts.mid(std::max<qsizetype>(0, parts.size() - 2));
    return QDir::cleanPath(base + u'/' + tail.join(u'/'));
}

// Decides the names and the kind of keeping but moves nothing. The whole plan has to exist before
// the first move, because it goes into the journal note.
TranscodeExchange planExchange(const QString& original, const QString& temp, const QString& finalPath,
                               const OriginalsPolicy& policy, const std::optional<QString>& tierOrSourceMount)
{
    TranscodeExchange e;
    e.original = original;
    e.temp = temp;
    e.finalPath = finalPath;
    // Read while the original is still at its own path; the preserved-original row uses this size
    // after the file has moved.
    e.originalBytes = QFileInfo(original).size();
    const QString name = QFileInfo(original).fileName();
    std::optional<QString> base;
    switch (policy.retention) {
        case OriginalRetention::delete_:
            e.keptIn = QStringLiteral("deleted");
            // Even an original to be deleted first steps aside, under a name built from
            // "Film.mkv.pel_replaced" for "Film.mkv". It can then still be moved back if the copy
            // fails to take its place.
            e.kept = uniqueSiblingPath(original + QStringLiteral(".pel_replaced"));
            return e;
        case OriginalRetention::moveToCustomPath:
            // A missing or empty custom folder leaves the base unset, which leads to the
            // _originals folder beside the file.
            if (policy.customFolder && !policy.customFolder->isEmpty())
                base = *policy.customFolder;
            break;
        case OriginalRetention::moveToTier:
        // Without a mount the base stays unset too, and the original is kept beside its old place.
        case OriginalRetention::moveToSource: base = tierOrSourceMount; break;
        case OriginalRetention::trash:
            // It steps aside under a reserved name and goes to the trash only
            // once the copy is in place.
            e.keptIn = QStringLiteral("trash");
            e.kept = uniqueSiblingPath(original + QStringLiteral(".pel_replaced"));
            return e;
        case OriginalRetention::keepLocal: break;
    }
    e.keptIn = QStringLiteral("archive");
    QString folder;
    // Without the folder structure, originals from different folders share one folder, so equal
    // file names can meet there; the sibling path below is asked for on that account.
    if (base)
        folder = policy.keepFolderStructure ? mirroredFolder(*base, original) : QDir::cleanPath(*base);
    else
        folder = QFileInfo(original).path() + QStringLiteral("/_originals");
    e.kept = uniqueSiblingPath(folder + u'/' + name);
    return e;
}

namespace transcode_replace {

// The entry and the preserved-original row of an original archived at
// `e.kept`, inside the caller's transaction.
QCoro::Task<> recordArchived(db::AppDatabase& tx, const TranscodeExchange& e)
{
    // This entry leads from the original path to the kept one, apart from the entry for the
    // replacement itself.
    TrackRecordEntry archived =
        makeTrackRecordEntry(e.original, e.kept, change_type::transcodeArchiveOriginal, e.sourceLabel);
    // The entry is written first because the preserved-original row refers to it by id.
    const qint64 archiveId = co_await tx.upsertTrackRecordEntry(archived);
    db::PreservedOriginal row;
    row.sourceFeature = QStringLiteral("transcoder");
    row.trackRecordEntryId = archiveId;
    row.originalPath = e.original;
    row.preservedPath = e.kept;
    row.sizeBytes = e.originalBytes;
    row.createdAt = QDateTime::currentDateTime();
    // A retention of 48 hours adds 172800 seconds to the creation time. Without a retention no end
    // is set here.
    if (e.retention)
        row.retentionUntil = row.createdAt.addSecs(std::chrono::seconds(*e.retention).count());
    row.userMarkedKeep = false;
    row.notes = QStringLiteral("transcode → ") + e.profileName;
    // A stale row of the same kept path (its file gone since) must not
    // cost the exchange its records.
    const db::QueryResult stale = co_await db::preservedOriginalAt(tx, e.kept);
    // When the kept path is registered already, the older row is left as it is. The archive entry
    // written above still stands, and the exchange goes on with only a log line.
    if (stale.rows.empty())
        co_await tx.upsertPreservedOriginal(row);
    else
        logLine(kReplaceQueueLog,
                QStringLiteral("preserved-original register failed: %1 is registered already").arg(e.kept));
}

}  // namespace transcode_replace

// Writes the records of a finished swap in one transaction, so the archive or deletion entry, the
// replacement entry and the job's completion stand or fall together. It may be called again for
// the same exchange: recovery does so when the note outlived the records.
QCoro::Task<> recordExchange(db::AppDatabase& database, TranscodeExchange e)
{
    std::function<QCoro::Task<>(db::AppDatabase&)> body = [e](db::AppDatabase& tx) -> QCoro::Task<> {
        // The kept path is dumped as a JSON string, quotes and escapes included, like the one that
        // goes into the details below. It tells this exchange from another between the same two
        // paths.
        const QString keptMarker = QString::fromStdString(Json(toJsonString(e.kept)).dump());
        const db::QueryResult done = co_await db::transcodeReplaceEntryOf(tx, change_type::transcodeReplace, e.original,
                                                                          e.finalPath, keptMarker);
        // The entry is there from an earlier run, so nothing is written twice.
        if (!done.rows.empty())
            co_return;
        Json details = Json::object();
        details["schemaVersion"] = 1;
        if (e.jobId)
            details["jobId"] = *e.jobId;
        if (!e.keptIn.isEmpty())
            details["keptIn"] = toJsonString(e.keptIn);
        // The reserved name of a deleted original marks the entry too, so a
        // recovery finds it written.
        details["kept"] = toJsonString(e.kept);
        if (e.hdrLost)
            details["hdrLost"] = true;
        if (e.keptIn == QLatin1String("archive")) {
            co_await transcode_replace::recordArchived(tx, e);
        } else if (e.keptIn == QLatin1String("deleted")) {
            // Both paths are the original's own, since a deleted file has no new place to name.
            TrackRecordEntry deleted =
                makeTrackRecordEntry(e.original, e.original, change_type::transcodeDeleteOriginal, e.sourceLabel);
            co_await tx.upsertTrackRecordEntry(deleted);
        }
        // A trashed original has the trash's own entry; one set aside or
        // already gone has none of its own.
        TrackRecordEntry replaced = makeTrackRecordEntry(e.original, e.finalPath, change_type::transcodeReplace,
                                                         e.sourceLabel, QString::fromUtf8(dumpJson(details, -1)));
        co_await tx.upsertTrackRecordEntry(replaced);
        // The job is completed inside the same transaction, so it cannot count as done while its
        // replacement entry is missing.
        if (e.jobId) {
            co_await db::completeTranscodeJob(tx, e.finalPath, *e.jobId);
        }
    };
    co_await database.transaction<void>(std::move(body));
}

namespace transcode_replace {

// What the disk step hands back. No failure means the copy is in place; an intent id that is still
// set means the note is open and has to be closed by the caller or left for recovery.
struct DiskResult {
    QString intentId;
    std::optional<QString> failure;  // the job's message
    // The copy could not take the final path and the archived original did
    // not come back: its records are written before `failure` is told, and
    // `unrecorded` is told instead when they cannot be.
    bool recordArchive = false;
    QString unrecorded;
};

// Does the blocking file work and reports "noted", "aside" and "placed" to the hook as each point
// is reached. Failures the job should show come back in the result; others are thrown.
DiskResult moveOnDisk(MoveJournal* journal, const TranscodeExchange& e, const ExchangeStepHook& step)
{
    DiskResult out;
    const auto reached = [&step](const char* name) {
        if (step)
            step(QString::fromLatin1(name));
    };
    // The note is written before any file moves. Otherwise an exit after the first move would
    // leave the original under another name with nothing to lead back to it.
    if (journal)
        out.intentId = journal->begin(MoveIntent({}, kTranscodeReplaceIntent, e.original, e.kept, e.toJson()));
    reached("noted");
    // Closes the note when there is nothing left to recover, and clears the id so that the caller
    // does not close it again.
    const auto drop = [&] {
        if (journal && !out.intentId.isEmpty())
            journal->finish(out.intentId);
        out.intentId.clear();
    };
    const QString keptFolder = QFileInfo(e.kept).path();
    try {
        const FsResult made = makeFolders(keptFolder);
        // A folder that cannot be made is turned into an exception, so it shares the handler of a
        // failed move.
        if (!made.ok())
            throw MoveBackError(made.message());
        moveFileSafely(e.original, e.kept);
    } catch (const std::exception& error) {
        drop();
        logLine(kReplaceQueueLog,
                QStringLiteral("could not archive %1 to %2 (%3)").arg(e.original, e.kept, errorText(error)));
        // In these two cases the kept path is a reserved name beside the original, not a folder
        // the user chose, so the message below would not fit and the error itself goes on.
        if (e.keptIn == QLatin1String("deleted") || e.keptIn == QLatin1String("trash"))
            throw;
        out.failure = QStringLiteral(
                          "Your original could not be moved to \"%1\", so the converted copy was not put "
                          "in its place. Check that the folder is reachable and has room. The original "
                          "is unchanged, and the converted copy is kept.")
                          .arg(keptFolder);
        return out;
    }
    reached("aside");
    // The original has to be aside by now: the copy often takes the very same path, and this
    // rename does not replace a file that is there.
    const FsResult placed = renameNoReplace(e.temp, e.finalPath);
    if (!placed.ok()) {
        logLine(kReplaceQueueLog, QStringLiteral("the converted copy could not take %1 (%2)")
                                      .arg(QFileInfo(e.finalPath).fileName(), placed.message()));
        if (e.keptIn != QLatin1String("archive")) {
            // Under its reserved name the original has no record to bring it
            // back: a failed rename back is thrown as it is, and the note
            // stays so that the next start puts it back.
            moveFileSafely(e.kept, e.original);
            drop();
            out.failure = kLeftWhereItWas;
            return out;
        }
        if (present(e.kept)) {
            try {
                moveFileSafely(e.kept, e.original);
                drop();
                out.failure = kLeftWhereItWas;
                return out;
            } catch (const std::exception& error) {
                // Not fatal for an archived original. Its kept path is a proper place that records
                // can name, so the checks below decide what to tell.
                logLine(kReplaceQueueLog, QStringLiteral("could not move %1 back (%2)").arg(e.kept, errorText(error)));
            }
        }
        // Told only of a file that is there, and only with the records
        // that can put it back.
        if (present(e.kept)) {
            // The note is not closed here. The caller first writes the archive records, and if
            // that fails the open note lets the next start move the original back.
            out.recordArchive = true;
            out.failure = QStringLiteral(
                              "The converted copy could not be put in place of the original, and the original could "
                              "not be moved back from \"%1\". It is safe there, and Track Record can put it back. The "
                              "converted copy is kept.")
                              .arg(e.kept);
            out.unrecorded = QStringLiteral(
                                 "The converted copy could not be put in place of the original, and the original "
                                 "could not be moved back from \"%1\". It is safe there, and PEL puts it back when "
                                 "it next starts. The converted copy is kept.")
                                 .arg(e.kept);
            return out;
        }
        // The original is at its own path after all and nothing is at the kept one, so there is
        // nothing to recover and the note can be closed.
        if (present(e.original)) {
            drop();
            out.failure = kLeftWhereItWas;
            return out;
        }
        out.recordArchive = true;
        out.failure = QStringLiteral(
            "The converted copy could not be put in place of the original. Track Record shows where the original "
            "went, and can put it back. The converted copy is kept.");
        out.unrecorded = QStringLiteral(
                             "The converted copy could not be put in place of the original, and the original is "
                             "neither at its own path nor at \"%1\". The converted copy is kept.")
                             .arg(e.kept);
        return out;
    }
    // The folder is synced before any record claims that the copy is in place.
    syncDirectory(QFileInfo(e.finalPath).path());
    reached("placed");
    return out;
}

}  // namespace transcode_replace

// Hands the set-aside original to the trash and returns the plan with what really happened. If the
// trash is absent or fails, the file goes to _originals as "archive"; if that fails too, it stays
// under its reserved name as "aside". The caller must record the returned plan, not the one passed
// in.
QCoro::Task<TranscodeExchange> trashReservedOriginal(TranscodeExchange e, OriginalsTrash trash)
{
    const QString reserved = e.kept;
    // This text doubles as the state: it is cleared when there is a trash to ask, and still being
    // empty after the call means that the trash raised no error.
    QString failure = QStringLiteral("no trash here");
    if (trash) {
        failure.clear();
        OriginalsTrashRequest request;
        request.path = reserved;
        request.source = e.sourceLabel;
        // The file now has its reserved name, so the request carries the path it came from as
        // well.
        request.originalPath = e.original;
        std::optional<QString> moved;
        try {
            moved = co_await trash(request);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (failure.isEmpty()) {
            // The trash reported no target, so no kind of keeping is claimed and the outcome will
            // name no path.
            if (!moved) {
                e.keptIn.clear();
            } else if (samePath(*moved, reserved)) {
                // The trash is turned off: deleted for good.
                e.keptIn = QStringLiteral("deleted");
            } else {
                e.keptIn = QStringLiteral("trash");
                e.kept = *moved;
            }
            co_return e;
        }
    }
    logLine(
        kReplaceQueueLog,
        QStringLiteral("the trash could not take %1 (%2); keeping it in _originals instead").arg(e.original, failure));
    QString kept;
    try {
        // The original's file name is passed along so that the file does not keep the reserved
        // suffix in _originals.
        kept = co_await moveToOriginalsFolder(reserved, QFileInfo(e.original).fileName());
    } catch (const std::exception& error) {
        logLine(kReplaceQueueLog, QStringLiteral("could not keep %1 either (%2)").arg(reserved, errorText(error)));
        e.keptIn = QStringLiteral("aside");
        co_return e;
    }
    e.keptIn = QStringLiteral("archive");
    e.kept = kept;
    co_return e;
}

namespace transcode_replace {

// Where a trashed original went when the last exit came between the trash
// and the records: the trash's own entry names it.
QCoro::Task<TranscodeExchange> trashedBeforeTheExit(db::AppDatabase& database, TranscodeExchange e)
{
    // The note still holds the reserved name, but the records name the trash's target. Finding
    // that target again lets recordExchange recognise an entry that was already written.
    const db::QueryResult rows = co_await db::lastTrashTargetOf(database, e.original);
    if (!rows.rows.empty() && !rows.rows[0][0].isNull()) {
        e.keptIn = QStringLiteral("trash");
        e.kept = rows.rows[0][0].text();
    } else {
        e.keptIn.clear();
    }
    co_return e;
}

}  // namespace transcode_replace

// Runs the whole swap and returns where the original ended up, or throws a PelError with the job's
// message. A failure after the copy is in place, such as in the records, leaves the note open for
// recovery.
QCoro::Task<OriginalOutcome> exchangeOriginal(db::AppDatabase& database, MoveJournal* journal, TranscodeExchange e,
                                              ExchangeStepHook step, OriginalsTrash trash)
{
    std::function<transcode_replace::DiskResult()> disk = [journal, e, step] {
        return transcode_replace::moveOnDisk(journal, e, step);
    };
    // Moves can block for long, so they run in the pool while this coroutine waits.
    const transcode_replace::DiskResult moved = co_await runInPool(std::move(disk));
    // The original is stuck at its kept path here, so its records are written first and the
    // failure is thrown afterwards.
    if (moved.failure && moved.recordArchive) {
        QString failure;
        try {
            std::function<QCoro::Task<>(db::AppDatabase&)> body = [e](db::AppDatabase& tx) -> QCoro::Task<> {
                co_await transcode_replace::recordArchived(tx, e);
            };
            co_await database.transaction<void>(std::move(body));
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!failure.isEmpty()) {
            // The note stays: the next start puts the original back.
            logLine(kReplaceQueueLog, QStringLiteral("archive records for %1 not written (%2)").arg(e.kept, failure));
            throw PelError(moved.unrecorded);
        }
        // With the records written, the note must go: recovery would otherwise move the original
        // back while the records still name the archive.
        if (journal && !moved.intentId.isEmpty())
            journal->finish(moved.intentId);
    }
    if (moved.failure)
        throw PelError(*moved.failure);
    if (e.keptIn == QLatin1String("trash")) {
        e = co_await trashReservedOriginal(std::move(e), trash);
        if (step)
            step(QStringLiteral("trashed"));
    }
    // The records come before the deletion. An exit between the two leaves the reserved file and
    // an open note, and recovery then removes the file.
    co_await recordExchange(database, e);
    if (step)
        step(QStringLiteral("recorded"));
    if (e.keptIn == QLatin1String("deleted") && present(e.kept)) {
        std::function<void()> remove = [kept = e.kept] { removeFile(kept); };
        co_await runInPool(std::move(remove));
    }
    // The last step. Until it is done, a restart goes through the finisher again, whose steps
    // allow for work already completed.
    if (journal && !moved.intentId.isEmpty())
        journal->finish(moved.intentId);
    OriginalOutcome outcome;
    outcome.kind = e.keptIn;
    // Only these three kinds leave a file to point at; a deleted original, or one with no known
    // place, gives no path.
    if (e.keptIn == QLatin1String("archive") || e.keptIn == QLatin1String("trash") ||
        e.keptIn == QLatin1String("aside"))
        outcome.path = e.kept;
    co_return outcome;
}

// Registers what is done with a note left open by an earlier run. The finisher ignores the
// reported outcome and judges by the files on disk. Without a database it still handles the files
// but writes no records.
void installTranscodeReplaceRecovery(MoveJournal& journal, db::AppDatabase* database, OriginalsTrash trash)
{
    journal.setFinisher(kTranscodeReplaceIntent, [database, trash](MoveIntent intent, MoveOutcome) -> QCoro::Task<> {
        TranscodeExchange e = TranscodeExchange::fromJson(intent.payload);
        // The copy is in place once its temporary name is gone and the final
        // path holds a file; the original is then wherever `kept` says.
        const bool placed = !present(e.temp) && present(e.finalPath);
        if (placed) {
            if (e.keptIn == QLatin1String("trash")) {
                // A file still under the reserved name never reached the trash, so that step is
                // run now. If it is gone, the trash's entry is looked up instead.
                if (present(e.kept))
                    e = co_await trashReservedOriginal(std::move(e), trash);
                else if (database)
                    e = co_await transcode_replace::trashedBeforeTheExit(*database, std::move(e));
            }
            if (database) {
                co_await recordExchange(*database, e);
                // The library rows are brought to the new path here because exchangeOriginal does
                // not touch them.
                co_await updateTranscodedLibraryRows(*database, e.original, e.finalPath);
            }
            if (e.keptIn == QLatin1String("deleted") && present(e.kept))
                removeFile(e.kept);
            logLine(kReplaceQueueLog,
                    QStringLiteral("finished putting the converted copy of %1 in place").arg(e.original));
            co_return;
        }
        // The copy is not in place, so the swap is undone, but only if the original's path is
        // free. If the exit came before the first move, the original is still there and nothing
        // has to be done.
        if (present(e.kept) && !present(e.original)) {
            std::function<void()> back = [e] { moveFileSafely(e.kept, e.original); };
            co_await runInPool(std::move(back));
            logLine(kReplaceQueueLog, QStringLiteral("put %1 back; its conversion runs again").arg(e.original));
        }
    });
}

}  // namespace pel
