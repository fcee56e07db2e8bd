// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/RenameSidecars.h"

#include "core/log/Log.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/track_record/FileMoves.h"

namespace pel {

namespace rename_run {

// Finds the files that go with a video and renames them to match its new path. Candidates come
// from the run's cached folder listings, and each successful move is fed back into them, so later
// steps see the folder as it now is. Subtitles are moved one by one from a plan, the other
// sidecars through moveSidecarFiles. Both steps return the journal notes still open, which the
// caller has to finish.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a.mkv" gives "/", since cutting at the slash would leave nothing; "a.mkv" gives an empty
    // folder.
    return slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
}

QString nameOf(const QString& path)
{
    // Without a slash the index is -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString joinPath(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return a.endsWith(u'/') ? a + b : a + u'/' + b;
}

QStringList sidecarCandidates(RunFolderListings& listings, const QString& videoPath)
{
    QStringList out;
    const QString folder = folderOf(videoPath);
    // Asked of the disk before the cache, because entries() would remember a missing folder as an
    // empty one for the rest of the run.
    if (!QFileInfo(folder).isDir())
        return out;
    for (const RunFolderListings::Entry& e : listings.entries(folder)) {
        // A link to a folder also counts as a folder, so links are dropped before that flag is
        // looked at.
        if (e.link)
            continue;
        const QString path = joinPath(folder, e.name);
        if (!e.folder) {
            out.append(path);
            continue;
        }
        if (!isSubtitleFolderName(e.name))
            continue;
        for (const RunFolderListings::Entry& inner : listings.entries(path)) {
            if (inner.link)
                continue;
            const QString innerPath = joinPath(path, inner.name);
            if (!inner.folder) {
                out.append(innerPath);
                continue;
            }
            // The search ends at this depth: with S a subtitle folder, /f/S/en/a.srt is listed but
            // /f/S/en/x/a.srt is not.
            for (const RunFolderListings::Entry& deep : listings.entries(innerPath))
                if (!deep.link && !deep.folder)
                    out.append(joinPath(innerPath, deep.name));
        }
    }
    return out;
}

// Renames the video's subtitles after it, each under its target's lease and
// noted first; `afterEach` follows every rename. Blocking.
SubtitleStep moveSubtitles(RunFolderListings& listings, PathLockRegistry& locks, const CompanionNotes& notes,
                           const QString& oldPath, const std::function<void(const QString&)>& afterEach)
{
    SubtitleStep out;
    const QString newPath = notes.video;
    const QStringList candidates = sidecarCandidates(listings, oldPath);
    // The whole plan is made before the first move, so a target can still become taken by the time
    // its turn comes; the lease and the no-replace rename below catch that.
    const QList<SidecarRenameOutcome> plan = planSubtitleSidecarRenames(candidates, newPath, fileExists, oldPath);
    for (const SidecarRenameOutcome& planned : plan) {
        // An entry without a target is one the plan refused; it is passed on so that its reason
        // reaches the caller.
        if (!planned.target) {
            out.outcomes.append(planned);
            continue;
        }
        const QString target = *planned.target;
        const auto skip = [&](const QString& reason) { out.outcomes.append({planned.source, std::nullopt, reason}); };
        // The lease is tried, not waited for, and lasts to the end of this pass of the loop, so it
        // covers the note, the rename and `afterEach`.
        std::optional<PathLease> lease = locks.tryAcquire(target);
        if (!lease) {
            skip(QStringLiteral("another file is being renamed to ") + nameOf(target) +
                 QStringLiteral(" at the same time"));
            continue;
        }
        QString id;
        // The note must exist before the disk changes; a crash between the two would otherwise
        // leave a moved subtitle that recovery knows nothing about.
        if (notes.journal) {
            MoveIntent intent;
            intent.kind = RenameRunService::kSidecarKind;
            intent.from = planned.source;
            intent.to = target;
            intent.payload["batchId"] = toJsonString(notes.batch);
            intent.payload["video"] = toJsonString(newPath);
            intent.payload["role"] = "subtitle";
            intent.group = notes.group;
            id = notes.journal->begin(intent);
        }
        const FsResult renamed = renameNoReplace(planned.source, target);
        if (!renamed.ok()) {
            // Nothing moved, so the note is closed at once and recovery has nothing to settle.
            if (notes.journal)
                notes.journal->finish(id);
            if (renamed.error == EEXIST) {
                skip(QStringLiteral("a file called ") + nameOf(target) + QStringLiteral(" already exists"));
            } else {
                logLine(QStringLiteral("SubtitleSidecarRenameService"),
                        planned.source + QStringLiteral(" → ") + target + QStringLiteral(": ") + renamed.message());
                skip(QStringLiteral("the file could not be renamed: ") + renamed.message());
            }
            continue;
        }
        // The note of a successful move stays open and its id goes to the caller; without a
        // journal the id is empty and is left out.
        if (!id.isEmpty())
            out.intents.append(id);
        listings.noteMove(planned.source, target);
        out.outcomes.append(planned);
        if (afterEach)
            afterEach(target);
    }
    return out;
}

// Moves the video's other sidecars (.nfo, pictures, speech notes) after it.
// Blocking.
SidecarStep moveOtherSidecars(RunFolderListings& listings, PathLockRegistry& locks, const CompanionNotes& notes,
                              const QString& oldPath, const std::function<void(const QString&)>& afterEach)
{
    SidecarStep out;
    SidecarMoveOptions options;
    // Subtitles have their own step, with an outcome reported for each file.
    options.includeSubtitles = false;
    // Taken from the listings, so subtitles that moveSubtitles has already renamed no longer
    // appear under their old names.
    options.folderFiles = listings.files(folderOf(oldPath));
    options.noteKind = RenameRunService::kSidecarKind;
    options.notePayload["batchId"] = toJsonString(notes.batch);
    options.notePayload["video"] = toJsonString(notes.video);
    options.notePayload["role"] = "sidecar";
    options.noteGroup = notes.group;
    // Without a journal there are no notes to collect, so no list is handed over.
    options.openIntents = notes.journal ? &out.intents : nullptr;
    options.leftBehind = &out.leftBehind;
    options.afterEach = afterEach;
    out.moved = moveSidecarFiles(MoveLayer{locks, notes.journal}, oldPath, notes.video, options);
    for (const auto& [from, to] : out.moved)
        listings.noteMove(from, to);
    return out;
}

// Puts back the sidecars of a video that is at its old path. Blocking.
void rollBackSidecars(const QList<QPair<QString, QString>>& moved)
{
    for (const auto& [from, to] : moved) {
        // The pair is used in reverse, from new path to old. A file now at the old path is not
        // overwritten; that failure is logged and the remaining pairs are still tried.
        const FsResult back = renameNoReplace(to, from);
        if (!back.ok())
            logLine(kLog, QStringLiteral("sidecar of an interrupted rename not put back: ") + to +
                              QStringLiteral(": ") + back.message());
    }
}

}  // namespace rename_run

QStringList listSidecarCandidates(const QString& videoPath)
{
    // A fresh cache for each call, so the folders are read from disk now and not as a running
    // rename remembers them.
    rename_run::RunFolderListings listings;
    return rename_run::sidecarCandidates(listings, videoPath);
}

}  // namespace pel
