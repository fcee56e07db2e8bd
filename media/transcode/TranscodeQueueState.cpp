// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeQueueState.h"

#include "core/fs/FileOperations.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/queries/TranscodeQueries.h"
#include "naming/track_record/TrashCalls.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QCoro/QCoroFuture>
#include <QPointer>

namespace pel {

// Restores the queue's in-memory job list from the database at start-up and clears away output
// files that an earlier run left incomplete. loadFromDb drives it: it waits for the recovery
// future, turns unfinished rows into entries of m_jobs, hands partial outputs to
// deleteInterruptedOutput or trashInterruptedOutput depending on the output mode, and ends in
// notifyChanged, which emits the list and writes it back. The free functions supply the name test,
// the disk probe on the pool and the removal of library rows. Between suspensions loadFromDb
// checks that the object still exists before it touches members again.
TranscodeStatus transcodeStatusFromText(const QString& text)
{
    static const QList<std::pair<QString, TranscodeStatus>> table = {
        {QStringLiteral("queued"), TranscodeStatus::queued},
        {QStringLiteral("running"), TranscodeStatus::running},
        {QStringLiteral("completed"), TranscodeStatus::completed},
        {QStringLiteral("failed"), TranscodeStatus::failed},
        {QStringLiteral("cancelled"), TranscodeStatus::cancelled},
        {QStringLiteral("pending"), TranscodeStatus::pending},
    };
    for (const auto& [name, status] : table)
        if (name == text)
            return status;
    // A row with an unknown status is therefore restored as a waiting job instead of being lost.
    return TranscodeStatus::queued;
}

bool isUnfinishedOutputName(const QString& path)
{
    // Anchored at the end of the name: "film_transcoding.mkv" and "film_transcoding (2).mkv"
    // match, while "film_transcoding_old.mkv" and "film_transcoding(2).mkv" do not.
    static const QRegularExpression pattern(QStringLiteral(R"(_transcoding( \(\d+\))?\.[A-Za-z0-9]+$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the last path component is tested, so a folder with such a name does not make the files
    // inside it match.
    return pattern.match(QFileInfo(path).fileName()).hasMatch();
}

QCoro::Task<std::optional<QString>> trashUnfinishedOutput(OriginalsTrash trash, db::AppDatabase* database, QString path,
                                                          QString source)
{
    // A given callback has the final word: even when it returns no path, the folder move below is
    // not tried.
    if (trash) {
        OriginalsTrashRequest request;
        request.path = path;
        request.source = source;
        request.deleteWhenOff = false;
        const std::optional<QString> moved = co_await trash(request);
        co_return moved;
    }
    // Without a database the list stays empty and the move is still attempted with no roots.
    QStringList roots;
    if (database)
        for (const db::LibraryRoot& root : co_await database->allLibraryRoots())
            roots << root.path;
    // Path and roots are captured by value because the move runs on a pool thread.
    std::function<std::optional<QString>()> move = [path, roots] { return moveIntoTrashFolder(path, roots); };
    const std::optional<QString> moved = co_await runInPool(std::move(move));
    co_return moved;
}

// The jobs whose output is on disk, all looked at on the pool: a long queue
// on a slow share would otherwise stat each one on the interface thread.
QCoro::Task<QList<TranscodeJob>> outputsOnDisk(QList<TranscodeJob> jobs)
{
    // The result keeps the input order and drops missing files and directories, so callers can
    // treat each returned job as having a regular file at its output path.
    std::function<QList<TranscodeJob>()> look = [jobs] {
        QList<TranscodeJob> out;
        for (const TranscodeJob& job : jobs)
            if (QFileInfo(job.outputPath).isFile())
                out.append(job);
        return out;
    };
    QList<TranscodeJob> found = co_await runInPool(std::move(look));
    co_return found;
}

QCoro::Task<> dropUnfinishedOutputRows(db::AppDatabase* database, QString output, QString input)
{
    // An output equal to the input must stop here, since the deletion below goes by path and would
    // take the original's own rows.
    if (!database || output.isEmpty() || samePath(output, input))
        co_return;
    try {
        // Rows may hold either spelling of the path, so the canonical form is tried first and the
        // given one only when it differs.
        QStringList paths{lexicalCanonicalPath(output)};
        if (paths[0] != output)
            paths << output;
        qint64 removed = 0;
        for (const QString& path : paths) {
            const qint64 more = co_await db::deleteLibraryRowsOfOutput(*database, path);
            removed += more;
        }
        if (removed > 0)
            logLine(QStringLiteral("TranscodeQueueService"),
                    QStringLiteral("removed %1 library row(s) of the unfinished %2").arg(removed).arg(output));
    } catch (...) {
        // Swallowed so that stale library rows cannot stop the restore that called this.
        logLine(QStringLiteral("TranscodeQueueService"), QStringLiteral("library rows of the unfinished %1 stay: %2")
                                                             .arg(output, errorText(std::current_exception())));
    }
}

TranscodeQueueState::TranscodeQueueState(std::shared_ptr<db::AppDatabase> database, PathAccessGuard& guard,
                                         QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_guard(guard)
{}

QCoro::Task<> TranscodeQueueState::loadFromDb()
{
    // Becomes null if the object is destroyed while the coroutine is suspended; after each await
    // below, members may be used only once this has been checked.
    QPointer<TranscodeQueueState> self(this);
    try {
        // A future that was never set is not valid, so the restore then starts at once.
        if (m_recoverySettled.isValid() && !m_recoverySettled.isFinished()) {
            // The local copy keeps the awaited future alive even if the member is replaced or
            // destroyed meanwhile.
            const QFuture<void> settled = m_recoverySettled;
            co_await settled;
            if (!self)
                co_return;
        }
        const QList<db::TranscodeQueueItem> rows = co_await m_database->selectRecords<db::TranscodeQueueItem>();
        if (!self)
            co_return;
        // The temporary outputs of replacing jobs that ended, kept beside the
        // original when the trash could not take them then (a full disk).
        QList<TranscodeJob> ended;
        // The restored replacing jobs that were waiting.
        QList<TranscodeJob> waiting;
        for (const db::TranscodeQueueItem& row : rows) {
            // Ended rows never enter m_jobs. They matter only when a replacing job's row still
            // points at a temporary name, which means that file may still lie beside the original.
            if (row.status == QLatin1String("completed") || row.status == QLatin1String("failed") ||
                row.status == QLatin1String("cancelled")) {
                if (row.outputMode == QLatin1String("replaceOriginal") && isUnfinishedOutputName(row.outputPath) &&
                    !samePath(row.outputPath, row.inputPath)) {
                    TranscodeJob gone;
                    gone.inputPath = row.inputPath;
                    gone.outputPath = row.outputPath;
                    gone.kind = row.kind;
                    ended.append(gone);
                }
                continue;
            }
            TranscodeJob job;
            job.id = row.id;
            job.inputPath = row.inputPath;
            job.outputPath = row.outputPath;
            job.profileId = row.profileId;
            job.profileName = row.profileName;
            job.versionTag = row.versionTag;
            job.progress = row.progress;
            // An unknown size becomes 0, which finishedJobSummary takes as a reason to leave out
            // the size comparison.
            job.inputSizeBytes = row.inputSizeBytes.value_or(0);
            job.queuedAt = row.queuedAt;
            job.durationSeconds = row.sourceDurationSec;
            job.audioPreset = row.audioPreset;
            job.sourceBitrateKbps = row.sourceBitrateKbps;
            job.sourceDurationSec = row.sourceDurationSec;
            job.sourceCodec = row.sourceCodec;
            job.sourceFps = row.sourceFps;
            job.sourceHeight = row.sourceHeight;
            job.kind = row.kind;
            job.surgeryJson = row.surgeryJson;
            job.hdrLost = row.hdrLost;
            job.status = transcodeStatusFromText(row.status);
            // Any mode text other than "replaceOriginal" counts as spawnVersion, and this choice
            // decides below whether an interrupted output is deleted or moved to the trash.
            job.outputMode = row.outputMode == QLatin1String("replaceOriginal") ? TranscodeOutputMode::replaceOriginal
                                                                                : TranscodeOutputMode::spawnVersion;
            job.originalsPolicy = OriginalsPolicy();
            job.fileName = QFileInfo(row.inputPath).fileName();
            // A row still marked running was cut off by the last exit. Its partial output cannot
            // be continued, so a job stored at progress 0.6 goes back to queued at 0.
            if (job.status == TranscodeStatus::running) {
                job.status = TranscodeStatus::queued;
                job.progress = 0;
                if (job.outputMode == TranscodeOutputMode::spawnVersion)
                    co_await deleteInterruptedOutput(job);
                else
                    co_await trashInterruptedOutput(job);
                if (!self)
                    co_return;
                // Reached even when the file could not be removed, because both helpers log their
                // failures instead of throwing.
                co_await dropUnfinishedOutputRows(m_database.get(), job.outputPath, job.inputPath);
                if (!self)
                    co_return;
            } else if (job.outputMode == TranscodeOutputMode::replaceOriginal) {
                // Its row may still say waiting while FFmpeg had started
                // writing; the job runs from the start either way.
                waiting.append(job);
            }
            // Numbers follow the row order and come from the counter shared with takeJobNumber,
            // not from the database id. A job joins the list only after its interrupted output has
            // been dealt with.
            job.jobNumber = ++m_counter;
            m_jobs.append(job);
        }
        QList<TranscodeJob> unfinished;
        // These files are probed in one pool call after the loop, which is skipped when no job
        // needs it.
        if (!waiting.isEmpty()) {
            QList<TranscodeJob> found = co_await outputsOnDisk(waiting);
            unfinished = std::move(found);
            if (!self)
                co_return;
        }
        for (const TranscodeJob& job : std::as_const(unfinished)) {
            co_await trashInterruptedOutput(job);
            if (!self)
                co_return;
        }
        QList<TranscodeJob> leftovers;
        if (!ended.isEmpty()) {
            QList<TranscodeJob> found = co_await outputsOnDisk(ended);
            leftovers = std::move(found);
            if (!self)
                co_return;
        }
        // An ended job and a live one can name the same output, for example when a failed
        // conversion was queued again. The live job's claim wins and its file is left to the
        // handling above.
        for (const TranscodeJob& gone : leftovers) {
            bool owned = false;
            for (const TranscodeJob& live : std::as_const(m_jobs))
                owned = owned || samePath(live.outputPath, gone.outputPath);
            if (owned)
                continue;
            // False keeps the log line from promising another run, since this job has ended.
            co_await trashInterruptedOutput(gone, false);
            if (!self)
                co_return;
        }
        // With nothing restored there is no signal and no database write, though leftovers have
        // been handled by now.
        if (m_jobs.isEmpty())
            co_return;
        logLine(QStringLiteral("TranscodeQueueService"),
                QStringLiteral("restored %1 pending job(s) from DB").arg(m_jobs.size()));
        // Also stores the reset from running to queued, so the table agrees with the list.
        co_await notifyChanged();
    } catch (...) {
        logLine(QStringLiteral("TranscodeQueueService"),
                QStringLiteral("loadFromDb failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> TranscodeQueueState::deleteInterruptedOutput(TranscodeJob job)
{
    const QString path = job.outputPath;
    try {
        // No path or no file counts as done, without a log entry.
        if (path.isEmpty() || !QFileInfo::exists(path))
            co_return;
        // Both sides are compared in canonical form so that two spellings of one file are
        // recognised. An output that has no canonical path is refused too, whereas an unresolvable
        // input does not block the deletion.
        const std::optional<QString> output = PathAccessGuard::canonicalPath(path);
        const std::optional<QString> input = PathAccessGuard::canonicalPath(job.inputPath);
        if (!output || (input && *input == *output))
            throw PelError(QStringLiteral("the output is the job's input"));
        // The allowed roots may not be loaded yet this early, and denialReason is to be asked only
        // after they are.
        if (!m_guard.isLoaded())
            co_await m_guard.loadAllowedRoots();
        if (const std::optional<QString> denied = m_guard.denialReason(*output))
            throw PelError(*denied);
        // The path removed is the same canonical one the guard approved. A failed result is turned
        // into an exception so that one handler logs every refusal.
        const FsResult removed = removeFile(*output);
        if (!removed.ok())
            throw PelError(removed.message());
        logLine(QStringLiteral("TranscodeQueueService"),
                QStringLiteral("deleted the interrupted output at %1; the job runs again from the start.").arg(path));
    } catch (...) {
        logLine(QStringLiteral("TranscodeQueueService"),
                QStringLiteral("could not delete the interrupted output at %1: %2")
                    .arg(path, errorText(std::current_exception())));
    }
}

QCoro::Task<> TranscodeQueueState::trashInterruptedOutput(TranscodeJob job, bool runsAgain)
{
    const QString path = job.outputPath;
    // Only our own temporary name, never the input, and only inside the
    // allowed roots.
    if (!isUnfinishedOutputName(path) || samePath(path, job.inputPath))
        co_return;
    // Empty after the try block means success; the text separates a failed move from one that
    // returned no destination.
    QString failure;
    std::optional<QString> moved;
    try {
        if (!QFileInfo(path).isFile())
            co_return;
        if (!m_guard.isLoaded())
            co_await m_guard.loadAllowedRoots();
        if (const std::optional<QString> denied = m_guard.denialReason(path))
            throw PelError(*denied);
        // This label reaches only the trash callback; the folder fallback in trashUnfinishedOutput
        // does not use it.
        const QString source =
            job.kind == QLatin1String("trackSurgery") ? QStringLiteral("Dazev Avezizi") : QStringLiteral("Transcode");
        moved = co_await trashUnfinishedOutput(m_trash, m_database.get(), path, source);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty()) {
        logLine(QStringLiteral("TranscodeQueueService"),
                QStringLiteral("could not clear the unfinished %1: %2").arg(path, failure));
        co_return;
    }
    logLine(QStringLiteral("TranscodeQueueService"),
            QStringLiteral("moved the unfinished %1 to %2")
                    .arg(QFileInfo(path).fileName(), moved.value_or(QStringLiteral("nowhere"))) +
                (runsAgain ? QStringLiteral("; the job runs again from the start.") : QStringLiteral(".")));
}

QCoro::Task<> TranscodeQueueState::notifyChanged()
{
    // The signal and the write share one copy, so a slot that changes m_jobs cannot alter what is
    // stored.
    const QList<TranscodeJob> items = m_jobs;
    emit queueChanged(items);
    // Jobs without an id have no row to update and are skipped. Listeners have been told before
    // the write, and a failing write throws to the caller.
    std::function<void(db::WriteBatch&)> fill = [items](db::WriteBatch& batch) {
        for (const TranscodeJob& job : items)
            if (job.id)
                db::addQueueProgressUpdate(batch, *job.id, enumName(job.status), job.progress);
    };
    co_await m_database->batch(std::move(fill));
}

}  // namespace pel
