// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/StepFiles.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/MoveJournal.h"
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

const QString kStepFilesLog = QStringLiteral("PipelineSteps");

QString fileStemOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QString dottedExtensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

Json stepNotePayload(const QString& changeType)
{
    Json payload = Json::object();
    payload["changeType"] = toJsonString(changeType);
    return payload;
}

}  // namespace

namespace step_files {

// What one journalled rename or move of the main file gives back.
struct NotedChange {
    QString error;  // empty on success
    QString intentId;
    PathPairs sidecars;
};

struct NotedMove {
    FileMoveResult result;
    QString intentId;
    QString error;
};

// Blocking: the rename of the main file under its lease, then the sidecars.
NotedChange renameNoted(const PipelineStepServices& services, const QString& path, const QString& target)
{
    PathLockRegistry& locks = *services.locks;
    MoveJournal* journal = services.journal;
    NotedChange out;
    std::optional<PathLease> lease = locks.tryAcquire(target);
    if (!lease) {
        out.error = busyTargetMessage(target, QStringLiteral("renamed"));
        return out;
    }
    const bool caseOnly = target != path && target.toLower() == path.toLower();
    if (!caseOnly && pathExists(target)) {
        out.error = QStringLiteral("Target file already exists: ") + target;
        return out;
    }
    if (journal)
        out.intentId =
            journal->begin(MoveIntent({}, kPipelineRenameNote, path, target, stepNotePayload(kPipelineRenameNote)));
    services.stage(QStringLiteral("noted"), path);
    // A case-only change is the same file to a disk that ignores case.
    const FsResult done =
        caseOnly ? (QFile::rename(path, target) ? FsResult::success() : FsResult{EIO}) : renameNoReplace(path, target);
    if (!done.ok()) {
        if (journal)
            journal->finish(out.intentId);
        out.intentId.clear();
        out.error = QStringLiteral("Filesystem rename failed: ") + done.message();
        return out;
    }
    services.stage(QStringLiteral("changed"), target);
    lease->release();
    out.sidecars = renameSidecars(locks, path, target);
    return out;
}

}  // namespace step_files

using step_files::NotedChange;
using step_files::NotedMove;

const QStringList& pipelineSidecarExtensions()
{
    static const QStringList list{QStringLiteral(".srt"), QStringLiteral(".ass"), QStringLiteral(".ssa"),
                                  QStringLiteral(".sub"), QStringLiteral(".idx"), QStringLiteral(".vtt"),
                                  QStringLiteral(".mks"), QStringLiteral(".nfo")};
    return list;
}

PathPairs renameSidecars(PathLockRegistry& locks, const QString& oldPath, const QString& newPath)
{
    PathPairs out;
    const QString oldStem = fileStemOf(oldPath);
    const QString newStem = fileStemOf(newPath);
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
        if (name.startsWith(prefix) && pipelineSidecarExtensions().contains(dottedExtensionOf(name).toLower()))
            names << name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : std::as_const(names)) {
        const QString from = folder.filePath(name);
        const QString target = QDir(newFolder).filePath(newStem + name.mid(oldStem.size()));
        std::optional<PathLease> lease = locks.tryAcquire(target);
        if (!lease || pathExists(target))
            continue;
        if (renameNoReplace(from, target).ok())
            out << qMakePair(from, target);
    }
    return out;
}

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
    std::optional<QString> failure;
    try {
        const QDateTime at = services.now();
        QList<db::TrackRecordEntry> entries{pipelineChangeEntry(changeType, oldPath, newPath, at, std::nullopt)};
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
    if (!failure && services.audit) {
        try {
            const bool rename = changeType == kPipelineRenameNote;
            Json details = Json::object();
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

// The sidecars changed with the file, noted too once their records failed:
// the main note names only the file, and the next start records each note.
// Blocking.
void noteUnrecordedSidecars(MoveJournal* journal, const QString& changeType, const QString& file,
                            const PathPairs& sidecars)
{
    if (!journal)
        return;
    for (const auto& [from, to] : sidecars) {
        Json payload = stepNotePayload(changeType);
        payload["sidecarOf"] = toJsonString(file);
        try {
            journal->begin(MoveIntent({}, changeType, from, to, payload));
        } catch (const std::exception& e) {
            logLine(kStepFilesLog, QStringLiteral("could not note the sidecar ") + to + QStringLiteral(": ") +
                                       QString::fromUtf8(e.what()));
        }
    }
}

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
    if (change == QueueRowAfterChange::drop) {
        db::addQueueRowsDrop(batch, oldPath);
    } else {
        const QString name = QFileInfo(newPath).fileName();
        db::addQueueRowFollow(batch, oldPath, newPath, name, dottedExtensionOf(name));
    }
}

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

QCoro::Task<PipelineStepResult> renameFileInFolder(PipelineStepServices services, QString path, QString target)
{
    MoveJournal* journal = services.journal;
    std::function<NotedChange()> renaming = [services, path, target] {
        return step_files::renameNoted(services, path, target);
    };
    const NotedChange change = co_await runInPool(std::move(renaming));
    if (!change.error.isEmpty())
        co_return PipelineStepResult::failed(change.error);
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
    if (notWritten)
        failure = notWritten;
    if (failure) {
        // The note stays until the records are written: the next start
        // writes them. The step failed to record, it did not succeed.
        const PathPairs sidecars = change.sidecars;
        std::function<void()> noting = [journal, path, sidecars] {
            step_files::noteUnrecordedSidecars(journal, kPipelineRenameNote, path, sidecars);
        };
        co_await runInPool(std::move(noting));
        co_return PipelineStepResult::failed(step_files::notRecordedText(target, *failure));
    }
    services.stage(QStringLiteral("recorded"), target);
    if (journal && !change.intentId.isEmpty())
        journal->finish(change.intentId);
    co_return PipelineStepResult::succeeded(target);
}

QCoro::Task<PipelineStepResult> moveFileWithRecords(PipelineStepServices services, QString path, QString target,
                                                    bool dropQueueRows)
{
    PathLockRegistry* locks = services.locks;
    MoveJournal* journal = services.journal;
    std::function<NotedMove()> moving = [locks, journal, path, target, services] {
        NotedMove out;
        try {
            const MoveLayer layer{*locks, journal};
            out.result = moveMediaFile(layer, path, target, true, false, journal ? kPipelineMoveNote : QString(),
                                       stepNotePayload(kPipelineMoveNote), &out.intentId);
            services.stage(QStringLiteral("changed"), target);
        } catch (const MoveBackError& e) {
            out.error = e.message();
        }
        return out;
    };
    const NotedMove moved = co_await runInPool(std::move(moving));
    if (!moved.error.isEmpty())
        co_return PipelineStepResult::failed(moved.error);
    const QueueRowAfterChange queueRow = dropQueueRows ? QueueRowAfterChange::drop : QueueRowAfterChange::follow;
    const std::optional<QString> notWritten =
        co_await recordPipelineChange(services, kPipelineMoveNote, path, target, moved.result.sidecars, queueRow);
    if (notWritten) {
        // The notes of the file and of its sidecars stay for the next start.
        PathPairs noted;
        if (moved.result.openIntents.isEmpty())
            noted = moved.result.sidecars;
        std::function<void()> noting = [journal, path, noted] {
            step_files::noteUnrecordedSidecars(journal, kPipelineMoveNote, path, noted);
        };
        co_await runInPool(std::move(noting));
        co_return PipelineStepResult::failed(step_files::notRecordedText(target, *notWritten));
    }
    services.stage(QStringLiteral("recorded"), target);
    if (journal && !moved.intentId.isEmpty())
        journal->finish(moved.intentId);
    for (const QString& open : moved.result.openIntents)
        if (journal)
            journal->finish(open);
    co_return PipelineStepResult::succeeded(target);
}

void registerPipelineRecovery(MoveJournal& journal, std::shared_ptr<db::AppDatabase> database)
{
    for (const QString& kind : {kPipelineRenameNote, kPipelineMoveNote}) {
        journal.setFinisher(kind, [database, kind](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
            if (outcome != MoveOutcome::moved)
                co_return;
            // The records may have been written just before the stop; the
            // queue row follows either way (nothing when it already did).
            const bool written = co_await db::openChangeEntryExists(*database, kind, intent.from, intent.to);
            if (!written) {
                std::optional<QString> sidecarOf;
                if (intent.payload.contains("sidecarOf"))
                    sidecarOf = jsonText(intent.payload, "sidecarOf");
                db::TrackRecordEntry entry =
                    pipelineChangeEntry(kind, intent.from, intent.to, QDateTime::currentDateTime(), sidecarOf);
                co_await database->upsertTrackRecordEntry(entry);
            }
            // A rename's library rows follow it as the step has them; a
            // failure keeps the note for the next start.
            if (kind == kPipelineRenameNote)
                co_await followPathsAfterMove(*database, intent.from, intent.to);
            co_await followQueueRow(database, intent.from, intent.to);
            logLine(kStepFilesLog, QStringLiteral("finished the records of an interrupted change of ") + intent.from);
        });
    }
}

}  // namespace pel
