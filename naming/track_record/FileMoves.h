// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving a media file with the files that belong to it, and making the
// library rows follow.

#include "core/fs/LeasedMove.h"
#include "core/types/LibraryEnums.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

// Statement arguments built outside the awaiting expression: a braced list
// held across a co_await trips GCC 12.
template <class... V>
db::Values sqlArgs(V&&... values)
{
    db::Values out;
    out.reserve(sizeof...(V));
    (out.push_back(db::Value(std::forward<V>(values))), ...);
    return out;
}

// The shared parts of every media move: the program's one lock registry and
// its move journal (none in tests that do not look at crashes).
struct MoveLayer {
    PathLockRegistry& locks;
    MoveJournal* journal = nullptr;
};

// Journal kind of a sidecar or companion moved with its video: recovery only
// settles the disk, the records follow from the main file's entry.
inline const QString kSidecarMoveKind = QStringLiteral("sidecar");

// Moves the sidecars of a video (its folder's files named after it: the
// video's stem, a dot, the rest, with a subtitle, .nfo, .jpg or .png
// extension, or ending in .pel-speech.json; those named after a longer-named
// other video of the folder stay) to the new video's stem in its folder. Each
// under its target's lease; a target that exists or a move that fails is
// skipped. Returns the (old, new) pairs moved. Blocking.
QList<QPair<QString, QString>> moveSidecarFiles(const MoveLayer& layer, const QString& oldVideo,
                                                const QString& newVideo, bool includeSubtitles = true);

// The same with the rename run's extras: the old folder's file names as the
// caller already listed them (not listed again), and each move's journal note
// left open (its id added to `openIntents`) for the caller to finish once the
// move's records are written.
// With a group, each note joins the video's (recovery settles them together);
// with `leftBehind`, each sidecar that stays because its target is taken or
// its move failed is listed there (its path, why it stayed).
struct SidecarMoveOptions {
    bool includeSubtitles = true;
    std::optional<QStringList> folderFiles;
    QString noteKind = kSidecarMoveKind;
    Json notePayload = Json::object();
    QString noteGroup;
    QStringList* openIntents = nullptr;
    QList<QPair<QString, QString>>* leftBehind = nullptr;
    std::function<void(const QString& to)> afterEach;  // tests only: after each move
    MoveFileSystem fs;                                 // tests replace it to stop between a note and its move
};
QList<QPair<QString, QString>> moveSidecarFiles(const MoveLayer& layer, const QString& oldVideo,
                                                const QString& newVideo, const SidecarMoveOptions& options);

// The companion name of a film's folder-level file (movie.nfo, poster.jpg,
// fanart.png, ...) after the new stem, or nothing when it is no companion.
std::optional<QString> companionNameFor(const QString& fileName, const QString& newStem);

// Moves the film folder's companions after the film, unless the folder holds
// another video. Returns the pairs moved. Blocking.
QList<QPair<QString, QString>> moveFolderCompanions(const MoveLayer& layer, const QString& oldVideo,
                                                    const QString& newVideo);
// The same with the notes, group and reports of `options` (folderFiles and
// includeSubtitles do not apply).
QList<QPair<QString, QString>> moveFolderCompanions(const MoveLayer& layer, const QString& oldVideo,
                                                    const QString& newVideo, const SidecarMoveOptions& options);

// The shared media move: the file under its target's lease (refusals as
// MoveBackError, see moveFileUnderLease), then its sidecars and, on request,
// its folder companions. The note (kind, payload) is journalled before the
// move; its id goes to `intentId` to finish once the caller's records are
// written (finished at once when `intentId` is null). Blocking.
FileMoveResult moveMediaFile(const MoveLayer& layer, const QString& from, const QString& to, bool moveSidecars = true,
                             bool moveCompanions = false, const QString& noteKind = QString(),
                             const Json& notePayload = Json::object(), QString* intentId = nullptr);

// Points the library rows whose file_path is `oldPath` at `newPath` (file
// name, extension and display path following) and subtitle links to the old
// path at the new one, in one transaction. A new path outside every library
// root (while there is one) takes the file out of the library: its rows go,
// with what hangs on the old path. Failures are logged, never raised.
QCoro::Task<> followSubtitlePaths(db::AppDatabase& database, QString oldPath, QString newPath);
// The same, for callers that keep their move's journal note until the rows
// agree with the disk: a failure is raised, nothing of it stays written.
QCoro::Task<> followPathsAfterMove(db::AppDatabase& database, QString oldPath, QString newPath);

// What the undo writes once a file is back: the rows follow it as
// followSubtitlePaths has them (a failure there is logged), and the entry is
// marked undone, in one worker job and one commit. Raises when the commit
// fails. True when a row of the library's own tables followed or went.
QCoro::Task<bool> followPathsAndMarkUndone(db::AppDatabase& database, QString oldPath, QString newPath, qint64 entryId,
                                           QDateTime revertedAt);

// A row's display path after its file moved from `oldPath` to `newPath`.
std::optional<QString> displayPathAfterMove(const std::optional<QString>& display, const QString& oldPath,
                                            const QString& newPath);

// The sidecar pairs of a move as its record names them: a sidecar that lay in
// the moved file's old folder is named under that folder's real,
// link-resolved path (the folder as it is when called; unchanged when it
// cannot be resolved). Blocking.
QList<QPair<QString, QString>> recordedSidecarPairs(const FileMoveResult& result);

// After an organise move: the item's row points at the new file and, for
// episodes and films, its subtitle link follows a moved sidecar. A missing row
// or a failed save changes nothing; the move stands.
QCoro::Task<> updateLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRemovalTable kind,
                                        FileMoveResult result);
// The same step for a caller that writes it with other records in one
// transaction: failures are raised. False when there is no such row.
QCoro::Task<bool> applyLibraryRowAfterMove(db::AppDatabase& database, qint64 itemId, LibraryRemovalTable kind,
                                           FileMoveResult result);

// Saves a subtitle review row: updates it when its id is above 0, else
// inserts it and stores the new id in the row. Returns the id. The stored
// segment confidences are never written (an insert leaves them empty).
QCoro::Task<qint64> saveSubtitleReviewItem(db::AppDatabase& database, db::SubtitleReviewItem& row);

// "1,234,567"; negative numbers are shown as they are.
QString formatThousands(qint64 value);
// "1 file", "0 files", "1,500 files".
QString formatFileCount(qint64 count);

}  // namespace pel
