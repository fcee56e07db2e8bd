// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the steps that change files share: the services they work through,
// the rename of a file in its folder with its subtitles and .nfo files, the
// move of a file with its sidecars, and the Track Record and audit entries of
// both. Every change is noted in the move journal before it happens and its
// note is dropped once its records are written, so a crash part-way leaves
// the file either before or after the change, and recovery writes the entry.

#include "pipelines/model/RunRules.h"

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
class WriteBatch;
}
class MoveJournal;
class PathAccessGuard;
class PathLockRegistry;
class PipelineSubtitleJobs;
class PipelineTranscodeQueue;
class PreferencesAccess;
class RenameAudit;

using PathPairs = QList<QPair<QString, QString>>;

// The services of the step adapters, handed over by the composition root.
struct PipelineStepServices {
    std::shared_ptr<db::AppDatabase> database;  // required
    PathLockRegistry* locks = nullptr;          // required by the steps that change files
    MoveJournal* journal = nullptr;             // none: changes are not noted
    RenameAudit* audit = nullptr;               // none: no audit entries
    PathAccessGuard* guard = nullptr;           // none: every destination folder is allowed
    PreferencesAccess* preferences = nullptr;   // none: default folder layouts
    // One media server asked to rescan; true when it answered.
    std::function<QCoro::Task<bool>(db::ServerConnectionRow)> refreshSingleServer;
    // The conversion queue once it runs; until then transcode steps fail and
    // say so.
    std::function<PipelineTranscodeQueue*()> transcodeQueue;
    // The user's naming preset; empty when none is set.
    std::function<QString()> defaultNamingPreset;
    std::function<QDateTime()> clock;
    // Tests only: told at each stage of a file change with the file's path,
    // on whichever thread runs the stage: "noted" (the file's note is on
    // disk, the file not yet changed), "changed", "sidecar-noted" and
    // "sidecar-changed" for each sidecar, "recorded" (the records are
    // written, the notes not yet dropped) and "dropping" before each note
    // is dropped.
    std::function<void(const QString& stage, const QString& path)> stageHook;

    void stage(const QString& name, const QString& path) const
    {
        if (stageHook)
            stageHook(name, path);
    }
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

// Journal kinds of a pipeline's renames and moves; recovery writes their entries.
inline const QString kPipelineRenameNote = QStringLiteral("pipeline_rename");
inline const QString kPipelineMoveNote = QStringLiteral("pipeline_move");

// Subtitle and .nfo files renamed with a video, compared in lower case.
const QStringList& pipelineSidecarExtensions();

// How the sidecars moved with a file are noted in the journal: each before
// it moves, in the file's group, and left open (its id added to
// `openIntents`) until the records of the change are written. Without a
// journal nothing is noted.
struct SidecarNotes {
    MoveJournal* journal = nullptr;
    QString kind;                                    // the file's change type
    QString group;                                   // the file's journal group
    QString file;                                    // the file's new path
    QStringList* openIntents = nullptr;              // required with a journal
    const PipelineStepServices* services = nullptr;  // for its stage hook; may be none
};

// The sidecars of `oldPath` (same stem, a dot, a sidecar extension) renamed
// to the new stem, each under its target's lease and never over a file; a
// sidecar that cannot go (or whose note cannot be written) stays. Blocking.
PathPairs renameSidecars(PathLockRegistry& locks, const QString& oldPath, const QString& newPath,
                         const SidecarNotes& notes = {});

// Renames the file to `target` in its folder under the target's lease, noted
// in the journal, then its sidecars, then writes the records ("failed"
// results carry the texts the rename steps show). `caseOnly` lets a change of
// letter case go ahead where the disk sees the target as the file itself.
QCoro::Task<PipelineStepResult> renameFileInFolder(PipelineStepServices services, QString path, QString target);

// Moves the file (and its sidecars) to `target` through the shared mover,
// noted in the journal, then writes the records and lets the file's queue
// row follow. A refusal of the mover is a "failed" result with its message.
QCoro::Task<PipelineStepResult> moveFileWithRecords(PipelineStepServices services, QString path, QString target,
                                                    bool dropQueueRows = false);

// What becomes of the changed file's Sortbay queue row: it follows the file
// to its new path, or its rows go (the file left the queue's kinds).
enum class QueueRowAfterChange { follow, drop };

// One "pipeline_rename" or "pipeline_move" entry per changed file, written in
// one transaction with the queue row's change, then one audit entry. When
// the entries cannot be written the queue row still changes and the reason
// comes back (none: written), so that the caller keeps its journal note.
QCoro::Task<std::optional<QString>> recordPipelineChange(PipelineStepServices services, QString changeType,
                                                         QString oldPath, QString newPath, PathPairs sidecars,
                                                         QueueRowAfterChange queueRow);
// The statement of the queue row's change, added to `batch`.
void addQueueRowChange(db::WriteBatch& batch, QueueRowAfterChange change, const QString& oldPath,
                       const QString& newPath);

// The entry of one changed file as recorded.
db::TrackRecordEntry pipelineChangeEntry(const QString& changeType, const QString& from, const QString& to,
                                         const QDateTime& at, const std::optional<QString>& sidecarOf);

// Lets recovery write the entries of the changes a crash interrupted. A
// file that was changed before its records were written gets the sidecars
// the step had not reached moved after it, and every file the notes show
// changed gets its entry; a file still at its old path takes back any
// sidecar that went ahead of it.
void registerPipelineRecovery(MoveJournal& journal, std::shared_ptr<db::AppDatabase> database);

// Points the latest queue row of `oldPath` at `newPath` (path, name and
// extension); failures are logged.
QCoro::Task<> followQueueRow(std::shared_ptr<db::AppDatabase> database, QString oldPath, QString newPath);

}  // namespace pel
